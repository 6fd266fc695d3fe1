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
    struct Services {
        std::shared_ptr<RunLoop> runLoop;
        std::shared_ptr<UserDefaults> userDefaults;
        std::shared_ptr<Keychain> keychain;
        std::shared_ptr<NotificationCenter> notificationCenter;
        std::shared_ptr<Bundle> bundle;
        std::shared_ptr<Log> log;
        std::shared_ptr<HttpClient> httpClient;
        std::shared_ptr<Device> device;
        std::shared_ptr<Application> application;
        std::shared_ptr<Pasteboard> pasteboard;
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<NetworkInterfaces> networkInterfaces;
        // Work kept off the run loop; none given, it is done at once (InlineWorkQueue).
        std::shared_ptr<WorkQueue> workQueue;
        // Makes the web view that a controller shows (HeadlessWebView by default).
        std::function<std::shared_ptr<WebView>()> makeWebView;
    };

    explicit Platform(Services services);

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
    const Services& services() const { return services_; }

    // The installed platform. Using it before one is installed is a programming error of the
    // host: the process stops with a message that says so.
    static Platform& current();
    static std::shared_ptr<Platform> currentShared();
    static void install(std::shared_ptr<Platform> platform);

private:
    Services services_;
};

}  // namespace tirel::platform
