#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformBinding.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tirel::platform {

namespace {

template <typename T>
T& require(const std::shared_ptr<T>& service, const char* name) {
    if (!service) {
        // A host that forgot a service is a programming error; say which one.
        std::fprintf(stderr, "[tirel] the platform has no %s service installed\n", name);
        std::abort();
    }
    return *service;
}

std::mutex& installMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Platform>& installed() {
    static auto* platform = new std::shared_ptr<Platform>();  // never destroyed: services may outlive main()
    return *platform;
}

}  // namespace

Platform::Platform(Services services) : services_(std::move(services)) {
    // A missing service shows when the platform is made, not at the first use deep inside
    // some later call; the accessors below rely on it and do not check again.
    require(services_.runLoop, "run loop");
    require(services_.userDefaults, "user defaults");
    require(services_.keychain, "keychain");
    require(services_.notificationCenter, "notification centre");
    require(services_.bundle, "bundle");
    require(services_.log, "log");
    require(services_.httpClient, "HTTP client");
    require(services_.device, "device");
    require(services_.application, "application");
    require(services_.pasteboard, "pasteboard");
    require(services_.reachability, "reachability");
    require(services_.networkInterfaces, "network interfaces");
    require(services_.workQueue, "work queue");
}

RunLoop& Platform::runLoop() const { return *services_.runLoop; }
UserDefaults& Platform::userDefaults() const { return *services_.userDefaults; }
Keychain& Platform::keychain() const { return *services_.keychain; }
NotificationCenter& Platform::notificationCenter() const {
    return *services_.notificationCenter;
}
Bundle& Platform::bundle() const { return *services_.bundle; }
Log& Platform::log() const { return *services_.log; }
HttpClient& Platform::httpClient() const { return *services_.httpClient; }
Device& Platform::device() const { return *services_.device; }
Application& Platform::application() const { return *services_.application; }
Pasteboard& Platform::pasteboard() const { return *services_.pasteboard; }
Reachability& Platform::reachability() const { return *services_.reachability; }
NetworkInterfaces& Platform::networkInterfaces() const {
    return *services_.networkInterfaces;
}

WorkQueue& Platform::workQueue() const { return *services_.workQueue; }

std::shared_ptr<WebView> Platform::makeWebView() const {
    if (!services_.makeWebView) {
        std::fprintf(stderr, "[tirel] the platform has no web view factory installed\n");
        std::abort();
    }
    return services_.makeWebView(*this);
}

std::shared_ptr<Platform> Platform::current() { return currentShared(); }

std::shared_ptr<Platform> Platform::currentShared() {
    std::lock_guard lock(installMutex());
    auto& platform = installed();
    if (!platform) {
        // Quietly making a throw-away platform would lose every store the game writes.
        std::fprintf(stderr,
                     "[tirel] no platform is installed: call tirel::platform::Platform::install() at "
                     "start-up, before the first call into the SDK\n");
        std::abort();
    }
    return platform;
}

std::shared_ptr<Platform> Platform::installedShared() {
    std::lock_guard lock(installMutex());
    return installed();
}

void Platform::install(std::shared_ptr<Platform> platform) {
    std::shared_ptr<Platform> previous;
    {
        std::lock_guard lock(installMutex());
        previous = std::exchange(installed(), std::move(platform));
    }
    // The old services go outside the lock: what they hold (pages on a window) may ask for
    // the current platform while it is destroyed.
    previous.reset();
}

Platform& PlatformBinding::get() const {
    if (platform_) return *platform_;
    if (!isHeld()) return *Platform::current();
    const auto platform = held_.lock();
    if (!platform) {
        std::fprintf(stderr,
                     "[tirel] an object was used after the platform it was made with was destroyed: its "
                     "owner must keep the platform for as long as the objects made with it\n");
        std::abort();
    }
    return *platform;
}

}  // namespace tirel::platform
