#pragma once

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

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
// or MemoryPlatform::services() for tests and the console) and installs it. Every object of the
// system works with the platform of the object that made it (PlatformBinding); only the shared
// instances (getInstance, defaultService) follow the installed one, through current().
// Services are shared objects owned by the platform. Run-loop thread only, except
// runLoop().post(), workQueue().dispatch() and log().
class TIREL_EXPORT Platform {
public:
    // Makes the web views of one platform: it is called with that platform, whose run loop and
    // HTTP client the web view is to use. A maker that takes no platform (one of the engine's
    // views, which bring their own network) is accepted as well.
    class WebViewMaker {
    public:
        // No maker: Platform::makeWebView() stops the process.
        WebViewMaker() = default;
        // A maker given the platform.
        template <typename F>
            requires std::invocable<F&, const Platform&>
        WebViewMaker(F make) : make_(std::move(make)) {}  // NOLINT: converting, as std::function
        // A maker that needs nothing of the platform.
        template <typename F>
            requires(std::invocable<F&> && !std::invocable<F&, const Platform&>)
        WebViewMaker(F make)  // NOLINT: converting, as std::function
            : make_([make = std::move(make)](const Platform&) mutable { return make(); }) {}

        // Whether there is a maker.
        explicit operator bool() const { return static_cast<bool>(make_); }
        // A new web view for `platform`.
        std::shared_ptr<WebView> operator()(const Platform& platform) const { return make_(platform); }

    private:
        std::function<std::shared_ptr<WebView>(const Platform&)> make_;
    };

    // The services a platform is made of; every member but makeWebView must be set. A missing
    // one is a programming error of the host: the constructor stops the process and names it
    // (makeWebView is asked for when the first web view is made).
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
        // Work kept off the run loop. Required like the others: the factories give a worker
        // thread (ThreadWorkQueue) or, in memory, work done at once (InlineWorkQueue); a
        // platform never chooses one silently.
        std::shared_ptr<WorkQueue> workQueue;
        // Makes the web view that a controller of this platform shows (the factories: the
        // headless one, on this platform's HTTP client and run loop).
        WebViewMaker makeWebView;
    };

    // A platform of these services; stops the process, naming it, when one but makeWebView
    // is missing.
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
    // A new web view of this platform (Services::makeWebView, called with this platform).
    std::shared_ptr<WebView> makeWebView() const;
    // The services as given, the shared pointers included.
    const Services& services() const { return services_; }

    // The installed platform, shared: what it returns stays alive for as long as it is held,
    // also when install() puts another platform in its place meanwhile (current()->log() keeps
    // it for the whole expression). Using it before one is installed is a programming error of
    // the host: the process stops with a message that says so. Only the shared instances and
    // hosts ask it; every other object is given its platform.
    static std::shared_ptr<Platform> current();
    // The same as current().
    static std::shared_ptr<Platform> currentShared();
    // The installed platform, or nothing when none is installed; never stops the process. For
    // work that comes back after the host may have uninstalled its platform. Any thread.
    static std::shared_ptr<Platform> installedShared();
    static void install(std::shared_ptr<Platform> platform);

private:
    Services services_;
};

}  // namespace tirel::platform
