// The stall monitor on the run loop: the loop's tasks, and the calls into the system that the
// platform makes on its thread (a web view's delegate, an alert's delegate), inside a task or
// outside any, timed on a clock the test moves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::AlertView;
using tirel::platform::AlertViewDelegate;
using tirel::platform::Error;
using tirel::platform::HeadlessWebView;
using tirel::platform::StallMonitor;
using tirel::platform::UrlRequest;
using tirel::platform::WebView;
using tirel::platform::WebViewDelegate;
using tirel::testing::manualLoop;

// The monitor's clock: stands still unless work moves it, as a call that takes a while would.
struct Clock {
    double seconds = 50;
    void spend(double milliseconds) { seconds += milliseconds / 1000; }
};

// A delegate each of whose methods takes the time set for it.
class SlowDelegate : public WebViewDelegate, public AlertViewDelegate {
public:
    explicit SlowDelegate(Clock& clock) : clock_(clock) {}
    bool shouldStartLoadWithRequest(WebView&, const UrlRequest&, int) override {
        clock_.spend(askMs);
        return true;
    }
    void webViewDidStartLoad(WebView&) override { clock_.spend(startMs); }
    void webViewDidFinishLoad(WebView&) override { clock_.spend(finishMs); }
    void didFailLoadWithError(WebView&, const Error&) override { clock_.spend(failMs); }
    void clickedButtonAtIndex(AlertView&, long) override { clock_.spend(tapMs); }

    double askMs = 0, startMs = 0, finishMs = 0, failMs = 0, tapMs = 0;

private:
    Clock& clock_;
};

// A task of the host's that acts as the page, by name.
struct PageTap {
    std::shared_ptr<WebView> page;
    Clock* clock;
    void operator()() const {
        clock->spend(1);
        page->navigate("tirel-test:next");  // refused by the view later: no transfer
    }
};

class StallMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        manualLoop().setStallMonitor(std::make_shared<StallMonitor>(
            0.004, [this](const StallMonitor::Stall& stall) { stalls.push_back(stall); },
            [this] { return clock.seconds; }));
        page->setDelegate(delegate);
    }
    void TearDown() override { manualLoop().setStallMonitor(nullptr); }

    // The one stall reported under a name that ends with `suffix`; fails when there is not one.
    const StallMonitor::Stall* stallNamed(const std::string& suffix) const {
        const StallMonitor::Stall* found = nullptr;
        for (const auto& stall : stalls) {
            if (stall.task.size() < suffix.size() || stall.task.compare(stall.task.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            EXPECT_EQ(found, nullptr) << "reported twice: " << suffix;
            found = &stall;
        }
        EXPECT_NE(found, nullptr) << "not reported: " << suffix;
        return found;
    }

    Clock clock;
    std::vector<StallMonitor::Stall> stalls;
    std::shared_ptr<SlowDelegate> delegate = std::make_shared<SlowDelegate>(clock);
    std::shared_ptr<HeadlessWebView> page = HeadlessWebView::create({});
};

TEST_F(StallMonitorTest, ADelegateAskedInsideAHostTaskIsReportedAndMarksTheTask) {
    delegate->askMs = 6;
    manualLoop().post(PageTap{page, &clock});
    manualLoop().runUntilIdle();

    const std::string ask = "SlowDelegate::shouldStartLoadWithRequest";
    const auto* call = stallNamed(ask);
    const auto* task = stallNamed("PageTap");
    ASSERT_TRUE(call && task);
    EXPECT_TRUE(call->call);
    EXPECT_NEAR(call->seconds, 0.006, 1e-9);
    EXPECT_NE(call->within.find("PageTap"), std::string::npos) << call->within;
    // The host's task took its own millisecond besides, and is told apart as one that called in.
    EXPECT_FALSE(task->call);
    EXPECT_NEAR(task->seconds, 0.007, 1e-9);
    EXPECT_EQ(task->within, "");
    ASSERT_EQ(task->entered.size(), 1u);
    EXPECT_NE(task->entered[0].find(ask), std::string::npos) << task->entered[0];
    // The load's start ran in a task of its own, under the threshold: not reported.
    EXPECT_EQ(stalls.size(), 2u);
}

TEST_F(StallMonitorTest, EachDelegateCallIsTimedOutsideTasksAndInTheViewsOwnTasks) {
    struct Case {
        const char* call;
        double SlowDelegate::*ms;
        void (*act)(HeadlessWebView&);
    };
    const Case cases[] = {
        // Asked at once by the host's call, outside any task.
        {"shouldStartLoadWithRequest", &SlowDelegate::askMs,
         [](HeadlessWebView& page) {
             UrlRequest request;
             request.url = "about:blank";
             page.loadRequest(request);
         }},
        // Told in the view's own tasks.
        {"webViewDidStartLoad", &SlowDelegate::startMs,
         [](HeadlessWebView& page) { page.loadHTMLString("<p>a</p>", ""); }},
        {"webViewDidFinishLoad", &SlowDelegate::finishMs,
         [](HeadlessWebView& page) { page.loadHTMLString("<p>a</p>", ""); }},
        {"didFailLoadWithError", &SlowDelegate::failMs,
         [](HeadlessWebView& page) {
             page.loadHTMLString("<p>a</p>", "");
             page.stopLoading();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        stalls.clear();
        for (auto* ms : {&delegate->askMs, &delegate->startMs, &delegate->finishMs, &delegate->failMs}) *ms = 0;
        (*delegate).*c.ms = 5;
        c.act(*page);
        manualLoop().runUntilIdle();
        const auto* stall = stallNamed(std::string("SlowDelegate::") + c.call);
        ASSERT_TRUE(stall);
        EXPECT_TRUE(stall->call);
        EXPECT_NEAR(stall->seconds, 0.005, 1e-9);
        if (c.ms == &SlowDelegate::askMs) {
            EXPECT_EQ(stall->within, "");
        } else {
            EXPECT_NE(stall->within.find("HeadlessWebView"), std::string::npos) << stall->within;
            // The view's task is reported too, naming the call that made it slow.
            ASSERT_EQ(stalls.size(), 2u);
            EXPECT_EQ(stalls[1].entered, std::vector<std::string>{stall->task});
        }
    }
}

TEST_F(StallMonitorTest, AnAlertTapIsTimedAndNothingIsTimedOnceTheMonitorIsGone) {
    delegate->tapMs = 5;
    auto alert = AlertView::create("t", "m", std::weak_ptr<AlertViewDelegate>(delegate), "cancel", {"ok"});
    alert->show();
    ASSERT_TRUE(alert->tap(1));
    const auto* stall = stallNamed("SlowDelegate::clickedButtonAtIndex");
    ASSERT_TRUE(stall);
    EXPECT_TRUE(stall->call);

    stalls.clear();
    manualLoop().setStallMonitor(nullptr);
    alert->show();
    ASSERT_TRUE(alert->tap(1));
    delegate->askMs = 5;
    manualLoop().post(PageTap{page, &clock});
    manualLoop().runUntilIdle();
    EXPECT_TRUE(stalls.empty());
}

}  // namespace
