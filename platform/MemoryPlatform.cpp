/*
 * Builds a complete set of platform services around one run loop, with stores that live in memory.
 * The caller may pass its own run loop or HTTP client and gets defaults for whichever is null. The
 * web view factory stays unset, so a caller that needs web views must fill it in before making the
 * Platform, as PlatformFactory::inMemory does.
 */
#include <tirel/testing/MemoryPlatform.h>

#include <tirel/testing/InlineWorkQueue.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/testing/NullHttpClient.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Pasteboard.h>

#include "platform/foundation/MemoryBundle.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#include "platform/net/MemoryNetworkInterfaces.h"
#include "platform/net/MemoryReachability.h"

namespace tirel::platform {

Platform::Services MemoryPlatform::services(std::shared_ptr<ManualRunLoop> runLoop,
                                            std::shared_ptr<HttpClient> httpClient) {
    // Must come first: the loop is dereferenced below for the application and the default HTTP
    // client.
    if (!runLoop) runLoop = std::make_shared<ManualRunLoop>();
    Platform::Services s;
    s.runLoop = runLoop;
    s.log = std::make_shared<Log>();
    s.userDefaults = std::make_shared<MemoryUserDefaults>();
    s.keychain = std::make_shared<MemoryKeychain>();
    s.bundle = std::make_shared<MemoryBundle>();
    s.device = std::make_shared<Device>();
    s.reachability = std::make_shared<MemoryReachability>();
    s.networkInterfaces = std::make_shared<MemoryNetworkInterfaces>();
    s.notificationCenter = std::make_shared<NotificationCenter>();
    // Takes the run loop and notification centre by reference and the log by pointer, so those
    // three must be filled in before this line.
    s.application = std::make_shared<Application>(*runLoop, *s.notificationCenter, s.log);
    s.pasteboard = std::make_shared<Pasteboard>();
    s.workQueue = std::make_shared<InlineWorkQueue>();
    s.httpClient = httpClient ? std::move(httpClient) : std::make_shared<NullHttpClient>(*runLoop);
    return s;
}

}  // namespace tirel::platform
