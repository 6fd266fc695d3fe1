// The web cashier follows the interface orientation by itself: turned and re-framed before
// system version 8, re-framed from 8 on, with the status bar made visible.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using namespace tirel::platform;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;

constexpr double kPi = std::numbers::pi;

Application& app() { return currentPlatform().application(); }

// Takes every request and never answers, so that the first load stays in flight and its
// toolbar stays up. Nothing leaves the machine.
class SilentHttpClient : public HttpClient {
    struct NoCancel : HttpRequestHandle {
        void cancel() override {}
    };

public:
    std::shared_ptr<HttpRequestHandle> send(HttpRequest, Callback) override { return std::make_shared<NoCancel>(); }
    HttpOutcome sendSync(const HttpRequest&) override {
        return {std::nullopt, Error(url_error::kDomain, url_error::kCannotConnectToHost, "no network in this test")};
    }
};

struct CashierOrientation : ::testing::Test {
    std::shared_ptr<Window> window;

    void SetUp() override {
        tirel::testing::replaceServices(
            [](Platform::Services& services) { services.httpClient = std::make_shared<SilentHttpClient>(); });
    }

    // A screen and its first window of the given size, on the given system.
    void useScreen(const char* version, double width, double height) {
        currentPlatform().device().setSystemVersion(version);
        app().mainScreen().setBounds(Rect(0, 0, width, height));
        window = Window::create();
        window->makeKeyAndVisible();
    }

    // Opened as the route does, with the first load started (toolbar and bar made).
    std::shared_ptr<ZobWapPayViewController> open() {
        auto cashier = ZobWapPayViewController::create("http://pay.zobrel.example/cashier", std::nullopt, nullptr);
        window->addSubview(cashier->view());
        manualLoop().runUntilIdle();
        return cashier;
    }

    static void postOrientationChange() {
        currentPlatform().notificationCenter().post(Application::kDidChangeStatusBarOrientationNotification);
    }
};

struct Layout {
    AffineTransform transform;
    Rect view, web, toolbar;
};

void expectLayout(ZobWapPayViewController& cashier, const Layout& expected, const std::string& what) {
    ASSERT_TRUE(cashier.toolbar()) << what;
    EXPECT_EQ(cashier.view()->transform(), expected.transform) << what;
    EXPECT_EQ(cashier.view()->frame(), expected.view) << what;
    EXPECT_EQ(cashier.wapPayView()->frame(), expected.web) << what;
    EXPECT_EQ(cashier.toolbar()->frame(), expected.toolbar) << what;
}

TEST_F(CashierOrientation, AllowsEveryOrientation) {
    useScreen("8.1", 320, 568);
    auto cashier = open();
    EXPECT_TRUE(cashier->shouldAutorotate());
    EXPECT_EQ(cashier->supportedInterfaceOrientations(), 30);
    for (int code = 0; code <= 4; ++code) EXPECT_TRUE(cashier->shouldAutorotateToInterfaceOrientation(code)) << code;
}

TEST_F(CashierOrientation, BeforeEightTurnsTheViewAndSwapsTheFrames) {
    const Rect portrait(0, 0, 320, 480);
    const std::vector<std::pair<int, Layout>> cases = {
        {3, {AffineTransform::rotation(kPi / 2), portrait, Rect(0, 20, 480, 320), Rect(0, 276, 480, 44)}},
        {4, {AffineTransform::rotation(-kPi / 2), portrait, Rect(0, 20, 480, 320), Rect(0, 276, 480, 44)}},
        {2, {AffineTransform::rotation(kPi), portrait, Rect(0, 20, 320, 480), Rect(0, 436, 320, 44)}},
        {1, {AffineTransform::identity(), portrait, Rect(0, 20, 320, 480), Rect(0, 436, 320, 44)}},
    };
    useScreen("7.1", 320, 480);
    auto cashier = open();
    for (const auto& [orientation, layout] : cases) {
        app().setStatusBarOrientation(orientation);
        expectLayout(*cashier, layout, "orientation " + std::to_string(orientation));
        // The same orientation again sets the same layout.
        postOrientationChange();
        expectLayout(*cashier, layout, "again " + std::to_string(orientation));
    }
}

TEST_F(CashierOrientation, BeforeEightAnUnknownOrientationLeavesTheLayoutAlone) {
    useScreen("7.1", 320, 480);
    auto cashier = open();
    app().setStatusBarOrientation(3);
    const Layout landscape{cashier->view()->transform(), cashier->view()->frame(), cashier->wapPayView()->frame(),
                           cashier->toolbar()->frame()};
    app().setStatusBarHidden(true);
    app().setStatusBarOrientation(0);
    expectLayout(*cashier, landscape, "orientation 0");
    EXPECT_FALSE(app().isStatusBarHidden());
}

TEST_F(CashierOrientation, FromEightOnlyReframesWithTheWindowsBounds) {
    useScreen("8.1", 320, 568);
    auto cashier = open();
    // The system turns the screen and the window; the cashier only follows their bounds.
    app().mainScreen().setBounds(Rect(0, 0, 568, 320));
    window->setFrame(Rect(0, 0, 568, 320));
    app().setStatusBarOrientation(3);
    expectLayout(*cashier,
                 {AffineTransform::identity(), Rect(0, 0, 568, 320), Rect(0, 0, 568, 320), Rect(0, 276, 568, 44)},
                 "landscape");

    app().mainScreen().setBounds(Rect(0, 0, 320, 568));
    window->setFrame(Rect(0, 0, 320, 568));
    app().setStatusBarOrientation(1);
    // Below the status bar, at the window's full height.
    expectLayout(*cashier,
                 {AffineTransform::identity(), Rect(0, 0, 320, 568), Rect(0, 20, 320, 568), Rect(0, 524, 320, 44)},
                 "portrait");
}

TEST_F(CashierOrientation, WillRotateSizesTheViewOnlyBeforeEight) {
    struct Case {
        const char* version;
        int orientation;
        Rect frame;
    };
    const std::vector<Case> cases = {
        {"7.1", 3, Rect(0, 0, 480, 320)}, {"7.1", 4, Rect(0, 0, 480, 320)}, {"7.1", 2, Rect(0, 0, 320, 480)},
        {"7.1", 0, Rect(5, 5, 10, 10)},   {"8.0", 3, Rect(5, 5, 10, 10)},
    };
    for (const auto& c : cases) {
        useScreen(c.version, 320, 480);
        auto cashier = open();
        cashier->view()->setFrame(Rect(5, 5, 10, 10));
        cashier->willRotateToInterfaceOrientation(c.orientation, 0.3);
        EXPECT_EQ(cashier->view()->frame(), c.frame) << c.version << " " << c.orientation;
    }
}

TEST_F(CashierOrientation, MakesAHiddenStatusBarVisibleWhileTheCashierExists) {
    useScreen("8.1", 320, 568);
    app().setStatusBarHidden(true);
    auto cashier = open();
    EXPECT_TRUE(app().isStatusBarHidden());
    app().setStatusBarOrientation(2);
    EXPECT_FALSE(app().isStatusBarHidden());

    // Off screen, the cashier that the route still keeps goes on following the orientation.
    cashier->quitWithResult({}, nullptr);
    app().setStatusBarHidden(true);
    app().setStatusBarOrientation(1);
    EXPECT_FALSE(app().isStatusBarHidden());
}

TEST_F(CashierOrientation, StopsObservingWhenTheCashierGoes) {
    useScreen("7.1", 320, 480);
    auto cashier = ZobWapPayViewController::create("http://pay.zobrel.example/cashier", std::nullopt, nullptr);
    cashier->view();
    cashier.reset();  // nothing else holds it, so its memory goes too
    // Must not reach the destroyed cashier; a leftover registration shows as a use after free
    // in the sanitizer build.
    app().setStatusBarOrientation(3);
    EXPECT_EQ(app().statusBarOrientation(), 3);
}

}  // namespace
