// The SDK's hosted pages in the real web engine inside the desktop window, played with the
// pointer and the keyboard through the X display: the player clicks into the login page's
// fields, types and submits, and the game receives its login; the player pays on the pay page
// through the sandbox wallet app and goes back to the game from the result view. What is drawn
// over a loaded page (an alert, the web cashier with its toolbar and progress bar) is what the
// display shows there, in portrait and after turning the device, and a fault planted in the
// stacking (a page's widget raised over them) is seen; the gateway's download alert is
// answered with a click where the display shows its button.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/gtk/DesktopWindow.h>
#include <tirel/platform/gtk/EngineWebViews.h>
#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include "tests/gtk/DisplayInput.h"
#include "tests/support/OperatorFixture.h"
#include "tests/support/SdkPages.h"
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::platform;
using namespace tirel::testing;

class PagesInTheWindow : public OperatorFixture {
protected:
    std::unique_ptr<OperatorGame> game;
    std::shared_ptr<Window> window;
    std::unique_ptr<DesktopWindow> desktop;
    std::vector<std::string> logins;
    std::vector<std::string> payments;
    std::unique_ptr<sandbox::WalletApp> wallet;
    static constexpr const char* kBundleId = "com.tirel.game";

    void SetUp() override {
        std::string why;
        if (!DesktopWindow::openDisplay(why)) GTEST_SKIP() << why << "; run the test under xvfb-run -a";
        if (!DisplayInput::available(why)) GTEST_SKIP() << why;
        server.addAccount("u2", "LK2_secret", "tok2_secret", false);
        server.addUser("alice", "s3cret_pw", "u2");
        OperatorFixture::SetUp();
        // The game's identifier (the scheme the wallet reopens it with) and the SDK's pictures.
        auto bundle = std::make_shared<MemoryBundle>();
        bundle->setInfoString("CFBundleIdentifier", kBundleId);
        const auto pictures = std::filesystem::path(TIREL_SOURCE_DIR) / "tests/fixtures/bundle";
        for (const auto& file : std::filesystem::recursive_directory_iterator(pictures)) {
            if (!file.is_regular_file()) continue;
            std::ifstream in(file.path(), std::ios::binary);
            bundle->setResource(std::filesystem::relative(file.path(), pictures).string(),
                                std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        }
        replaceServices([&](Platform::Services& services) {
            services.makeWebView = [] { return WebKitWebView::create(); };
            services.bundle = bundle;
        });
        auto& center = currentPlatform().notificationCenter();
        center.addObserver(this, tirelLoginNotification, nullptr,
                           [this](const Notification& n) { logins.push_back(n.object.textValue().value_or("")); });
        center.addObserver(this, tirelPaytNotification, nullptr,
                           [this](const Notification& n) { payments.push_back(n.object.textValue().value_or("")); });
        // The game reopened with a reply address hands it to the manager, as a game does.
        auto& app = currentPlatform().application();
        app.setOwnSchemes({kBundleId});
        app.setOpenedURLHandler([this](const std::string& url) { game->manager.checkZorbel(url, game->parent); });
        wallet = std::make_unique<sandbox::WalletApp>();
        ZobrelSDK::defaultService().cleanData();
        DesktopWindow::Options options;
        options.webViews = EngineWebViews::widgets();
        desktop = std::make_unique<DesktopWindow>(currentPlatform().application(), options);
        game = std::make_unique<OperatorGame>(server.baseUrl());
        window = Window::create();
        window->setRootViewController(game->parent);
        window->makeKeyAndVisible();
        ASSERT_TRUE(DisplayInput::showAndWait(*desktop));
    }

    void TearDown() override {
        ZobrelSDK::defaultService().cleanData();
        currentPlatform().notificationCenter().removeObserver(static_cast<const void*>(this));
        desktop.reset();
        if (window) currentPlatform().application().removeWindow(window);
        window.reset();
        game.reset();
        wallet.reset();
    }

    // Whether GTK has given a placed widget its box on the stage and mapped it (a frame after it
    // was placed or shown), so that clicks there reach it.
    static bool allocated(const WebViewPlacer::Placed& placed) {
        GtkAllocation box;
        gtk_widget_get_allocation(placed.widget, &box);
        return gtk_widget_get_mapped(placed.widget) && box.x == std::lround(placed.frame.x()) &&
               box.y == std::lround(placed.frame.y()) && box.width == std::lround(placed.frame.width()) &&
               box.height == std::lround(placed.frame.height());
    }

    // Waits for the newest SDK page to be loaded with `element` shown by its script.
    std::shared_ptr<WebView> waitForPage(const std::string& element) {
        std::shared_ptr<WebView> page;
        const std::string shown = "(function(){var e=document.getElementById('" + element +
                                  "');return document.readyState === 'complete' && e && !e.hidden && e.getBoundingClientRect().width > 100 ? 'yes' : '';})()";
        // The page lays out at the size of its place on the stage (the engine learns of it a
        // little after the widget moved there), so the element is awaited at its full width.
        const bool ready = play([&] {
            page = openPage();
            // The SDK shows the page's web view once it has been told the load finished.
            bool onStage = false;
            for (const auto& placed : desktop->placedWebViews())
                onStage = onStage || (page && placed.webView.lock() == page && placed.shown && allocated(placed));
            return onStage && !page->isLoading() && page->documentUrl() && page->evaluateJavaScript(shown) == "yes";
        });
        return ready ? page : nullptr;
    }

    // Clicks an element of the page, once the page's own hit testing finds it under the point
    // (so that the click does not meet a layout still on its way) and no view is drawn over it.
    bool clickOn(WebView& page, const std::string& id) {
        const auto centre = elementCentre(page, id);
        if (!centre) return false;
        const Rect frame = ScreenGeometry::screenFrame(page);
        // It also counts the presses the page gets, for the message of a test that fails.
        const std::string hit = "(function(){if(!window.pressesSeen){window.pressesSeen=[0];"
                                "document.addEventListener('mousedown',function(){window.pressesSeen[0]++;},true);}"
                                "var e=document.elementFromPoint(" + std::to_string(centre->x - frame.x()) +
                                "," + std::to_string(centre->y - frame.y()) + ");return String(!!e && (e.id==='" + id +
                                "' || !!e.closest('#" + id + "')));})()";
        // Nor does a view over the page (the SDK page's spinner until its load is reported
        // finished) take the click there: hit testing reaches the page itself.
        const auto uncovered = [&] {
            const auto hit = desktop->touches().viewAt(*centre);
            return hit && (hit.get() == &page || hit->isDescendantOf(&page));
        };
        if (!play([&] { return uncovered() && page.evaluateJavaScript(hit) == "true"; })) {
            ADD_FAILURE() << "the page's element " << id << " is covered or not under its own centre";
            return false;
        }
        DisplayInput::clickAt(*desktop, *centre);
        return true;
    }

    // Iterates GLib (the engine, the window) and runs the run loop's tasks until `done()`.
    bool play(const std::function<bool()>& done, double seconds = 10) {
        return DisplayInput::pumpUntil(
            [&] {
                manualLoop().runUntilIdle();
                return done();
            },
            seconds);
    }

    // Clicks into a field of the page and types `text` there; true once the field holds it
    // (the engine takes keys a little after they were sent, so each field is awaited).
    bool typeInto(WebView& page, const std::string& id, const std::string& text) {
        const auto centre = elementCentre(page, id);
        if (!centre) return false;
        DisplayInput::clickAt(*desktop, *centre);
        const std::string field = "document.getElementById('" + id + "')";
        if (!play([&] { return page.evaluateJavaScript("document.activeElement.id") == id; })) {
            ADD_FAILURE() << "the click did not reach the field " << id;
            return false;
        }
        DisplayInput::type(*desktop, text);
        if (!play([&] { return page.evaluateJavaScript(field + ".value") == text; })) {
            ADD_FAILURE() << "the field " << id << " holds \"" << page.evaluateJavaScript(field + ".value") << "\"";
            return false;
        }
        return true;
    }

    // The pixels inside `boxes` (shrunk by `inset` points, away from rounded corners and
    // soft edges) where the display shows something else than the renderer draws there.
    long mismatches(const std::vector<Rect>& boxes, double inset = 2) {
        const auto picture = desktop->picture();
        const auto rendering = desktop->rendering();
        if (!picture || !rendering || picture->pixelWidth() != rendering->pixelWidth() ||
            picture->pixelHeight() != rendering->pixelHeight())
            return -1;
        long differing = 0;
        for (const Rect& box : boxes)
            for (int y = static_cast<int>(std::ceil(box.y() + inset)); y < box.y() + box.height() - inset; ++y)
                for (int x = static_cast<int>(std::ceil(box.x() + inset)); x < box.x() + box.width() - inset; ++x) {
                    const auto a = picture->pixelAt(x, y), b = rendering->pixelAt(x, y);
                    if (!a || !b || std::fabs(a->red - b->red) > 0.03 || std::fabs(a->green - b->green) > 0.03 ||
                        std::fabs(a->blue - b->blue) > 0.03)
                        ++differing;
                }
        return differing;
    }

    // Waits until the display shows, inside `boxes`, what is drawn over the pages there; then
    // plants the fault of a window that does not stack its canvases over the pages (each
    // page's widget raised to the top) and waits until the check sees it; then has the window
    // stack them again.
    void expectSeenOverThePages(const std::vector<Rect>& boxes, const std::string& what, double inset = 2) {
        long seen = -1;
        EXPECT_TRUE(play([&] { return (seen = mismatches(boxes, inset)) == 0; }))
            << what << ": " << seen << " pixels show something else than what is drawn over the page";
        std::vector<GdkWindow*> pages;
        for (const auto& placed : desktop->placedWebViews())
            if (placed.shown && gtk_widget_get_window(placed.widget)) pages.push_back(gtk_widget_get_window(placed.widget));
        ASSERT_FALSE(pages.empty()) << what << ": no page on the stage";
        for (GdkWindow* page : pages) gdk_window_raise(page);
        EXPECT_TRUE(play([&] { return mismatches(boxes, inset) > 0; }))
            << what << ": with the pages' widgets raised over everything, the check still passes";
        // Back to the window's own stacking: the canvases over the pages again.
        desktop->refresh();
        EXPECT_TRUE(play([&] { return mismatches(boxes, inset) == 0; })) << what << ": restacked";
    }

    // A web cashier slid in over the screen, loading `address`.
    std::shared_ptr<ZobWapPayViewController> slideInCashier(const std::string& address, std::vector<Value>& results) {
        auto cashier = ZobWapPayViewController::create(address, std::string("myapp://back"),
                                                       [&results](const Value& result) { results.push_back(result); });
        window->addSubview(cashier->view());
        EXPECT_TRUE(play([&] {
            manualLoop().advance(0.05);  // the slide-in, on the test's clock
            return cashier->view()->frame().x() == 0 && !cashier->wapPayView()->isLoading();
        })) << "the cashier never settled";
        return cashier;
    }

    // Loads the gateway's cashier page in the cashier, then puts the toolbar and progress bar
    // up as a load start does, so that both stand over a page the engine has drawn.
    void showCashierPageWithItsToolbar(ZobWapPayViewController& cashier, sandbox::PaymentGateway& gateway) {
        UrlRequest request;
        request.url = gateway.cashierUrlFor("T-window");
        const auto& page = cashier.wapPayView();
        page->loadRequest(request);
        EXPECT_TRUE(play([&] {
            return !page->isLoading() && page->documentUrl() == std::optional<std::string>(request.url) &&
                   page->evaluateJavaScript("document.readyState") == "complete";
        })) << "the cashier's page never loaded";
        cashier.startProgress();
        cashier.showToolbar();
        manualLoop().advance(0.5);  // the progress bar creeps up
    }

    // Whether the display shows the page's element `id` in `colour` a little left of its
    // middle (away from its text): the engine has drawn it on the stage.
    bool displaysElement(WebView& page, const std::string& id, Color colour) {
        const auto centre = elementCentre(page, id);
        const auto picture = desktop->picture();
        const auto seen = centre && picture ? picture->pixelAt(static_cast<int>(centre->x) - 60, static_cast<int>(centre->y))
                                            : std::nullopt;
        return seen && std::fabs(seen->red - colour.red) < 0.03 && std::fabs(seen->green - colour.green) < 0.03 &&
               std::fabs(seen->blue - colour.blue) < 0.03;
    }
    // The gateway's cashier page's Pay button, #1677ff, and the pay page's, #2a7de1.
    static constexpr Color kCashierBlue{0x16 / 255.0, 0x77 / 255.0, 1, 1};
    static constexpr Color kPayPageBlue{0x2a / 255.0, 0x7d / 255.0, 0xe1 / 255.0, 1};

    // The alert's box on the screen, while one is up.
    std::shared_ptr<View> alertBox() {
        const auto layers = desktop->screenLayers();
        if (currentPlatform().application().alerts().empty() || layers.back()->subviews().empty()) return nullptr;
        return layers.back()->subviews().front();
    }

    std::shared_ptr<WebView> openPage() {
        const auto pages = sdkPages(*game->parent);
        return pages.empty() ? nullptr : webViewOf(*pages.back());
    }

    // The middle of an element of the page, in the stage's coordinates.
    std::optional<Point> elementCentre(WebView& page, const std::string& id) {
        const std::string script = "(function(){var e=document.getElementById('" + id +
                                   "');if(!e)return '';var r=e.getBoundingClientRect();"
                                   "return (r.left+r.width/2)+','+(r.top+r.height/2);})()";
        const std::string answer = page.evaluateJavaScript(script);
        const size_t comma = answer.find(',');
        if (comma == std::string::npos) return std::nullopt;
        const Rect frame = ScreenGeometry::screenFrame(page);
        return Point{frame.x() + std::stod(answer.substr(0, comma)), frame.y() + std::stod(answer.substr(comma + 1))};
    }
};

TEST_F(PagesInTheWindow, APlayerLogsInByTypingIntoTheLoginPage) {
    game->manager.openLogin(kAppId, kAppKey, game->parent);
    const auto page = waitForPage("main");
    ASSERT_TRUE(page) << "the login page with its form never came up";
    ASSERT_EQ(desktop->placedWebViews().size(), 1u) << "the page's widget is on the stage";
    ASSERT_TRUE(typeInto(*page, "username", "alice"));
    ASSERT_TRUE(typeInto(*page, "password", "s3cret_pw"));
    DisplayInput::key(*desktop, "Return");

    ASSERT_TRUE(play([&] { return !logins.empty(); })) << "no login notification after the form was sent";
    EXPECT_EQ(logins.front(), "") << "the login notification carries an empty text";
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), std::optional<std::string>("u2")) << "alice's account";
    EXPECT_TRUE(play([&] { return sdkPages(*game->parent).empty(); })) << "the login page closes";
}

TEST_F(PagesInTheWindow, APlayerPaysThroughTheWalletAndGoesBackToTheGame) {
    game->manager.setCredentials(kAppId, kAppKey, std::nullopt);
    game->manager.openPay("s1", "hero", "6", "cb", game->parent);
    const auto page = waitForPage("service");
    ASSERT_TRUE(page) << "the pay page never came up";
    ASSERT_TRUE(clickOn(*page, "service"));
    ASSERT_TRUE(play([&] { return wallet->handOffs().size() == 1; }))
        << "no hand-off to the wallet app; presses the page saw: " << page->evaluateJavaScript("String(window.pressesSeen)")
        << ", touches on the stage: " << desktop->touchesEnded();
    EXPECT_EQ(wallet->handOffs()[0].appScheme, "zobrel");
    EXPECT_TRUE(wallet->handOffs()[0].problems.empty());
    // The wallet answers, the game is reopened, and the page shows the result.
    ASSERT_TRUE(waitForPage("done")) << "the result view never came up";
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('result-message').textContent"), "支付成功");
    ASSERT_TRUE(clickOn(*page, "done"));
    ASSERT_TRUE(play([&] { return !payments.empty(); })) << "no pay notification";
    EXPECT_EQ(payments.front(), sandbox::OperatorPages::encodeUriComponent("支付成功"));
    EXPECT_TRUE(play([&] { return sdkPages(*game->parent).empty(); })) << "the pay page closes";
}

// The engine says when it has drawn a page on the stage: from then on the display shows it.
TEST_F(PagesInTheWindow, AnEnginePageSaysWhenItHasBeenDrawn) {
    game->manager.setCredentials(kAppId, kAppKey, std::nullopt);
    game->manager.openPay("s1", "hero", "6", "cb", game->parent);
    std::shared_ptr<WebKitWebView> page;
    ASSERT_TRUE(play([&] {
        page = std::dynamic_pointer_cast<WebKitWebView>(openPage());
        const auto& placed = desktop->placedWebViews();
        return page && !page->isLoading() && !placed.empty() && placed[0].shown && allocated(placed[0]);
    })) << "the page never came on the stage";
    bool painted = false;
    page->whenPainted([&] { painted = true; });
    ASSERT_TRUE(play([&] { return painted; })) << "never drawn";
    const Rect frame = ScreenGeometry::screenFrame(*page);
    const auto picture = desktop->picture();
    ASSERT_TRUE(picture);
    const auto corner = picture->pixelAt(static_cast<int>(frame.x()) + 10, static_cast<int>(frame.y()) + 10);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->green, 0xf6 / 255.0, 0.02) << "the display shows the page's own grey at once, not " << corner->green * 255;

    // Asked after the web view has gone, nothing comes.
    bool late = false;
    page->whenPainted([&] { late = true; });
    game->manager.openJSbyContent(game->parent, "x");  // a script of the SDK's meanwhile
    page.reset();
    for (const auto& controller : sdkPages(*game->parent)) controller->view()->removeFromSuperview();
    play([] { return false; }, 0.3);
    EXPECT_FALSE(late);
}

TEST_F(PagesInTheWindow, AnAlertAndTheWebCashierAreSeenOverAPageTheyCover) {
    game->manager.setCredentials(kAppId, kAppKey, std::nullopt);
    game->manager.openPay("s1", "hero", "6", "cb", game->parent);
    const auto page = waitForPage("service");
    ASSERT_TRUE(page) << "the pay page never came up";
    const Rect payPage = ScreenGeometry::screenFrame(*page);
    // The page's own grey (#f6f6f6) near its corner, once the engine has drawn it.
    const Point dimmed{payPage.x() + 10, payPage.y() + 10};
    const auto pageGrey = [&](double factor) {
        const auto picture = desktop->picture();
        const auto colour = picture ? picture->pixelAt(static_cast<int>(dimmed.x), static_cast<int>(dimmed.y))
                                    : std::nullopt;
        return colour && std::fabs(colour->green - factor * 0xf6 / 255.0) < 0.03;
    };
    ASSERT_TRUE(play([&] { return pageGrey(1); })) << "the engine never drew the pay page";

    auto alert = AlertView::create("需要钱包", "请先安装钱包再付款", {}, "取消", {"下载"});
    alert->show();
    ASSERT_TRUE(play([&] { return alertBox() != nullptr; }));
    const Rect box = ScreenGeometry::screenFrame(*alertBox());
    expectSeenOverThePages({box}, "the alert's box", 10);
    // Its backdrop dims the page around the box: 40 % black over what the page shows.
    EXPECT_TRUE(play([&] { return pageGrey(0.6); })) << "the page under the alert's backdrop is not dimmed";
    alert->tap(0);

    // A cashier whose page the engine cannot load draws nothing of it: its white view is seen
    // over the pay page (where the page's widget stood over it for seconds).
    std::vector<Value> results;
    const auto cashier = slideInCashier("zobtest://cashier", results);
    ASSERT_TRUE(cashier && cashier->progressView());
    const Rect progress = ScreenGeometry::screenFrame(*cashier->progressView());
    expectSeenOverThePages({Rect(payPage.x(), payPage.y(), payPage.width(), 60)}, "the cashier's white view over the pay page");
    // With its own page drawn, its progress bar and toolbar over that.
    sandbox::PaymentGateway gateway;
    ASSERT_TRUE(gateway.start());
    showCashierPageWithItsToolbar(*cashier, gateway);
    ASSERT_TRUE(play([&] { return displaysElement(*cashier->wapPayView(), "pay", kCashierBlue); }))
        << "the display does not show the cashier's page";
    const Rect toolbar = ScreenGeometry::screenFrame(*cashier->toolbar());
    expectSeenOverThePages({toolbar}, "the cashier's toolbar");
    expectSeenOverThePages({Rect(progress.x(), progress.y(), progress.width() * 0.9, progress.height())},
                           "the cashier's progress bar", 0);

    // Its close button, where it is seen, closes it.
    const Rect close = ScreenGeometry::screenFrame(*cashier->toolbar()->shutDownButton());
    ASSERT_TRUE(DisplayInput::click(*desktop, {close.midX(), close.midY()})) << "the click went to the page";
    EXPECT_EQ(desktop->lastTouch().button, cashier->toolbar()->shutDownButton());
    ASSERT_TRUE(play([&] {
        manualLoop().advance(0.05);  // the slide-out
        return !results.empty();
    }));
    EXPECT_EQ(results[0]["end_code"], Value("6001"));
}

TEST_F(PagesInTheWindow, TurnedToLandscapeThePagesTheCashierAndItsToolbarFillTheWideScreen) {
    game->manager.setCredentials(kAppId, kAppKey, std::nullopt);
    game->manager.openPay("s1", "hero", "6", "cb", game->parent);
    const auto page = waitForPage("service");
    ASSERT_TRUE(page) << "the pay page never came up";

    DisplayInput::key(*desktop, "F2");
    ASSERT_TRUE(play([&] { return desktop->stageSize() == Size{568, 320}; }))
        << "the stage is " << desktop->stageSize().width << " x " << desktop->stageSize().height;
    EXPECT_EQ(currentPlatform().application().statusBarOrientation(), 3);
    // The pay page sits in the middle of the wide screen, drawn there by the engine.
    EXPECT_EQ(ScreenGeometry::screenFrame(*page), Rect(124, 0, 320, 320));
    ASSERT_TRUE(play([&] { return displaysElement(*page, "service", kPayPageBlue); }))
        << "the pay page is not drawn in landscape";
    // An alert over it, in the wide screen's middle.
    auto alert = AlertView::create("提示", "横屏", {}, "OK");
    alert->show();
    ASSERT_TRUE(play([&] { return alertBox() != nullptr; }));
    const Rect box = ScreenGeometry::screenFrame(*alertBox());
    EXPECT_NEAR(box.midX(), 284, 1);
    EXPECT_NEAR(box.midY(), 160, 1);
    expectSeenOverThePages({box}, "the alert's box in landscape", 10);
    alert->tap(0);

    // The cashier opened in landscape fills the wide screen, its toolbar along the bottom.
    sandbox::PaymentGateway gateway;
    ASSERT_TRUE(gateway.start());
    std::vector<Value> results;
    const auto cashier = slideInCashier("zobtest://cashier", results);
    ASSERT_TRUE(cashier);
    showCashierPageWithItsToolbar(*cashier, gateway);
    EXPECT_EQ(ScreenGeometry::screenFrame(*cashier->view()), Rect(0, 0, 568, 320));
    EXPECT_EQ(ScreenGeometry::screenFrame(*cashier->wapPayView()), Rect(0, 0, 568, 320));
    const Rect toolbar = ScreenGeometry::screenFrame(*cashier->toolbar());
    EXPECT_EQ(toolbar, Rect(0, 276, 568, 44));
    ASSERT_TRUE(play([&] {
        const auto pay = elementCentre(*cashier->wapPayView(), "pay");
        return pay && std::fabs(pay->x - 284) < 10 && displaysElement(*cashier->wapPayView(), "pay", kCashierBlue);
    })) << "the cashier's page is not drawn in landscape";
    expectSeenOverThePages({toolbar}, "the cashier's toolbar in landscape");

    // And back: the toolbar at the bottom of the tall screen, the page where it was.
    DisplayInput::key(*desktop, "F2");
    ASSERT_TRUE(play([&] { return desktop->stageSize() == Size{320, 568}; }));
    EXPECT_EQ(ScreenGeometry::screenFrame(*cashier->toolbar()), Rect(0, 524, 320, 44));
    EXPECT_EQ(ScreenGeometry::screenFrame(*page), Rect(0, 124, 320, 320));
    ASSERT_TRUE(play([&] { return displaysElement(*cashier->wapPayView(), "pay", kCashierBlue); }))
        << "the cashier's page is not drawn in portrait again";
    expectSeenOverThePages({ScreenGeometry::screenFrame(*cashier->toolbar())}, "the cashier's toolbar in portrait again");
}

TEST_F(PagesInTheWindow, TheGatewaysDownloadAlertIsAnsweredWithAClickWhereItsButtonIsSeen) {
    sandbox::PaymentGateway gateway;
    ASSERT_TRUE(gateway.ready() && gateway.start());
    ZobrelSDK::defaultService().setUrl(gateway.gatewayUrl());
    const std::string download = "https://apps.test/zobrel-wallet";
    gateway.setCommand(sandbox::PaymentGateway::confirmCommand("提示", "请先安装钱包", "下载", "取消", download));
    currentPlatform().application().setInstalled(sandbox::WalletApp::kWalletScheme, false);

    game->manager.setCredentials(kAppId, kAppKey, std::nullopt);
    game->manager.openPay("s1", "hero", "6", "cb", game->parent);
    const auto page = waitForPage("service");
    ASSERT_TRUE(page) << "the pay page never came up";
    ASSERT_TRUE(clickOn(*page, "service"));
    auto& app = currentPlatform().application();
    ASSERT_TRUE(play([&] { return alertBox() != nullptr; })) << "no alert from the gateway's answer";
    // "下载" is the alert's second button; the display shows the button's grey at its left end.
    const auto buttons = alertBox()->subviews();
    const auto downloadButton = std::find_if(buttons.begin(), buttons.end(), [](const auto& view) {
        return dynamic_cast<Button*>(view.get()) && view->tag() == 1;
    });
    ASSERT_NE(downloadButton, buttons.end());
    const Rect button = ScreenGeometry::screenFrame(**downloadButton);
    ASSERT_TRUE(play([&] {
        const auto picture = desktop->picture();
        const auto grey = picture ? picture->pixelAt(static_cast<int>(button.x() + 6), static_cast<int>(button.midY()))
                                  : std::nullopt;
        return grey && std::fabs(grey->red - 0xe8 / 255.0) < 0.02 && std::fabs(grey->blue - 0xe8 / 255.0) < 0.02;
    })) << "the display does not show the alert's button over the pay page";
    ASSERT_TRUE(DisplayInput::click(*desktop, {button.midX(), button.midY()})) << "the click did not reach the stage";
    EXPECT_TRUE(app.alerts().empty());
    ASSERT_TRUE(play([&] { return app.openedURLs().size() == 1; }));
    EXPECT_EQ(app.openedURLs().back(), download);
    EXPECT_EQ(desktop->logText(), "not opened here: " + download);
    ASSERT_TRUE(waitForPage("result"));
    EXPECT_EQ(page->evaluateJavaScript("document.getElementById('result-message').textContent"), "需要下载钱包");
}

}  // namespace
