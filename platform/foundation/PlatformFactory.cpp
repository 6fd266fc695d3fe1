/*
 * Assembles the set of services a platform is made of, in two forms: one with in-memory stores and
 * one backed by the host's files, databases and network state. Both create the run loop entry and
 * the log first, then the services that differ, and leave the shared rest to addCommonServices().
 * The caller receives the finished set by value.
 */
#include "platform/foundation/PlatformFactory.h"

#include "platform/foundation/FileBundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ManualRunLoop.h"
#include "platform/foundation/MemoryBundle.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/MemoryUserDefaults.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OwnerOnlyFiles.h"
#include "platform/foundation/SqliteKeychain.h"
#include "platform/foundation/SqliteUserDefaults.h"
#include "platform/net/CurlHttpClient.h"
#include "platform/net/LinuxNetworkInterfaces.h"
#include "platform/net/LinuxReachability.h"
#include "platform/net/MemoryNetworkInterfaces.h"
#include "platform/net/MemoryReachability.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/HeadlessWebView.h"
#include "platform/uikit/Pasteboard.h"

namespace tirel::platform {

namespace {

// The services every platform has in the same form.
void addCommonServices(Platform::Services& s, RunLoop& runLoop) {
    s.notificationCenter = std::make_shared<NotificationCenter>();
    // The application is built on the notification center, so the center has to exist by now.
    s.application = std::make_shared<Application>(runLoop, *s.notificationCenter);
    s.httpClient = std::make_shared<CurlHttpClient>(runLoop);
    s.pasteboard = std::make_shared<Pasteboard>();
    // A factory, not an instance: each call makes a new web view.
    s.makeWebView = [] { return std::make_shared<HeadlessWebView>(); };
}

}  // namespace

Platform::Services PlatformFactory::inMemory(std::shared_ptr<ManualRunLoop> runLoop) {
    // Without a loop from the caller a new one is made; the caller can reach it through the
    // returned services.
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
    // Passes the loop by reference, while s.runLoop holds a share in its ownership.
    addCommonServices(s, *runLoop);
    return s;
}

Platform::Services PlatformFactory::hostDefaults(const std::filesystem::path& dataDir,
                                                 const std::filesystem::path& bundleDir,
                                                 std::shared_ptr<RunLoop> runLoop) {
    Platform::Services s;
    s.runLoop = runLoop;
    // Made before the folder check and the stores below, which all report to or receive this log.
    s.log = std::make_shared<Log>();
    // A folder problem is logged and does not stop the set-up; the stores are still constructed on
    // the same paths.
    if (auto problem = OwnerOnlyFiles::ensureFolder(dataDir)) s.log->write("data folder: " + *problem);
    // Defaults and keychain get separate database files in the data folder, while the bundle reads
    // from a folder of its own.
    s.userDefaults = std::make_shared<SqliteUserDefaults>(dataDir / "defaults.sqlite", s.log);
    s.keychain = std::make_shared<SqliteKeychain>(dataDir / "keychain.sqlite", s.log);
    s.bundle = std::make_shared<FileBundle>(bundleDir, s.log);
    s.device = std::make_shared<Device>(Device::hostDefaults());
    s.reachability = std::make_shared<LinuxReachability>();
    s.networkInterfaces = std::make_shared<LinuxNetworkInterfaces>();
    // Dereferences the loop, so the caller must pass one; unlike inMemory(), this function makes
    // no replacement for null.
    addCommonServices(s, *runLoop);
    return s;
}

}  // namespace tirel::platform
