#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tirel::platform {
class GlibRunLoopDriver;
class Platform;
class ThreadRunLoop;
class ViewController;
class Window;
}  // namespace tirel::platform

namespace tirel::sandbox {
class WalletApp;
}  // namespace tirel::sandbox

namespace tirel::demo {

class GameScreen;
class RecordingGateway;
class RecordingOperator;
class ScreenWatcher;
class ScreenshotWriter;
class Timeline;

// The host game: it installs the default platform of this machine (a ThreadRunLoop, SQLite
// stores in a data folder of its own, the folder bundle, the real web engine or the headless
// web view), shows a
// window with a root view controller, starts the sandbox peers in-process on ephemeral
// loopback ports (the operator's server and CDN, the payment gateway, the wallet app), points
// the SDK at them, passes every address the game is opened with to the SDK, and observes
// every notification the SDK posts. Everything it sees goes to the timeline.
//
// One per process: the SDK's shared objects outlive it. Construct it on the thread that runs
// the run loop and use it from there only. The timeline must outlive it.
class DemoGame {
public:
    // The game's identity at the operator and the player's account there.
    static constexpr const char* kAppId = "1001";
    static constexpr const char* kUserName = "player1";
    static constexpr const char* kOpenId = "u1001";
    static constexpr const char* kServerId = "s1";
    static constexpr const char* kRoleName = "勇者";
    // The secrets of the sandbox account: the application key the SDK signs every list with,
    // the player's password, and the login key and token the operator hands out. The demo
    // never prints them.
    static constexpr const char* kAppKey = "demo-app-key-7f3a9c";
    static constexpr const char* kPassword = "demo-password-42";
    static constexpr const char* kLoginKey = "LK_u1001_5e8b";
    static constexpr const char* kToken = "TK_u1001_c41d";

    // A notification the game received: its name and its text object.
    struct Received {
        std::string name;
        std::string object;
    };

    // Starts afresh: the stores of an earlier run in `dataDir` are removed first, as on a new
    // installation. `bundleDir` holds Info.json (the SDK brings its own pictures).
    // With `engine`, the SDK's pages show in the real web engine (WebKitWebView, GLib's main
    // context driving the run loop); else in the headless stand-in.
    DemoGame(Timeline& timeline, std::filesystem::path dataDir, std::filesystem::path bundleDir, bool engine);
    ~DemoGame();
    DemoGame(const DemoGame&) = delete;
    DemoGame& operator=(const DemoGame&) = delete;

    // Starts the sandbox servers and points the SDK at them. Nothing on success, else the reason.
    std::optional<std::string> start();

    Timeline& timeline() { return timeline_; }
    bool usesEngine() const { return driver_ != nullptr; }
    // What drives the run loop from GLib's main context with the engine; nullptr without it.
    platform::GlibRunLoopDriver* glibDriver() const { return driver_.get(); }
    platform::ThreadRunLoop& runLoop() { return *runLoop_; }
    const std::shared_ptr<platform::ViewController>& rootController() const { return root_; }
    // The game's screen (the root controller): the player, the coins, the status line.
    GameScreen& screen() { return *screen_; }
    RecordingOperator& operatorServer() { return *operator_; }
    RecordingGateway& gateway() { return *gateway_; }
    sandbox::WalletApp& wallet() { return *wallet_; }
    ScreenWatcher& watcher() { return *watcher_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // The game's bundle identifier, which is also the URL scheme the wallet app reopens it with.
    std::string bundleIdentifier() const;

    // Runs the run loop until `done()` holds or `timeout` seconds pass; the screen watcher looks
    // at the screen after every task. Returns whether `done()` held.
    bool waitFor(const std::function<bool()>& done, double timeout);
    // Runs the run loop for `seconds` (animations, app switches), then returns.
    void runFor(double seconds);
    // Lets the watcher look at the screen now (after the game or the player did something).
    void observe();
    // Replaces how waitFor runs the run loop (a desktop window drives it from GLib's main
    // context): `wait(done, timeout)` runs it until done() holds or the time-out passes and
    // returns whether done() held. nullptr: the game's own way.
    using Waiter = std::function<bool(const std::function<bool()>& done, double timeout)>;
    void setWaiter(Waiter wait) { waiter_ = std::move(wait); }

    // Which of the payment service's apps the player's phone has: the wallet app ("zobrel"),
    // the Fendix app ("fendix"), the wallet's authorisation entry ("zobrelauth") and its sign
    // that it knows authorisation version 2 ("zbrminipayauth"). Says so in the timeline.
    struct InstalledApps {
        bool wallet = false;
        bool fendix = false;
        bool authEntry = false;
        bool authV2 = false;
    };
    void installApps(InstalledApps apps);

    // Pictures of the screen at the moments the watcher finds worth one; nullptr: none.
    void setScreenshots(ScreenshotWriter* writer);
    // Writes a picture of the screen now, when pictures are asked for.
    void snapshot(const std::string& label);
    // Also told of every snapshot moment, pictures asked for or not (a desktop window takes its
    // own picture then); nullptr: nobody.
    void setSnapshotListener(std::function<void(const std::string& label)> listener) {
        snapshotListener_ = std::move(listener);
    }

    const std::vector<Received>& notifications() const { return notifications_; }
    // Whether a player is logged in: a login notification arrived and no log-out followed.
    bool hasLoggedIn() const;
    // The player logs out, so that another account can log in: the game forgets the saved
    // session (the open id, the login key, the automatic login and the time of the last login
    // call) and the login record, as a game's log-out does; the next login shows the page.
    void logOut();
    // The coins of the player logged in: 60 more for each payment the sandbox's wallet or
    // cashier reports as paid (a real game asks its own server before it hands anything over).
    long coins() const;
    // After a flow that failed halfway: closes what it left on the screen (SDK pages, the web
    // cashier, alerts) and drops the payment facade's pending payment, so that the next flow
    // starts clean.
    void clearScreen();

private:
    void buildWindow();
    void observeNotifications();
    void handleOpenedUrl(const std::string& url);
    // What the game makes of a notification (the player, the coins, the status line); what
    // the timeline's line adds, if anything.
    std::string received(const std::string& name, const std::string& object);

    Timeline& timeline_;
    std::filesystem::path dataDir_;
    std::shared_ptr<platform::ThreadRunLoop> runLoop_;
    // With the engine only; shared_ptr, whose deleter is made with the object, so that a build
    // without the engine never needs the complete type.
    std::shared_ptr<platform::GlibRunLoopDriver> driver_;
    std::shared_ptr<platform::Platform> platform_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<GameScreen> screen_;
    std::shared_ptr<platform::ViewController> root_;
    std::unique_ptr<RecordingOperator> operator_;
    std::unique_ptr<RecordingGateway> gateway_;
    std::unique_ptr<sandbox::WalletApp> wallet_;
    std::unique_ptr<ScreenWatcher> watcher_;
    ScreenshotWriter* screenshots_ = nullptr;
    Waiter waiter_;
    std::function<void(const std::string& label)> snapshotListener_;
    std::vector<Received> notifications_;
    bool loggedIn_ = false;
    std::map<std::string, long> coins_;  // by open id
};

}  // namespace tirel::demo
