// The desktop window on a real X display (Xvfb in the test run), with pointer and key events
// injected through the X server: what it shows against the renderer, clicks on an alert's
// button and on the web cashier's refresh and close buttons, the widget of a web view kept at its view's
// box, turning the device with a key, and addresses for the system shown in the log line.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "platform/foundation/FileBundle.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/gtk/DesktopWindow.h>
#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/WebViewProgressView.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/gtk/DisplayInput.h"
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::platform;
using tirel::testing::currentPlatform;
using tirel::testing::DisplayInput;
using tirel::testing::manualLoop;

Point centreOf(const View& view) {
    const Rect r = ScreenGeometry::screenFrame(view);
    return {r.midX(), r.midY()};
}

struct OnDisplay : ::testing::Test {
    std::shared_ptr<Window> window;
    std::unique_ptr<DesktopWindow> desktop;
    // A stand-in for a web engine's widget: what matters here is where the window puts it.
    GtkWidget* pageWidget = nullptr;
    std::shared_ptr<WebView> pageView;

    void SetUp() override {
        std::string why;
        if (!DesktopWindow::openDisplay(why)) GTEST_SKIP() << why << "; run the test under xvfb-run -a";
        if (!DisplayInput::available(why)) GTEST_SKIP() << why;
        tirel::testing::replaceServices([](Platform::Services& services) {
            services.bundle = std::make_shared<FileBundle>(
                std::filesystem::path(TIREL_SOURCE_DIR) / "tests/fixtures/bundle", services.log);
        });
        pageWidget = gtk_label_new("page");
        g_object_ref_sink(pageWidget);
        DesktopWindow::Options options;
        options.title = "test";
        options.webViews = [this](WebView& view) { return &view == pageView.get() ? pageWidget : nullptr; };
        desktop = std::make_unique<DesktopWindow>(currentPlatform().application(), options);
        window = Window::create();
        window->setBackgroundColor(Color{0.1, 0.16, 0.22, 1});
        window->makeKeyAndVisible();
        ASSERT_TRUE(DisplayInput::showAndWait(*desktop)) << "the window never came on the display";
    }

    void TearDown() override {
        desktop.reset();
        if (window) currentPlatform().application().removeWindow(window);
        if (pageWidget) g_object_unref(pageWidget);
    }

    // Lets the window place and draw what changed.
    void settle() {
        const long frames = desktop->framesDrawn();
        desktop->refresh();
        EXPECT_TRUE(DisplayInput::pumpUntil([&] { return desktop->framesDrawn() > frames; }));
    }
};

TEST_F(OnDisplay, ShowsWhatTheRendererDrawsWhereNoPageCoversIt) {
    auto card = View::create({20, 60, 280, 200});
    card->setBackgroundColor(Color{0.9, 0.4, 0.1, 1});
    card->setCornerRadius(12);
    auto title = Label::create({0, 20, 280, 40});
    title->setText("Tirel 支付");
    title->setFontSize(24);
    title->setTextColor(Color::white());
    title->setTextAlignment(Label::Alignment::center);
    card->addSubview(title);
    window->addSubview(card);
    pageView = HeadlessWebView::create({20, 300, 280, 200});
    window->addSubview(pageView);
    settle();

    const auto picture = desktop->picture();
    const auto rendering = desktop->rendering();
    ASSERT_TRUE(picture && rendering);
    ASSERT_EQ(picture->pixelWidth(), rendering->pixelWidth());
    ASSERT_EQ(picture->pixelHeight(), rendering->pixelHeight());
    const Rect page = ScreenGeometry::screenFrame(*pageView);
    int compared = 0, differing = 0;
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 0; x < picture->pixelWidth(); ++x) {
            if (page.contains({x + 0.5, y + 0.5})) continue;
            const auto a = picture->pixelAt(x, y), b = rendering->pixelAt(x, y);
            ++compared;
            if (std::fabs(a->red - b->red) > 2.0 / 255 || std::fabs(a->green - b->green) > 2.0 / 255 ||
                std::fabs(a->blue - b->blue) > 2.0 / 255)
                ++differing;
        }
    EXPECT_GT(compared, 100000);
    EXPECT_EQ(differing, 0) << "pixels of the window that differ from the renderer's picture";
    // The page's widget covers its view's box.
    ASSERT_EQ(desktop->placedWebViews().size(), 1u);
    EXPECT_EQ(desktop->placedWebViews()[0].frame, page);
}

// An idle window costs nothing but a look at the view tree now and then: it draws when what
// the renderer would draw changes (a text, an animation's step), not sixty times a second.
TEST_F(OnDisplay, AnUnchangedScreenIsNotDrawnAgainAndEveryChangeIs) {
    auto label = Label::create({20, 60, 280, 40});
    label->setText("idle");
    window->addSubview(label);
    settle();
    const long frames = desktop->framesDrawn(), checks = desktop->framesChecked();
    ASSERT_TRUE(DisplayInput::pumpUntil([&] { return desktop->framesChecked() >= checks + 30; }));
    EXPECT_EQ(desktop->framesDrawn(), frames) << "drawn again with nothing changed";

    label->setText("changed");
    EXPECT_TRUE(DisplayInput::pumpUntil([&] { return desktop->framesDrawn() > frames; })) << "a new text is drawn";
    View::animate(1.0, [&] { label->setAlpha(0.2); });
    for (int step = 1; step <= 3; ++step) {
        const long before = desktop->framesDrawn();
        manualLoop().advance(0.25);
        EXPECT_TRUE(DisplayInput::pumpUntil([&] { return desktop->framesDrawn() > before; }))
            << "step " << step << " of the animation is drawn";
    }
}

struct RecordingAlertDelegate : AlertViewDelegate {
    std::vector<long> clicked;
    void clickedButtonAtIndex(AlertView&, long index) override { clicked.push_back(index); }
};

TEST_F(OnDisplay, AClickOnTheAlertsOkAnswersIt) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = AlertView::create("提示", "支付成功", delegate, std::nullopt, {"OK"});
    alert->show();
    settle();
    // Outside the box: the backdrop takes it, the alert stays.
    ASSERT_TRUE(DisplayInput::click(*desktop, {160, 100}));
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(desktop->lastTouch().button, nullptr);
    // The OK button spans the bottom of the 140-point box in the screen's middle.
    ASSERT_TRUE(DisplayInput::click(*desktop, {160, 332}));
    EXPECT_EQ(delegate->clicked, (std::vector<long>{0}));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(OnDisplay, TheCashiersCloseButtonClosesItAndItsPageFollowsItsView) {
    std::vector<Value> results;
    // A page the headless web view fails at once: the toolbar stays, and close is the way out.
    auto cashier = ZobWapPayViewController::create("zobtest://cashier", std::string("myapp://back"),
                                                   [&](const Value& result) { results.push_back(result); });
    window->addSubview(cashier->view());
    pageView = cashier->wapPayView();
    manualLoop().runUntilIdle();
    manualLoop().advance(0.3);  // the slide-in
    settle();
    ASSERT_TRUE(cashier->toolbar());
    ASSERT_FALSE(cashier->toolbar()->isHidden());
    ASSERT_EQ(desktop->placedWebViews().size(), 1u);
    EXPECT_EQ(desktop->placedWebViews()[0].frame, ScreenGeometry::screenFrame(*pageView));
    EXPECT_TRUE(desktop->placedWebViews()[0].shown);
    EXPECT_TRUE(gtk_widget_get_visible(pageWidget));

    // Refresh starts the page again: the progress bar back to nothing.
    manualLoop().advance(0.2);
    ASSERT_GT(cashier->progressView()->progress(), 0.05f);
    ASSERT_TRUE(DisplayInput::click(*desktop, centreOf(*cashier->toolbar()->refreshButton())));
    EXPECT_EQ(desktop->lastTouch().button, cashier->toolbar()->refreshButton());
    EXPECT_FLOAT_EQ(cashier->progressView()->progress(), 0.0f);
    manualLoop().runUntilIdle();
    EXPECT_TRUE(results.empty()) << "refresh closes nothing";

    // Turned to landscape, the cashier turns itself, and the page follows it.
    const Rect portrait = desktop->placedWebViews()[0].frame;
    desktop->turnDevice();
    manualLoop().runUntilIdle();
    settle();
    ASSERT_EQ(desktop->placedWebViews().size(), 1u);
    EXPECT_NE(desktop->placedWebViews()[0].frame, portrait);
    EXPECT_EQ(desktop->placedWebViews()[0].frame, ScreenGeometry::screenFrame(*pageView));
    desktop->turnDevice();
    manualLoop().runUntilIdle();
    settle();
    EXPECT_EQ(desktop->placedWebViews()[0].frame, ScreenGeometry::screenFrame(*pageView));
    EXPECT_EQ(desktop->placedWebViews()[0].frame.width(), portrait.width()) << "portrait again";

    ASSERT_TRUE(DisplayInput::click(*desktop, centreOf(*cashier->toolbar()->shutDownButton())));
    EXPECT_TRUE(desktop->lastTouch().acted);
    EXPECT_EQ(desktop->lastTouch().button, cashier->toolbar()->shutDownButton());
    // Halfway through the slide-out the page has moved right with its view.
    manualLoop().advance(0.1);
    settle();
    ASSERT_EQ(desktop->placedWebViews().size(), 1u);
    EXPECT_GT(desktop->placedWebViews()[0].frame.x(), 50);
    EXPECT_EQ(desktop->stageSize(), (Size{320, 568})) << "the page sticking out does not widen the window";
    manualLoop().advance(0.1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["end_code"], Value("6001"));
    settle();
    EXPECT_TRUE(desktop->placedWebViews().empty()) << "the page leaves the window with the cashier";
    EXPECT_EQ(gtk_widget_get_parent(pageWidget), nullptr);
}

TEST_F(OnDisplay, HiddenOrFadedViewsHideOrFadeTheirPage) {
    auto holder = View::create({0, 100, 320, 300});
    pageView = HeadlessWebView::create({10, 10, 300, 200});
    holder->addSubview(pageView);
    window->addSubview(holder);
    settle();
    ASSERT_EQ(desktop->placedWebViews().size(), 1u);
    EXPECT_EQ(desktop->placedWebViews()[0].frame, Rect(10, 110, 300, 200));
    holder->setAlpha(0.5);
    pageView->setAlpha(0.5);
    settle();
    EXPECT_NEAR(gtk_widget_get_opacity(pageWidget), 0.25, 1.0 / 255);
    holder->setHidden(true);
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(pageWidget));
    holder->setHidden(false);
    settle();
    EXPECT_TRUE(gtk_widget_get_visible(pageWidget));
}

TEST_F(OnDisplay, F2TurnsTheDeviceAndTheOrientationNotificationFollows) {
    auto& app = currentPlatform().application();
    std::vector<int> seen;
    currentPlatform().notificationCenter().addObserver(
        this, Application::kDidChangeStatusBarOrientationNotification, nullptr,
        [&](const Notification&) { seen.push_back(app.statusBarOrientation()); });
    ASSERT_EQ(app.statusBarOrientation(), 1);
    DisplayInput::key(*desktop, "F2");
    ASSERT_TRUE(DisplayInput::pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(app.statusBarOrientation(), 3);
    desktop->turnDevice();
    EXPECT_EQ(seen, (std::vector<int>{3, 1}));
    EXPECT_EQ(desktop->logText(), "device turned: portrait");
    currentPlatform().notificationCenter().removeObserver(this);
}

TEST_F(OnDisplay, AddressesForTheSystemAreShownNotOpened) {
    auto& app = currentPlatform().application();
    EXPECT_TRUE(app.openURL("https://store.example/wallet?sign=abc123"));
    manualLoop().runUntilIdle();
    EXPECT_EQ(desktop->logText(), "not opened here: https://store.example/wallet (query left out)");
    EXPECT_EQ(app.openedURLs().back(), "https://store.example/wallet?sign=abc123");
}

// The log keeps its lines, one each, and the window keeps the screen's width whatever they are.
TEST_F(OnDisplay, TheLogScrollsItsLinesAndNeverWidensTheWindow) {
    const double width = desktop->windowSize().width;
    EXPECT_EQ(width, 320);
    desktop->showLog("Error Domain=QZNetworkErrorDomain Code=-1011 " + std::string(400, 'x'));
    desktop->showLog("two\nlines");
    settle();
    EXPECT_EQ(desktop->windowSize().width, width);
    EXPECT_EQ(desktop->logText(), "two lines");
    ASSERT_GE(desktop->logLines().size(), 2u);
    EXPECT_EQ(desktop->logLines()[desktop->logLines().size() - 2].size(), 445u);
}

// Ctrl+Q closes the window; Escape only on the game's own screen, not while a page (which
// may want the key) is on the stage.
TEST_F(OnDisplay, CtrlQOrEscapeOnTheGamesScreenCloseTheWindow) {
    pageView = HeadlessWebView::create({20, 100, 280, 200});
    window->addSubview(pageView);
    settle();
    DisplayInput::key(*desktop, "Escape");
    EXPECT_FALSE(desktop->isClosed()) << "Escape while a page is on the stage";
    pageView->removeFromSuperview();
    settle();
    DisplayInput::key(*desktop, "Escape");
    EXPECT_TRUE(DisplayInput::pumpUntil([&] { return desktop->isClosed(); })) << "Escape on the game's screen";
    desktop->show();
    ASSERT_TRUE(DisplayInput::pumpUntil([&] { return desktop->displayPoint({0, 0}).has_value(); }));
    DisplayInput::controlKey(*desktop, "q");
    EXPECT_TRUE(DisplayInput::pumpUntil([&] { return desktop->isClosed(); })) << "Ctrl+Q";
}

}  // namespace
