// Alerts: button indices, the application's list of alerts on screen, and taps.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::AlertView;
using tirel::platform::AlertViewDelegate;

tirel::platform::Application& application() { return tirel::testing::currentPlatform().application(); }

// Notes the alert's visibility during the call itself, so that a test can tell whether the
// delegate hears of a tap before or after the alert leaves the screen.
class TapRecorder : public AlertViewDelegate {
public:
    struct Tap {
        // Kept for comparing addresses; it does not keep the alert alive.
        const AlertView* alert;
        long index;
        bool visibleWhileTold;
    };
    void clickedButtonAtIndex(AlertView& alert, long index) override {
        taps.push_back({&alert, index, alert.isVisible()});
    }
    std::vector<Tap> taps;
};

TEST(AlertView, CancelButtonComesFirstWhenThereIsOne) {
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::vector<std::string> titles;
        // -1 stands for an alert without a cancel button.
        long cancelIndex;
    };
    // What counts is whether a cancel title is given, not whether it has text: "" makes one button
    // with an empty title at index 0, while nullopt makes none, and the other buttons then start
    // at 0.
    const std::vector<Case> cases = {
        {"取消", {"确定"}, {"取消", "确定"}, 0},
        {std::nullopt, {"确定", "稍后"}, {"确定", "稍后"}, -1},
        {"", {}, {""}, 0},
        {std::nullopt, {}, {}, -1},
    };
    for (const auto& c : cases) {
        auto alert = AlertView::create("title", "message", {}, c.cancel, c.others);
        EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
        // Fatal on a mismatch, because the loop below indexes c.titles by the alert's own button
        // count.
        ASSERT_EQ(alert->numberOfButtons(), static_cast<long>(c.titles.size()));
        for (long i = 0; i < alert->numberOfButtons(); ++i) EXPECT_EQ(alert->buttonTitleAtIndex(i), c.titles[i]);
        // Just outside either end there is no title; for the alert without buttons these two
        // indices are -1 and 0.
        EXPECT_FALSE(alert->buttonTitleAtIndex(-1));
        EXPECT_FALSE(alert->buttonTitleAtIndex(alert->numberOfButtons()));
    }
}

TEST(AlertView, TapTellsTheDelegateThenDismisses) {
    // Both alerts share this recorder, so the alert pointer in each tap shows which of them was
    // meant.
    auto delegate = std::make_shared<TapRecorder>();
    auto first = AlertView::create("需要下载钱包", "message", delegate, "取消", {"确定"});
    auto second = AlertView::create("other", std::nullopt, delegate, "OK");
    first->show();
    second->show();
    first->show();  // already on screen: listed once
    ASSERT_EQ(application().alerts(), (std::vector<std::shared_ptr<AlertView>>{first, second}));

    // Index 1 is "确定", since the cancel button takes 0.
    EXPECT_TRUE(first->tap(1));
    ASSERT_EQ(delegate->taps.size(), 1u);
    EXPECT_EQ(delegate->taps[0].alert, first.get());
    EXPECT_EQ(delegate->taps[0].index, 1);
    // The alert is still on screen while its delegate is told, and off it by the time tap()
    // returns.
    EXPECT_TRUE(delegate->taps[0].visibleWhileTold);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(application().alerts(), (std::vector<std::shared_ptr<AlertView>>{second}));

    EXPECT_FALSE(first->tap(0));  // gone from the screen: cannot be tapped again
    EXPECT_EQ(delegate->taps.size(), 1u);
}

TEST(AlertView, TapsThatNameNoButtonOrMissTheScreenDoNothing) {
    // The alert has two buttons, 0 and 1, so 2 is the first index past the end.
    auto delegate = std::make_shared<TapRecorder>();
    auto alert = AlertView::create("t", "m", delegate, "取消", {"确定"});
    EXPECT_FALSE(alert->tap(0));  // not shown yet
    alert->show();
    EXPECT_FALSE(alert->tap(-1));
    EXPECT_FALSE(alert->tap(2));
    EXPECT_TRUE(delegate->taps.empty());
    EXPECT_TRUE(alert->isVisible());
}

TEST(AlertView, ShownAlertLivesOnWithoutItsCreatorOrDelegate) {
    // Watches the alert without owning it, so that expired() shows whether anything else still
    // does.
    std::weak_ptr<AlertView> watched;
    {
        auto delegate = std::make_shared<TapRecorder>();
        auto alert = AlertView::create("t", "m", delegate, "取消");
        alert->show();
        watched = alert;
    }
    ASSERT_FALSE(watched.expired());  // the application holds it
    // The alert does not own its delegate: the recorder went with the inner scope, and the alert
    // now reports none.
    EXPECT_FALSE(watched.lock()->delegate());
    // The tap succeeds with no delegate to tell. Dismissal takes the alert off the application's
    // list, which held the last reference, so the alert is destroyed.
    EXPECT_TRUE(application().alerts().front()->tap(0));
    EXPECT_TRUE(watched.expired());
}

}  // namespace
