// Touches on the screen without a display: hit testing through the view tree, the dispatcher's
// press and release on buttons, and the alert's layer with its backdrop and buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/gtk/ScreenLayers.h>
#include <tirel/platform/gtk/TouchDispatcher.h>
#include "platform/gtk/ViewHitTester.h"
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::currentPlatform;

constexpr Size kScreen{320, 568};

std::shared_ptr<View> tagged(std::shared_ptr<View> view, int tag) {
    view->setTag(tag);
    return view;
}

// A window with one of each case, tagged; see the table below.
std::shared_ptr<Window> sampleWindow() {
    auto window = Window::create({0, 0, kScreen.width, kScreen.height});
    window->setTag(1);
    window->addSubview(tagged(Button::create({10, 10, 100, 40}), 2));
    // Above the button's right half: hidden, transparent, and one that takes no touches.
    auto hidden = tagged(View::create({60, 10, 20, 40}), 3);
    hidden->setHidden(true);
    window->addSubview(hidden);
    auto clear = tagged(View::create({80, 10, 10, 40}), 4);
    clear->setAlpha(0.005);
    window->addSubview(clear);
    auto inert = tagged(View::create({90, 10, 20, 40}), 5);
    inert->setUserInteractionEnabled(false);
    window->addSubview(inert);
    // A panel with a child that sticks out of it: the part outside is not reached.
    auto panel = tagged(View::create({10, 100, 100, 100}), 6);
    panel->addSubview(tagged(View::create({50, 50, 100, 20}), 7));
    window->addSubview(panel);
    // A 100 x 40 strip turned a quarter: it stands 40 wide and 100 tall around (200, 300), and
    // its button (its left end in its own coordinates) is at the top after the turn.
    auto strip = tagged(View::create({150, 280, 100, 40}), 8);
    strip->setTransform(AffineTransform::rotation(3.14159265358979323846 / 2));
    strip->addSubview(tagged(Button::create({0, 0, 30, 40}), 9));
    window->addSubview(strip);
    return window;
}

TEST(ViewHitTester, FindsTheDeepestViewThatTakesTheTouch) {
    auto window = sampleWindow();
    struct Case {
        const char* name;
        Point point;
        int tag;  // 0: nothing
    } cases[] = {
        {"the button", {20, 20}, 2},
        {"a hidden view lets the touch through", {70, 20}, 2},
        {"so does a view below 0.01 alpha", {85, 20}, 2},
        {"and one that takes no touches", {100, 20}, 2},
        {"the window itself", {200, 20}, 1},
        {"the child inside the panel", {70, 160}, 7},
        {"the panel beside its child", {30, 160}, 6},
        {"the child's part outside the panel", {130, 160}, 1},
        {"the turned strip's button, now at its top", {200, 262}, 9},
        {"the turned strip below its button", {200, 330}, 8},
        {"where the strip lay before the turn", {160, 300}, 1},
        {"outside the window", {330, 20}, 0},
        {"above the window", {20, -1}, 0},
    };
    for (const auto& c : cases) {
        const auto hit = ViewHitTester::hitTest(window, c.point);
        EXPECT_EQ(hit ? hit->tag() : 0, c.tag) << c.name;
    }
}

TEST(ViewHitTester, ATouchReachesTheButtonAroundTheViewItLandsOn) {
    auto button = Button::create({0, 0, 100, 40});
    auto label = View::create({0, 0, 100, 40});
    button->addSubview(label);
    EXPECT_EQ(ViewHitTester::controlFor(label), button);
    EXPECT_EQ(ViewHitTester::controlFor(button), button);
    EXPECT_EQ(ViewHitTester::controlFor(View::create()), nullptr);
    EXPECT_EQ(ViewHitTester::controlFor(nullptr), nullptr);
}

struct Touches : ::testing::Test {
    Application& app = currentPlatform().application();
    ScreenLayers layers{app};
    TouchDispatcher touches{layers};
    std::shared_ptr<Window> window = Window::create({0, 0, kScreen.width, kScreen.height});
    std::shared_ptr<Button> button = Button::create({10, 10, 100, 40});
    int taps = 0;

    void SetUp() override {
        button->addTarget([this] { ++taps; });
        window->addSubview(button);
        window->makeKeyAndVisible();
    }
    void TearDown() override { app.removeWindow(window); }
};

TEST_F(Touches, AReleaseOverThePressedButtonTapsIt) {
    const auto pressed = touches.press({20, 20});
    EXPECT_EQ(pressed.button, button);
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_EQ(taps, 0) << "nothing happens before the release";
    const auto released = touches.release({100, 45});
    EXPECT_TRUE(released.acted);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(Touches, AReleaseElsewhereOrACancelOnlyEndsTheHighlight) {
    touches.press({20, 20});
    EXPECT_FALSE(touches.release({200, 200}).acted);
    EXPECT_FALSE(button->isHighlighted());
    touches.press({20, 20});
    touches.cancel();
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(touches.release({20, 20}).acted) << "a release after a cancel is no tap";
    // A release over a button that was not pressed does not tap it either.
    touches.press({200, 200});
    EXPECT_FALSE(touches.release({20, 20}).acted);
    EXPECT_EQ(taps, 0);
}

TEST_F(Touches, ADimmedBackdropAboveSwallowsTheTouch) {
    auto backdrop = View::create({0, 0, kScreen.width, kScreen.height});
    backdrop->setBackgroundColor(Color::black(0.4));
    window->addSubview(backdrop);
    const auto pressed = touches.press({20, 20});
    EXPECT_EQ(pressed.view, backdrop);
    EXPECT_EQ(pressed.button, nullptr);
    EXPECT_FALSE(touches.release({20, 20}).acted);
    EXPECT_EQ(taps, 0);
    // A window on top takes the touch before the one below.
    backdrop->removeFromSuperview();
    auto top = Window::create({0, 0, kScreen.width, kScreen.height});
    top->makeKeyAndVisible();
    EXPECT_EQ(touches.viewAt({20, 20}), top);
    app.removeWindow(top);
    EXPECT_EQ(touches.viewAt({20, 20}), button);
}

struct RecordingAlertDelegate : AlertViewDelegate {
    std::vector<long> clicked;
    void clickedButtonAtIndex(AlertView&, long index) override { clicked.push_back(index); }
};

// The button row of a two-button alert on the 320 x 568 screen: 140 points tall box centred.
constexpr Point kCancelButton{92, 332};
constexpr Point kOtherButton{228, 332};

TEST_F(Touches, AnAlertAnswersItsButtonsAndItsBackdropTakesTheRest) {
    auto delegate = std::make_shared<RecordingAlertDelegate>();
    auto alert = AlertView::create("需要钱包", "请先安装钱包再付款", delegate, "取消", {"下载"});
    alert->show();

    EXPECT_FALSE(touches.release((touches.press({20, 20}), Point{20, 20})).acted)
        << "the button under the alert's backdrop is out of reach";
    EXPECT_EQ(taps, 0);
    touches.press({160, 230});  // the box, above its buttons
    EXPECT_FALSE(touches.release({160, 230}).acted);
    EXPECT_TRUE(alert->isVisible());

    touches.press(kOtherButton);
    EXPECT_TRUE(touches.release(kOtherButton).acted);
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(layers.layers().size(), 1u) << "the alert's layer goes with it";

    // The newest alert is the one on top; the cancel button has index 0.
    auto first = AlertView::create("one", std::nullopt, delegate, "OK");
    auto second = AlertView::create("two", std::nullopt, delegate, "取消", {"好"});
    first->show();
    second->show();
    touches.press(kCancelButton);
    touches.release(kCancelButton);
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1, 0}));
    EXPECT_FALSE(second->isVisible());
    // The first one now has the top, with its single button across the box.
    touches.press(kOtherButton);
    touches.release(kOtherButton);
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1, 0, 0}));
    EXPECT_FALSE(first->isVisible());
}

}  // namespace
