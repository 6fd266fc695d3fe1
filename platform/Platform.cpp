#include <tirel/platform/Platform.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include <tirel/testing/InlineWorkQueue.h>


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

Platform::Platform(Services services) : services_(std::move(services)) {}

RunLoop& Platform::runLoop() const { return require(services_.runLoop, "run loop"); }
UserDefaults& Platform::userDefaults() const { return require(services_.userDefaults, "user defaults"); }
Keychain& Platform::keychain() const { return require(services_.keychain, "keychain"); }
NotificationCenter& Platform::notificationCenter() const {
    return require(services_.notificationCenter, "notification centre");
}
Bundle& Platform::bundle() const { return require(services_.bundle, "bundle"); }
Log& Platform::log() const { return require(services_.log, "log"); }
HttpClient& Platform::httpClient() const { return require(services_.httpClient, "HTTP client"); }
Device& Platform::device() const { return require(services_.device, "device"); }
Application& Platform::application() const { return require(services_.application, "application"); }
Pasteboard& Platform::pasteboard() const { return require(services_.pasteboard, "pasteboard"); }
Reachability& Platform::reachability() const { return require(services_.reachability, "reachability"); }
NetworkInterfaces& Platform::networkInterfaces() const {
    return require(services_.networkInterfaces, "network interfaces");
}

WorkQueue& Platform::workQueue() const {
    static InlineWorkQueue inlineQueue;
    return services_.workQueue ? *services_.workQueue : inlineQueue;
}

std::shared_ptr<WebView> Platform::makeWebView() const {
    if (!services_.makeWebView) {
        std::fprintf(stderr, "[tirel] the platform has no web view factory installed\n");
        std::abort();
    }
    return services_.makeWebView();
}

Platform& Platform::current() { return *currentShared(); }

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

}  // namespace tirel::platform
