#include "platform/foundation/PlatformFactory.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/ManualRunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"

// TEMPORARY while the services land one by one; replaced by plain includes.
#if __has_include("platform/foundation/MemoryUserDefaults.h")
#include "platform/foundation/MemoryUserDefaults.h"
#define TIREL_HAVE_MEMORY_DEFAULTS 1
#endif
#if __has_include("platform/foundation/MemoryKeychain.h")
#include "platform/foundation/MemoryKeychain.h"
#define TIREL_HAVE_MEMORY_KEYCHAIN 1
#endif
#if __has_include("platform/foundation/MemoryBundle.h")
#include "platform/foundation/MemoryBundle.h"
#define TIREL_HAVE_MEMORY_BUNDLE 1
#endif
#if __has_include("platform/net/CurlHttpClient.h")
#include "platform/net/CurlHttpClient.h"
#define TIREL_HAVE_CURL 1
#endif

namespace tirel::platform {

Platform::Services PlatformFactory::inMemory(std::shared_ptr<ManualRunLoop> runLoop) {
    if (!runLoop) runLoop = std::make_shared<ManualRunLoop>();
    Platform::Services s;
    s.runLoop = runLoop;
    s.notificationCenter = std::make_shared<NotificationCenter>();
    s.log = std::make_shared<Log>();
    s.device = std::make_shared<Device>();
    s.application = std::make_shared<Application>(*runLoop, *s.notificationCenter);
#ifdef TIREL_HAVE_MEMORY_DEFAULTS
    s.userDefaults = std::make_shared<MemoryUserDefaults>();
#endif
#ifdef TIREL_HAVE_MEMORY_KEYCHAIN
    s.keychain = std::make_shared<MemoryKeychain>();
#endif
#ifdef TIREL_HAVE_MEMORY_BUNDLE
    s.bundle = std::make_shared<MemoryBundle>();
#endif
#ifdef TIREL_HAVE_CURL
    s.httpClient = std::make_shared<CurlHttpClient>(*runLoop);
#endif
    return s;
}

}  // namespace tirel::platform
