// Buttons and activity indicators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/View.h>

namespace {

using namespace tirel::platform;

// One pixel is enough, as the tests tell images apart by comparing their pixels.
Image solid(uint32_t argb) { return *Image::fromPixels(1, 1, 1, {argb}); }

TEST(Button, TapRunsTheActionsInOrder) {
    auto button = Button::create(Rect(0, 0, 22, 22));
    std::vector<std::string> calls;
    button->addTarget([&] { calls.push_back("first"); });
    button->addTarget([&] { calls.push_back("second"); });
    button->sendActionsForTouchUpInside();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

// The first three cases change the button and the last two its superview, so the button has to
// look at the views above it as well as at its own state before it runs an action.
TEST(Button, NoTapReachesAButtonThatCannotBeTouched) {
    struct Case {
        const char* name;
        std::function<void(View& button, View& parent)> change;
    };
    const std::vector<Case> cases = {
        {"hidden", [](View& b, View&) { b.setHidden(true); }},
        {"interaction off", [](View& b, View&) { b.setUserInteractionEnabled(false); }},
        {"transparent", [](View& b, View&) { b.setAlpha(0); }},
        {"superview hidden", [](View&, View& p) { p.setHidden(true); }},
        {"superview interaction off", [](View&, View& p) { p.setUserInteractionEnabled(false); }},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that one change cannot hide the effect of the next.
        auto parent = View::create();
        auto button = Button::create();
        parent->addSubview(button);
        int taps = 0;
        button->addTarget([&] { ++taps; });
        c.change(*button, *parent);
        button->sendActionsForTouchUpInside();
        EXPECT_EQ(taps, 0) << c.name;
    }
}

TEST(Button, AnActionMayRemoveTheButtonItsSuperviewOwns) {
    auto parent = View::create();
    auto button = Button::create();
    Button* raw = button.get();
    // The button is moved in, which leaves the superview as its only owner; a copy kept here would
    // hide an early destruction. The raw pointer had to be taken before the move.
    parent->addSubview(std::move(button));
    int seenTag = 0;
    raw->setTag(5);
    // This drops the last outside reference in the middle of the tap. The second action must still
    // run, and it reads the tag through the same pointer.
    raw->addTarget([raw] { raw->removeFromSuperview(); });
    raw->addTarget([&] { seenTag = raw->tag(); });  // the sender lives until its actions have run
    raw->sendActionsForTouchUpInside();
    EXPECT_EQ(seenTag, 5);
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(Button, HighlightedImageWhenThereIsOneElseNormal) {
    auto button = Button::create();
    const Image normal = solid(0xffff0000), pressed = solid(0xff0000ff);
    EXPECT_FALSE(button->currentBackgroundImage());
    button->setBackgroundImage(normal, Button::State::normal);
    // There is no image for the highlighted state yet, so the normal one must stand in for it.
    button->setHighlighted(true);
    EXPECT_EQ(button->currentBackgroundImage()->pixels(), normal.pixels());
    // The button is still highlighted, so the new image counts at once, without another change of
    // state.
    button->setBackgroundImage(pressed, Button::State::highlighted);
    EXPECT_EQ(button->currentBackgroundImage()->pixels(), pressed.pixels());
    button->setHighlighted(false);
    EXPECT_EQ(button->currentBackgroundImage()->pixels(), normal.pixels());
}

// A new indicator is stopped and therefore hidden, and its style alone decides its size: 37 a side
// for whiteLarge, 20 for the other two.
TEST(ActivityIndicator, HiddenWhileStoppedUnlessToldOtherwise) {
    struct Case {
        ActivityIndicatorView::Style style;
        double side;
    };
    for (const Case& c : std::vector<Case>{{ActivityIndicatorView::Style::whiteLarge, 37},
                                           {ActivityIndicatorView::Style::white, 20},
                                           {ActivityIndicatorView::Style::gray, 20}}) {
        auto spinner = ActivityIndicatorView::create(c.style);
        EXPECT_EQ(spinner->bounds().size, (Size{c.side, c.side}));
        EXPECT_TRUE(spinner->isHidden());
        EXPECT_FALSE(spinner->isAnimating());
    }

    auto spinner = ActivityIndicatorView::create();
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());

    // The setting acts at once on an indicator that is already stopped, not just at the next stop.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden()) << "a stopped spinner that does not hide shows";
    // Here the caller hides the indicator, not the stop. Starting must respect that, so the
    // indicator has to remember which of the two hid it.
    spinner->setHidden(true);
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isHidden()) << "it only unhides what it hid itself";
}

}  // namespace
