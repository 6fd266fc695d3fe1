#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <tirel/export.h>

namespace tirel::platform {

class RunLoop;
class UserDefaults;
class Keychain;
class NotificationCenter;
class Bundle;
class Log;
class HttpClient;
class Device;
class Application;
class Pasteboard;
class WebView;
class Reachability;
class NetworkInterfaces;
class WorkQueue;

// The one object through which the system reaches the host platform. The host builds one at
// start-up (PlatformFactory::hostDefaults() for this Linux machine, PlatformFactory::inMemory()
// or MemoryPlatform::services() for tests and the console) and
// installs it; the system asks current(). Services are shared objects owned by the platform.
// Run-loop thread only, except runLoop().post(), workQueue().dispatch() and log().
class TIREL_EXPORT Platform {
public:
    // The services a platform is made of; every member but workQueue and makeWebView must be set.
    struct Services {
        std::shared_ptr<RunLoop> runLoop;                      // the main thread's tasks and timers
        std::shared_ptr<UserDefaults> userDefaults;            // the user-defaults store
        std::shared_ptr<Keychain> keychain;                    // the store for secrets
        std::shared_ptr<NotificationCenter> notificationCenter;  // the default notification centre
        std::shared_ptr<Bundle> bundle;                        // the main bundle
        std::shared_ptr<Log> log;                              // the system log
        std::shared_ptr<HttpClient> httpClient;                // the network
        std::shared_ptr<Device> device;                        // the device's readings
        std::shared_ptr<Application> application;              // windows, status bar, URL opening
        std::shared_ptr<Pasteboard> pasteboard;                // the general pasteboard
        std::shared_ptr<Reachability> reachability;            // whether a host can be reached
        std::shared_ptr<NetworkInterfaces> networkInterfaces;  // the network interfaces' readings
        // Work kept off the run loop; none given, it is done at once (InlineWorkQueue).
        std::shared_ptr<WorkQueue> workQueue;
        // Makes the web view that a controller shows (HeadlessWebView by default).
        std::function<std::shared_ptr<WebView>()> makeWebView;
    };

    // A platform of these services.
    explicit Platform(Services services);

    // The services, by reference; the platform keeps them alive.
    RunLoop& runLoop() const;
    UserDefaults& userDefaults() const;
    Keychain& keychain() const;
    NotificationCenter& notificationCenter() const;
    Bundle& bundle() const;
    Log& log() const;
    HttpClient& httpClient() const;
    Device& device() const;
    Application& application() const;
    Pasteboard& pasteboard() const;
    Reachability& reachability() const;
    NetworkInterfaces& networkInterfaces() const;
    WorkQueue& workQueue() const;
    std::shared_ptr<WebView> makeWebView() const;
    // The services as given, the shared pointers included.
    const Services& services() const { return services_; }

    // The installed platform. Using it before one is installed is a programming error of the
    // host: the process stops with a message that says so.
    static Platform& current();
    static std::shared_ptr<Platform> currentShared();
    // The installed platform, or nothing when none is installed; never stops the process. For
    // work that comes back after the host may have uninstalled its platform. Any thread.
    static std::shared_ptr<Platform> installedShared();
    static void install(std::shared_ptr<Platform> platform);

private:
    Services services_;
};

}  // namespace tirel::platform
