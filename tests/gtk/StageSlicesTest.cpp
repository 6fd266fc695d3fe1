// The desktop window's drawing without a display: the screen cut at its pages into the slices
// stacked between their widgets, with the boxes where each slice takes touches, and the digest
// that tells the window whether anything drawn has changed.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/SceneFingerprint.h"
#include "platform/gtk/StageSlices.h"
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::manualLoop;

constexpr Size kScreen{100, 200};
constexpr Color kBlue{0, 0, 1, 1}, kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

std::shared_ptr<View> box(Rect frame, std::optional<Color> colour) {
    auto view = View::create(frame);
    view->setBackgroundColor(colour);
    return view;
}

Color at(const std::optional<Image>& image, double x, double y) {
    return image ? image->pixelAt(static_cast<int>(x), static_cast<int>(y)).value_or(Color::clear()) : Color::clear();
}

// A game screen with a button, a page over its middle and, above the page, a panel that takes
// touches (with a child sticking out of it), a badge that takes none, and a second page.
struct Screen {
    std::shared_ptr<Window> window = Window::create(Rect(0, 0, kScreen.width, kScreen.height));
    std::shared_ptr<View> button = Button::create(Rect(0, 0, 100, 20));
    std::shared_ptr<WebView> page = HeadlessWebView::create(Rect(0, 40, 100, 100));
    std::shared_ptr<View> panel = box(Rect(10, 50, 40, 40), kRed);
    std::shared_ptr<View> badge = box(Rect(60, 50, 30, 30), kGreen);
    std::shared_ptr<WebView> second = HeadlessWebView::create(Rect(0, 150, 100, 50));

    Screen() {
        window->setBackgroundColor(kBlue);
        window->addSubview(button);
        window->addSubview(page);
        panel->addSubview(box(Rect(20, 20, 100, 100), kRed));  // reaches past the panel
        window->addSubview(panel);
        badge->setUserInteractionEnabled(false);
        window->addSubview(badge);
        window->addSubview(second);
    }
};

TEST(StageSlices, EachSliceDrawsWhatLiesBetweenTwoPagesAndTakesTouchesOnlyThere) {
    Screen screen;
    const auto slices = StageSlices::cut({screen.window}, {screen.page.get(), screen.second.get()}, kScreen, 1);
    ASSERT_EQ(slices.size(), 3u);
    // Below the first page: the game over black; nothing drawn over the page there.
    EXPECT_EQ(at(slices[0].picture, 50, 10), kBlue);
    EXPECT_EQ(at(slices[0].picture, 20, 60), kBlue) << "the panel is above the page";
    // Above it: the panel, its child, the badge; clear elsewhere, the page showing through.
    EXPECT_EQ(at(slices[1].picture, 20, 60), kRed);
    EXPECT_EQ(at(slices[1].picture, 40, 80), kRed);
    EXPECT_EQ(at(slices[1].picture, 70, 60), kGreen);
    EXPECT_EQ(at(slices[1].picture, 50, 10).alpha, 0) << "the game's button is below the page";
    EXPECT_EQ(at(slices[1].picture, 5, 120).alpha, 0);
    EXPECT_EQ(at(slices[2].picture, 20, 60).alpha, 0) << "nothing above the second page";
    // The panel takes touches where hit testing reaches it and its child inside it; the badge
    // takes none, so touches there go to the page.
    EXPECT_EQ(slices[1].touchBoxes, (std::vector<Rect>{Rect(10, 50, 40, 40), Rect(30, 70, 20, 20)}));
    EXPECT_TRUE(slices[2].touchBoxes.empty());
    EXPECT_EQ(slices[0].touchBoxes.front(), Rect(0, 0, 100, 200)) << "the window below everything";
}

TEST(StageSlices, WithoutPagesOneSliceIsTheWholeScreen) {
    Screen screen;
    const auto slices = StageSlices::cut({screen.window}, {}, kScreen, 2);
    ASSERT_EQ(slices.size(), 1u);
    ASSERT_TRUE(slices[0].picture);
    EXPECT_EQ(slices[0].picture->pixelWidth(), 200);
    EXPECT_EQ(at(slices[0].picture, 40, 120), kRed) << "the panel at scale 2";
}

TEST(SceneFingerprint, ChangesWithEverythingDrawnAndOnlyThen) {
    Screen screen;
    auto label = Label::create(Rect(0, 0, 50, 20));
    screen.window->addSubview(label);
    auto button = std::static_pointer_cast<Button>(screen.button);
    button->setBackgroundImage(Image::fromPixels(1, 1, 1, {0xff000000}), Button::State::normal);
    button->setBackgroundImage(Image::fromPixels(1, 1, 1, {0xffffffff}), Button::State::highlighted);
    const auto digest = [&] { return SceneFingerprint::of({screen.window}, kScreen); };
    EXPECT_EQ(digest(), digest()) << "nothing changed";

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a text", [&] { label->setText("支付"); }},
        {"a text's colour", [&] { label->setTextColor(kRed); }},
        {"a colour", [&] { screen.badge->setBackgroundColor(kRed); }},
        {"a frame", [&] { screen.panel->setFrame(Rect(11, 50, 40, 40)); }},
        {"hidden", [&] { screen.badge->setHidden(true); }},
        {"alpha", [&] { screen.panel->setAlpha(0.5); }},
        {"a highlighted button", [&] { button->setHighlighted(true); }},
        {"the order of subviews", [&] { screen.window->bringSubviewToFront(screen.button.get()); }},
        {"a view added", [&] { screen.panel->addSubview(box(Rect(0, 0, 1, 1), kRed)); }},
        {"an animation's step", [&] {
             View::animate(1.0, [&] { screen.panel->setCenter({70, 70}); });  // drawn where it was, at first
             manualLoop().advance(0.5);
         }},
        {"the animation's next step", [&] { manualLoop().advance(0.25); }},
    };
    for (const auto& [what, change] : changes) {
        const uint64_t before = digest();
        change();
        EXPECT_NE(digest(), before) << what;
    }
    manualLoop().advance(1.0);  // the animation is over: it stays put
    const uint64_t settled = digest();
    manualLoop().advance(1.0);
    EXPECT_EQ(digest(), settled);
    EXPECT_NE(SceneFingerprint::of({screen.window}, {200, 100}), settled) << "the screen turned";
}

}  // namespace
