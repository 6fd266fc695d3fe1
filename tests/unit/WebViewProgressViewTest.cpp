// The load-progress bar on the virtual clock: jumps, the 0.27 s fill animation, the delayed
// fade-out at full progress and the fade back in.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <tirel/platform/uikit/WebViewProgressView.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::Rect;
using tirel::platform::WebViewProgressView;
using tirel::testing::manualLoop;

constexpr double kWidth = 320;

class ProgressBar : public ::testing::Test {
protected:
    // What the screen shows now.
    double fillWidth() const { return bar->progressBarView()->presentation().frame().width(); }
    double opacity() const { return bar->presentation().alpha; }
    void advance(double seconds) { manualLoop().advance(seconds); }

    std::shared_ptr<WebViewProgressView> bar = WebViewProgressView::create(Rect(0, 20, kWidth, 2));
};

TEST_F(ProgressBar, WithoutAnimationTheFillJumpsAndTheBarIsOpaque) {
    struct Case {
        float value;
        double width;
    };
    const std::vector<Case> cases = {
        {0.5f, 160}, {0.001f, 0.32}, {1.0f, kWidth}, {1.7f, kWidth}, {0.0f, 0}, {-0.3f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        bar->setProgress(1, true);  // mid-way through a fill animation and before the fade
        advance(0.05);
        bar->setProgress(c.value, false);
        EXPECT_EQ(bar->progress(), c.value);
        EXPECT_NEAR(fillWidth(), c.width, 1e-4);
        EXPECT_EQ(opacity(), 1);
        advance(1);  // no fade-out follows
        EXPECT_NEAR(fillWidth(), c.width, 1e-4);
        EXPECT_EQ(opacity(), 1);
    }
}

TEST_F(ProgressBar, AnimatedValueAboveZeroMovesTheFillOverTheBarDuration) {
    bar->setProgress(0.5f, true);
    EXPECT_EQ(bar->progress(), 0.5f);
    EXPECT_EQ(fillWidth(), 0);
    advance(WebViewProgressView::kBarAnimationDuration / 2);
    EXPECT_GT(fillWidth(), 0);
    EXPECT_LT(fillWidth(), 160);
    advance(WebViewProgressView::kBarAnimationDuration / 2);
    EXPECT_NEAR(fillWidth(), 160, 1e-6);
    EXPECT_EQ(opacity(), 1);

    bar->setProgress(0.0f, true);  // not above 0: no growth to show, it jumps
    EXPECT_EQ(fillWidth(), 0);
}

TEST_F(ProgressBar, FullProgressFadesOutAfterTheDelayAndEmptiesTheFill) {
    bar->setProgress(0.3f, false);
    bar->setProgress(1.0f, true);

    advance(0.09);  // still within the delay
    EXPECT_EQ(opacity(), 1);
    EXPECT_GT(fillWidth(), 96);
    EXPECT_LT(fillWidth(), kWidth);

    advance(0.01 + WebViewProgressView::kFadeAnimationDuration / 2);  // half-way through the fade
    EXPECT_GT(opacity(), 0.2);
    EXPECT_LT(opacity(), 0.8);

    advance(WebViewProgressView::kFadeAnimationDuration / 2 - 0.01);  // just before the end
    EXPECT_GT(opacity(), 0);
    EXPECT_NEAR(fillWidth(), kWidth, 1e-6);

    advance(0.02);
    EXPECT_EQ(opacity(), 0);
    EXPECT_EQ(fillWidth(), 0);
    EXPECT_EQ(bar->progress(), 1.0f);
}

TEST_F(ProgressBar, ValueBelowOneBringsAFadedBarBackOverTheFadeDuration) {
    bar->setProgress(1.0f, true);
    advance(1);
    ASSERT_EQ(opacity(), 0);

    bar->setProgress(0.2f, true);
    EXPECT_EQ(opacity(), 0);
    advance(WebViewProgressView::kFadeAnimationDuration / 2);
    EXPECT_GT(opacity(), 0);
    EXPECT_LT(opacity(), 1);
    // Values coming quickly, as from the progress timer, do not restart the fade-in.
    bar->setProgress(0.21f, true);
    bar->setProgress(0.22f, true);
    advance(WebViewProgressView::kFadeAnimationDuration / 2 + 0.005);
    EXPECT_EQ(opacity(), 1);
    advance(WebViewProgressView::kBarAnimationDuration);
    EXPECT_NEAR(fillWidth(), 0.22 * kWidth, 1e-4);
}

TEST_F(ProgressBar, NewLoadDuringTheFadeKeepsTheBarAndItsFill) {
    struct Case {
        const char* name;
        double after;  // seconds after the bar reached 1
    };
    const std::vector<Case> cases = {{"during the delay", 0.05}, {"during the fade", 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar = WebViewProgressView::create(Rect(0, 20, kWidth, 2));
        bar->setProgress(1.0f, true);
        advance(c.after);
        bar->setProgress(0.001f, false);  // the next load starts
        bar->setProgress(0.1f, true);     // and creeps on
        advance(1);
        EXPECT_EQ(opacity(), 1);
        EXPECT_NEAR(fillWidth(), 0.1 * kWidth, 1e-4);
    }
}

TEST_F(ProgressBar, FillFollowsTheBarsWidth) {
    bar->setProgress(0.5f, false);
    bar->setFrame(Rect(0, 20, 480, 2));
    EXPECT_EQ(bar->progressBarView()->frame(), Rect(0, 0, 240, 2));
}

}  // namespace
