#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/uikit/Screen.h>

namespace tirel::platform {

class RunLoop;
class NotificationCenter;
class Window;
class AlertView;
class Log;

// The application object: its windows (back to front), the status bar (orientation, hidden,
// style), the main screen, and URL opening. Other apps are URL handlers registered by scheme
// (the sandbox wallet registers its schemes); a handler can be marked not installed. What a
// handler does runs on a later run-loop task, as an app switch would. http and https go to a
// replaceable system opener that by default only records the address. A URL whose scheme is
// one of the host's own (setOwnSchemes) reopens this app: it reaches the host's opened-URL
// handler on a later task. An address nothing takes (no app for its scheme, or none of the
// host's own with no opened-URL handler set) is dropped with a warning in the log, never in
// silence. Run-loop thread only.
class TIREL_EXPORT Application {
public:
    // Posted, with the application as sender, when the status bar's orientation changes.
    static constexpr const char* kDidChangeStatusBarOrientationNotification =
        "UIApplicationDidChangeStatusBarOrientationNotification";

    // Takes an address to open.
    using URLHandler = std::function<void(const std::string& url)>;

    // `log` gets the warnings about dropped addresses (shared; nullptr: standard error).
    Application(RunLoop& runLoop, NotificationCenter& notifications, std::shared_ptr<Log> log = nullptr);
    ~Application();

    // Windows in the application's window list, back to front.
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
    void addWindow(std::shared_ptr<Window> window);
    void removeWindow(const std::shared_ptr<Window>& window);

    // The main screen (the game may change its size and scale).
    Screen& mainScreen() { return *mainScreen_; }
    const std::shared_ptr<Screen>& mainScreenPointer() const { return mainScreen_; }

    // Interface orientation codes: 0 unknown, 1 portrait, 2 upside down, 3 landscape right, 4 left.
    int statusBarOrientation() const { return orientation_; }
    // Sets the orientation and posts the change notification (sender: this application) when it changes.
    void setStatusBarOrientation(int orientation);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    long statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(long style) { statusBarStyle_ = style; }

    // Registers another app for a URL scheme (compared without letter case, as schemes are).
    void registerURLHandler(const std::string& scheme, URLHandler handler, bool installed = true);
    void setInstalled(const std::string& scheme, bool installed);
    // The host's own schemes; opening one of them reaches the opened-URL handler.
    void setOwnSchemes(std::vector<std::string> schemes);
    // The host's entry for "the application was opened with a URL".
    void setOpenedURLHandler(URLHandler handler);
    // Replaces what opens http and https addresses (default: only recorded).
    void setSystemOpener(URLHandler opener);

    // Whether openURL would find an app for the address.
    bool canOpenURL(const std::string& url) const;
    // Returns whether an app takes the URL; the app acts on a later run-loop task.
    bool openURL(const std::string& url);
    // Every address passed to openURL that was taken, in order.
    const std::vector<std::string>& openedURLs() const { return opened_; }
    // Delivers a URL to the host's opened-URL handler now (as the platform does at an app switch).
    void deliverOpenedURL(const std::string& url);

    // Alerts on screen, oldest first. The application holds each from AlertView::show() until
    // it is dismissed.
    const std::vector<std::shared_ptr<AlertView>>& alerts() const { return alerts_; }
    void showAlert(std::shared_ptr<AlertView> alert);
    void dismissAlert(const AlertView* alert);

private:
    struct Handler {
        URLHandler handler;
        bool installed = true;
    };
    static std::string schemeOf(const std::string& url);

    RunLoop& runLoop_;
    NotificationCenter& notifications_;
    std::shared_ptr<Log> log_;
    std::shared_ptr<Screen> mainScreen_;
    std::vector<std::shared_ptr<Window>> windows_;
    int orientation_ = 1;
    bool statusBarHidden_ = false;
    long statusBarStyle_ = 0;
    std::map<std::string, Handler> handlers_;
    std::vector<std::string> ownSchemes_;
    URLHandler openedHandler_;
    URLHandler systemOpener_;
    std::vector<std::string> opened_;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    Lifetime lifetime_;
};

}  // namespace tirel::platform
