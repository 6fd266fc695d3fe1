#include "DemoGame.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include "DemoWebView.h"
#include "GameScreen.h"
#include "RecordingGateway.h"
#include "RecordingOperator.h"
#include "ScreenWatcher.h"
#include "ScreenshotWriter.h"
#include "Timeline.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>

#if TIREL_DEMO_WEBKIT
#include <tirel/platform/webkit/GlibRunLoopDriver.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#endif

namespace tirel::demo {

namespace {

using platform::Value;

// How long the game waits at start for the web engine's page process (about 0.3 s here).
[[maybe_unused]] constexpr double kEngineStartTimeout = 3.0;

// The files the default platform keeps in the data folder, with SQLite's companions.
constexpr const char* kStoreFiles[] = {"defaults.sqlite", "keychain.sqlite"};
constexpr const char* kStoreSuffixes[] = {"", "-wal", "-shm", "-journal"};

// Removes what an earlier run left, so that every run starts as a new installation. Only the
// stores' own files are touched, never anything else in the folder.
size_t removeEarlierStores(const std::filesystem::path& dataDir) {
    size_t removed = 0;
    for (const char* file : kStoreFiles)
        for (const char* suffix : kStoreSuffixes) {
            std::error_code error;
            if (std::filesystem::remove(dataDir / (std::string(file) + suffix), error)) ++removed;
        }
    return removed;
}

// What the sandbox's wallet app and web cashier say when they have paid.
constexpr const char* kPaidMessages[] = {"支付成功", "paid"};
constexpr long kCoinsPerPayment = 60;
// What a log-out forgets: the saved session and the login call's bookkeeping.
constexpr const char* kSessionDefaults[] = {"open_id", "auto_login", "last_open_time"};

const char* const kNotificationNames[] = {tirelLoginNotification,  tirelPaytNotification,  tirelCenterNotification,
                                          tirelShareNotification, tirelErrorNotification, tirelExitNotification};

// Brings the captions of the game's web views up to date before a picture is taken.
void showDocuments(const std::shared_ptr<platform::View>& view) {
    if (auto webView = std::dynamic_pointer_cast<DemoWebView>(view)) webView->showDocument();
    for (const auto& subview : view->subviews()) showDocuments(subview);
}

#if TIREL_DEMO_WEBKIT
// Puts the engine's picture of each page on show into the view tree, on top of its web view, so
// that the picture of the screen shows the real rendered page.
void showEnginePictures(const std::shared_ptr<platform::View>& view) {
    if (auto webView = std::dynamic_pointer_cast<platform::WebKitWebView>(view); webView && !webView->isHidden()) {
        auto picture = webView->attachmentAs<platform::ImageView>("engine-picture");
        if (!picture) {
            picture = platform::ImageView::create();
            webView->setAttachment("engine-picture", picture);
            webView->addSubview(picture);
        }
        picture->setFrame(webView->bounds());
        picture->setImage(webView->snapshot());
        return;
    }
    for (const auto& subview : view->subviews()) showEnginePictures(subview);
}
#endif

}  // namespace

DemoGame::DemoGame(Timeline& timeline, std::filesystem::path dataDir, std::filesystem::path bundleDir, bool engine)
    : timeline_(timeline), dataDir_(std::move(dataDir)), runLoop_(std::make_shared<platform::ThreadRunLoop>()) {
    const size_t removed = removeEarlierStores(dataDir_);
    std::string storeProblem;
    auto services = platform::PlatformFactory::hostDefaults(dataDir_, bundleDir, runLoop_, &storeProblem);
    // The SDK's diagnostics join the timeline; the platform log has blotted out secrets already.
    services.log->setSink([this](std::string_view line) { timeline_.record(EventKind::Log, std::string(line)); });
    std::string webView;
#if TIREL_DEMO_WEBKIT
    if (engine) {
        driver_ = std::make_shared<platform::GlibRunLoopDriver>(runLoop_);
        // The engine's processes start while the sandbox does, not when the first page is asked for.
        platform::WebKitWebView::prewarm();
        services.makeWebView = [] { return platform::WebKitWebView::create(); };
        webView = "web view: " + platform::WebKitWebView::engineVersion() + ", the real engine: the pages' own scripts run";
    }
#else
    (void)engine;
#endif
    if (!driver_) {
        // The headless web view draws nothing; the game's own one puts a caption in pictures.
        services.makeWebView = [] { return DemoWebView::create(); };
        webView = "web view: the headless stand-in, which runs no script: the player acts as the pages' scripts";
    }
    platform_ = std::make_shared<platform::Platform>(std::move(services));
    platform::Platform::install(platform_);
    timeline_.record(EventKind::Note, webView, {{"event", Value("web-view")}, {"engine", Value(driver_ != nullptr)}});
    timeline_.record(EventKind::Note, "data folder " + dataDir_.string() +
                                          (removed ? " (stores of an earlier run removed: a fresh installation)"
                                                   : " (a fresh installation)"));
    if (!storeProblem.empty()) timeline_.record(EventKind::Note, "nothing will be remembered: " + storeProblem);

    // Every request of the demo stays on this machine, the user agent's network probe too.
    Settings::shared().probeHost = "127.0.0.1";

    buildWindow();
    observeNotifications();
    auto& application = platform_->application();
    application.setOwnSchemes({bundleIdentifier()});
    application.setOpenedURLHandler([this](const std::string& url) { handleOpenedUrl(url); });

    operator_ = std::make_unique<RecordingOperator>(timeline_);
    gateway_ = std::make_unique<RecordingGateway>(timeline_);
    wallet_ = std::make_unique<sandbox::WalletApp>();
    watcher_ = std::make_unique<ScreenWatcher>(ScreenWatcher::Scene{
        timeline_, root_, *wallet_, bundleIdentifier(), [this](const std::string& label) { snapshot(label); }});
}

DemoGame::~DemoGame() {
    // The servers first, so that nothing is answered any more; then the screen, while the
    // platform its views reach is still installed; then the platform, whose log writes to the
    // timeline no longer.
    operator_.reset();
    gateway_.reset();
    watcher_.reset();
    wallet_.reset();
    platform_->application().removeWindow(window_);
    root_.reset();
    screen_.reset();
    window_.reset();
    platform_->notificationCenter().removeObserver(static_cast<const void*>(this));
    platform_->log().setSink([](std::string_view) {});
    platform::Platform::install(nullptr);
    platform_.reset();  // destroyed here, outside the platform's own lock
    driver_.reset();
}

std::optional<std::string> DemoGame::start() {
    if (!operator_->start()) return "the sandbox operator could not listen on 127.0.0.1";
    if (!gateway_->start()) return "the sandbox gateway could not listen on 127.0.0.1";
    if (!gateway_->ready()) return "the sandbox gateway could not make its key pair";

    operator_->addApp(kAppId, kAppKey);
    operator_->addAccount(kOpenId, kLoginKey, kToken, /*autoLogin=*/true);
    operator_->addUser(kUserName, kPassword, kOpenId);
    wallet_->setPortalReplyScheme(bundleIdentifier());

    // The game points the SDK at the sandbox, as an integrator does against a test server.
    auto& manager = TirelSDKMgr::getInstance();
    manager.setServer_url(operator_->baseUrl());
    manager.setCdn_server_url(operator_->baseUrl());
    ZobrelSDK::defaultService().setUrl(gateway_->gatewayUrl());

    timeline_.record(EventKind::Note, "sandbox operator (SDK server, CDN, hosted pages) at " + operator_->baseUrl());
    timeline_.record(EventKind::Note, "sandbox payment gateway at " + gateway_->gatewayUrl());
    timeline_.record(EventKind::Note, "sandbox wallet app handles zobrel://, fendix://, zobrelauth://, zbrminipayauth://");
#if TIREL_DEMO_WEBKIT
    // The engine's page process, started with the game, comes up meanwhile: the first page
    // does not wait for it.
    if (driver_ && driver_->runUntil([] { return platform::WebKitWebView::isWarm(); }, kEngineStartTimeout))
        timeline_.record(EventKind::Note, "the web engine's page process is up; every page shares it");
#endif
    return std::nullopt;
}

std::string DemoGame::bundleIdentifier() const {
    return platform_->bundle().infoString("CFBundleIdentifier").value_or("com.tirel.demo");
}

bool DemoGame::waitFor(const std::function<bool()>& done, double timeout) {
    // Everything the demo waits for arrives as a run-loop task (answers of the HTTP client,
    // app switches, timers and animations), so looking after each task is enough.
    const auto sampled = [&] {
        watcher_->sample();
        return done();
    };
    if (waiter_) return waiter_(sampled, timeout);
#if TIREL_DEMO_WEBKIT
    if (driver_) return driver_->runUntil(sampled, timeout);
#endif
    return runLoop_->runUntil(sampled, timeout);
}

void DemoGame::runFor(double seconds) {
    bool due = false;
    auto timer = runLoop_->after(seconds, [&due] { due = true; });
    waitFor([&due] { return due; }, seconds + 1);
    timer.invalidate();
}

void DemoGame::observe() { watcher_->sample(); }

void DemoGame::installApps(InstalledApps apps) {
    wallet_->setInstalled(sandbox::WalletApp::kWalletScheme, apps.wallet);
    wallet_->setInstalled(sandbox::WalletApp::kFendixScheme, apps.fendix);
    wallet_->setInstalled(sandbox::WalletApp::kPortalScheme, apps.authEntry);
    wallet_->setInstalled(sandbox::WalletApp::kAuthV2Scheme, apps.authV2);
    std::string installed;
    auto add = [&installed](bool on, const char* name) {
        if (on) installed += (installed.empty() ? "" : ", ") + std::string(name);
    };
    add(apps.wallet, "the wallet app (zobrel://)");
    add(apps.fendix, "the Fendix app (fendix://)");
    add(apps.authEntry, "the wallet's authorisation entry (zobrelauth://)");
    add(apps.authV2, "the wallet's authorisation version 2 (zbrminipayauth://)");
    timeline_.record(EventKind::Note, "the player's phone has " + (installed.empty() ? "none of the payment service's apps" : installed));
}

void DemoGame::setScreenshots(ScreenshotWriter* writer) { screenshots_ = writer; }

void DemoGame::snapshot(const std::string& label) {
    if (snapshotListener_) snapshotListener_(label);
    if (!screenshots_) return;
    for (const auto& window : platform_->application().windows()) {
        showDocuments(window);
#if TIREL_DEMO_WEBKIT
        showEnginePictures(window);
#endif
    }
    std::string problem;
    if (const auto path = screenshots_->write(label, problem))
        timeline_.record(EventKind::Screen, "picture of the screen: " + path->string(),
                         {{"event", Value("screenshot")}, {"file", Value(path->string())}});
    else
        timeline_.record(EventKind::Note, "no picture of the screen: " + problem);
}

bool DemoGame::hasLoggedIn() const { return loggedIn_; }

void DemoGame::logOut() {
    auto& defaults = platform_->userDefaults();
    for (const char* key : kSessionDefaults) defaults.removeObject(key);
    defaults.synchronize();
    platform_->keychain().removeKey("login_key");
    TirelLoginInfo& record = TirelLoginInfo::getInstance();
    record.setOpenId(std::nullopt);
    record.setToken(std::nullopt);
    record.setTimestamp(std::nullopt);
    loggedIn_ = false;
    screen_->setPlayer(std::nullopt);
    screen_->setCoins(0);
    screen_->setStatus("logged out: the next login shows the login page");
    timeline_.record(EventKind::Note, "the player logs out: the game forgets the saved session",
                     {{"event", Value("log-out")}});
}

long DemoGame::coins() const {
    const auto openId = TirelLoginInfo::getInstance().openId();
    const auto found = loggedIn_ && openId ? coins_.find(*openId) : coins_.end();
    return found == coins_.end() ? 0 : found->second;
}

void DemoGame::clearScreen() {
    for (const auto& child : std::vector(root_->childViewControllers())) {
        if (!std::dynamic_pointer_cast<TirelViewController>(child)) continue;
        if (child->isViewLoaded()) child->view()->removeFromSuperview();
        child->removeFromParentViewController();
    }
    auto& facade = ZobrelSDK::defaultService();
    if (const auto& cashier = facade.cashierController(); cashier && cashier->isViewLoaded())
        cashier->view()->removeFromSuperview();
    for (const auto& alert : std::vector(platform_->application().alerts()))
        alert->tap(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
    facade.cleanData();
    observe();
}

void DemoGame::buildWindow() {
    window_ = platform::Window::create();
    window_->setBackgroundColor(platform::Color{0.1, 0.16, 0.22, 1});
    screen_ = std::make_shared<GameScreen>();
    root_ = screen_;
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
}

std::string DemoGame::received(const std::string& name, const std::string& object) {
    // Pages escape what they put into a command; the game reads it unescaped.
    const std::string text = platform::Percent::decodeUtf8(object).value_or(object);
    if (name == tirelLoginNotification) {
        loggedIn_ = true;
        const auto openId = TirelLoginInfo::getInstance().openId().value_or("(none)");
        screen_->setPlayer(openId);
        screen_->setCoins(coins());
        screen_->setStatus("welcome, " + openId);
        return {};
    }
    if (name == tirelPaytNotification) {
        const bool paid = std::find(std::begin(kPaidMessages), std::end(kPaidMessages), text) != std::end(kPaidMessages);
        const auto openId = TirelLoginInfo::getInstance().openId();
        screen_->setStatus(paid ? "paid: +" + std::to_string(kCoinsPerPayment) + " coins" : "payment: " + text);
        if (!paid || !loggedIn_ || !openId) return {};
        coins_[*openId] += kCoinsPerPayment;
        screen_->setCoins(coins());
        return "; the game credits " + std::to_string(kCoinsPerPayment) + " coins (" + std::to_string(coins()) + " now)";
    }
    screen_->setStatus(name + (text.empty() ? std::string() : ": " + text));
    return {};
}

void DemoGame::observeNotifications() {
    auto& center = platform_->notificationCenter();
    for (const char* name : kNotificationNames) {
        center.addObserver(this, name, nullptr, [this](const platform::Notification& notification) {
            const std::string object = notification.object.textValue().value_or("");
            notifications_.push_back({notification.name, object});
            std::string text = "notification " + notification.name + " \"" + object + "\"";
            // Pages escape what they put into a command; the game gets it as written.
            if (const auto decoded = platform::Percent::decodeUtf8(object); decoded && *decoded != object)
                text += " (unescaped: \"" + *decoded + "\")";
            if (notification.name == tirelLoginNotification)
                text += ", the login record's open id is " + TirelLoginInfo::getInstance().openId().value_or("(none)");
            text += received(notification.name, object);
            timeline_.record(EventKind::Received, text,
                             {{"event", Value("notification")},
                              {"name", Value(notification.name)},
                              {"object", Value(object)},
                              {"coins", Value(static_cast<int64_t>(coins()))}});
        });
    }
}

void DemoGame::handleOpenedUrl(const std::string& url) {
    observe();  // the other app's side of the switch first
    const auto parsed = platform::Url::parse(url);
    const std::string scheme = parsed && parsed->scheme() ? *parsed->scheme() : "";
    const std::string host = parsed && parsed->host() ? *parsed->host() : "";
    // The query carries the wallet's result and the order it paid, with its signature: only
    // its size is shown.
    timeline_.record(EventKind::Received,
                     "the game is opened with " + scheme + "://" + host + "/... (" + std::to_string(url.size()) +
                         " characters), passed to checkZorbel",
                     {{"event", Value("opened-url")}, {"scheme", Value(scheme)}, {"host", Value(host)}});
    TirelSDKMgr::getInstance().checkZorbel(url, root_);
    // The version-2 authorisation reply comes with the host "fendix" too; the facade takes it
    // only while an authorisation of version 2 is the flow in progress.
    ZobrelSDK::defaultService().processAuth_V2Result(url, [this](const Value& result) {
        timeline_.record(EventKind::Received,
                         "standby callback of the authorisation reply: resultStatus " +
                             result["resultStatus"].textValue().value_or("(none)"),
                         {{"event", Value("standby-callback")}});
    });
}

}  // namespace tirel::demo
