#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirel {
class TirelViewController;
}  // namespace tirel

namespace tirel::platform {
class AlertView;
class ViewController;
}  // namespace tirel::platform

namespace tirel::sandbox {
class WalletApp;
}  // namespace tirel::sandbox

namespace tirel::demo {

class Timeline;

// Looks at the screen and the application whenever asked (after every run-loop task while the
// game waits, and after every action of the game or the player) and writes each change to the
// timeline: SDK pages opening, showing (how long after their opening) and closing, the
// commands a page sends as the SDK receives them (it puts a CommandRecorder on each page's web
// view), scripts the SDK runs in a page (not the player's own, see PlayerScripts), the
// loading box, the web cashier sliding in and out with its toolbar and progress bar, alerts,
// every address the application opens (hand-offs to the wallet and the Fendix app, the
// authorisation entry, store and download pages, replies that reopen the game) and what the
// wallet app read from each hand-off. Addresses that carry an order, a signature or a result
// are shown by scheme and host only. Asks for a picture of the screen at the moments worth
// one. It knows the game only by what it watches (Scene): the game makes it and asks it to
// look, never the other way round. Run-loop thread only; owned by the game, which outlives it.
class ScreenWatcher {
public:
    // What the watcher looks at and writes to, all of it the game's, which outlives the watcher.
    struct Scene {
        Timeline& timeline;
        std::shared_ptr<platform::ViewController> root;  // the game's root controller
        sandbox::WalletApp& wallet;                      // the wallet app the SDK hands over to
        std::string bundleIdentifier;                    // the game's own scheme
        std::function<void(const std::string& label)> snapshot;  // a picture of the screen
    };

    explicit ScreenWatcher(Scene scene);
    ~ScreenWatcher();
    ScreenWatcher(const ScreenWatcher&) = delete;
    ScreenWatcher& operator=(const ScreenWatcher&) = delete;

    void sample();
    // When the SDK page on show was opened (timeline seconds); nothing without one.
    std::optional<double> pageOpenedAt() const;

private:
    struct Page {
        std::weak_ptr<TirelViewController> controller;
        std::string name;  // "login.html", ...
        bool shown = false;
        size_t scripts = 0;
        double openedAt = 0;  // timeline seconds
    };
    struct Cashier {
        std::weak_ptr<platform::ViewController> controller;
        bool onScreen = false;
        bool pageShown = false;
        std::optional<bool> toolbarVisible;
        bool progressFull = false;
    };

    void samplePages();
    void sampleLoadingBox();
    void sampleCashier();
    void sampleAlerts();
    void sampleOpenedUrls();
    void sampleWallet();

    Scene scene_;
    std::vector<Page> pages_;
    bool loadingShown_ = false;
    Cashier cashier_;
    std::vector<std::weak_ptr<platform::AlertView>> alerts_;
    size_t openedUrls_ = 0;
    size_t handOffs_ = 0;
    size_t portalRequests_ = 0;
    // The app the SDK handed over to last, which is the one that reopens the game.
    std::string replyingApp_ = "wallet app";
};

}  // namespace tirel::demo
