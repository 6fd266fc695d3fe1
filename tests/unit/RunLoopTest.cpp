// The run loops: the virtual-clock loop of the tests and the real-clock loop of a host.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>

using tirel::platform::ManualRunLoop;
using tirel::platform::RunLoop;
using tirel::platform::ThreadRunLoop;
using tirel::platform::Timer;

namespace {

constexpr double kStart = 1000.0;

// What ran, and the loop's clock when it did.
struct Trace {
    std::vector<std::pair<std::string, double>> entries;
    RunLoop::Task note(RunLoop& loop, std::string name) {
        return [this, &loop, name] { entries.emplace_back(name, loop.now()); };
    }
};

double realNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// ManualRunLoop

TEST(ManualRunLoop, AdvanceRunsEverythingDueInDueOrderWithTheClockAtEachDueTime) {
    ManualRunLoop loop(kStart);
    Trace trace;
    loop.after(3, trace.note(loop, "after 3"));
    loop.after(1, [&] {
        trace.entries.emplace_back("after 1", loop.now());
        loop.post(trace.note(loop, "posted by after 1"));
        loop.after(0.5, trace.note(loop, "after 1 + 0.5"));
        loop.after(10, trace.note(loop, "too late"));
    });
    loop.after(1, trace.note(loop, "after 1, second"));
    loop.post(trace.note(loop, "posted"));
    Timer ticks = loop.every(2, trace.note(loop, "every 2"));

    loop.advance(4);

    const std::vector<std::pair<std::string, double>> expected = {
        {"posted", kStart},
        {"after 1", kStart + 1},
        {"after 1, second", kStart + 1},
        {"posted by after 1", kStart + 1},
        {"after 1 + 0.5", kStart + 1.5},
        {"every 2", kStart + 2},
        {"after 3", kStart + 3},
        {"every 2", kStart + 4},  // a task due exactly at the end of the advance runs
    };
    EXPECT_EQ(trace.entries, expected);
    EXPECT_EQ(loop.now(), kStart + 4);
    EXPECT_TRUE(ticks.isValid());
    EXPECT_FALSE(loop.idle());  // the repeating timer and "too late"
}

TEST(ManualRunLoop, RunUntilIdleRunsOnlyWhatIsDueNow) {
    ManualRunLoop loop(kStart);
    Trace trace;
    loop.post([&] {
        trace.entries.emplace_back("posted", loop.now());
        loop.post(trace.note(loop, "posted by posted"));
        loop.after(0, trace.note(loop, "after 0"));
    });
    loop.after(0.001, trace.note(loop, "after 0.001"));

    loop.runUntilIdle();

    const std::vector<std::pair<std::string, double>> expected = {
        {"posted", kStart}, {"posted by posted", kStart}, {"after 0", kStart}};
    EXPECT_EQ(trace.entries, expected);
    EXPECT_EQ(loop.now(), kStart);
    EXPECT_FALSE(loop.idle());
}

TEST(ManualRunLoop, RepeatingTimerStopsWhenItInvalidatesItself) {
    ManualRunLoop loop(kStart);
    std::vector<double> ticks;
    Timer timer;
    timer = loop.every(0.5, [&] {
        ticks.push_back(loop.now());
        if (ticks.size() == 3) timer.invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(ticks, (std::vector<double>{kStart + 0.5, kStart + 1.0, kStart + 1.5}));
    EXPECT_FALSE(timer.isValid());
    EXPECT_TRUE(loop.idle());
}

TEST(ManualRunLoop, OneShotTimerIsInvalidOnceItFiresAndNeverFiresOnceInvalidated) {
    ManualRunLoop loop(kStart);
    bool validInside = true;
    int fired = 0;
    Timer once;
    once = loop.after(1, [&] {
        ++fired;
        validInside = once.isValid();
    });
    Timer cancelled = loop.after(1, [&] { ADD_FAILURE() << "an invalidated timer ran"; });
    Timer repeating = loop.every(1, [&] { ADD_FAILURE() << "an invalidated repeating timer ran"; });
    EXPECT_TRUE(once.isValid());
    cancelled.invalidate();
    repeating.invalidate();

    loop.advance(5);

    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(validInside);
    EXPECT_FALSE(once.isValid());
    EXPECT_FALSE(cancelled.isValid());
    EXPECT_TRUE(loop.idle());
    EXPECT_FALSE(Timer().isValid());
    Timer().invalidate();  // a handle to nothing may be invalidated
}

TEST(ManualRunLoop, OddIntervalsAndDelaysHaveDefinedOutcomes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double interval : {0.0, -1.0, nan, 1e-30}) {
        SCOPED_TRACE(interval);
        ManualRunLoop loop(kStart);
        int ticks = 0;
        loop.every(interval, [&] { ++ticks; });
        loop.advance(RunLoop::kShortestInterval * 10.5);
        EXPECT_EQ(ticks, 10);
    }
    for (double delay : {-5.0, nan}) {
        SCOPED_TRACE(delay);
        ManualRunLoop loop(kStart);
        int ran = 0;
        loop.after(delay, [&] { ++ran; });
        loop.runUntilIdle();
        EXPECT_EQ(ran, 1);
    }
    // Moving the clock by nothing, backwards or without end leaves it where it is.
    ManualRunLoop loop(kStart);
    int ticks = 0;
    loop.every(1, [&] { ++ticks; });
    loop.after(inf, [&] { ADD_FAILURE() << "an endless delay ran"; });
    for (double step : {-3.0, nan, inf}) loop.advance(step);
    EXPECT_EQ(loop.now(), kStart);
    EXPECT_EQ(ticks, 0);
    loop.advance(2);
    EXPECT_EQ(ticks, 2);
}

TEST(ManualRunLoop, WaitForRunsTasksPostedFromOtherThreads) {
    ManualRunLoop loop(kStart);
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) loop.post([&, i] { seen.push_back(i); });
    });
    EXPECT_TRUE(loop.waitFor([&] { return seen.size() == 50; }));
    worker.join();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(loop.now(), kStart);

    // A timer in the future does not count: the virtual clock stands still while waiting.
    bool fired = false;
    loop.after(1, [&] { fired = true; });
    EXPECT_FALSE(loop.waitFor([&] { return fired; }, 0.05));
}

// ---------------------------------------------------------------------------------------------
// ThreadRunLoop

TEST(ThreadRunLoop, RunsTasksPostedFromOtherThreadsOnItsOwnThreadInOrder) {
    ThreadRunLoop loop;
    constexpr int kThreads = 4;
    constexpr int kTasks = 200;
    std::map<int, std::vector<int>> seen;  // touched on the loop's thread only
    std::atomic<int> wakes{0};
    loop.setWakeHandler([&] { ++wakes; });
    bool offThread = false;
    const auto loopThread = std::this_thread::get_id();

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i) {
                loop.post([&, t, i] {
                    if (std::this_thread::get_id() != loopThread) offThread = true;
                    seen[t].push_back(i);
                });
            }
        });
    }
    size_t total = 0;
    EXPECT_TRUE(loop.runUntil(
        [&] {
            total = 0;
            for (const auto& [thread, tasks] : seen) total += tasks.size();
            return total == kThreads * kTasks;
        },
        10));
    for (auto& poster : posters) poster.join();

    EXPECT_FALSE(offThread);
    EXPECT_EQ(wakes.load(), kThreads * kTasks);
    for (const auto& [thread, tasks] : seen) {
        SCOPED_TRACE(thread);
        ASSERT_EQ(tasks.size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i) EXPECT_EQ(tasks[i], i);
    }
}

TEST(ThreadRunLoop, PostsAndTimersKeepTheirOrderAndRunDueEndsWithWhatWasDue) {
    ThreadRunLoop loop;
    std::vector<std::string> ran;
    loop.after(0, [&] { ran.push_back("timer before"); });
    loop.post([&] { ran.push_back("post 1"); });
    loop.post([&] { ran.push_back("post 2"); });
    loop.after(0, [&] { ran.push_back("timer after"); });
    std::function<void()> again = [&] {
        ran.push_back("reposting");
        loop.post(again);
    };
    loop.post(again);
    EXPECT_EQ(loop.runDue(), 5);
    EXPECT_EQ(ran, (std::vector<std::string>{"timer before", "post 1", "post 2", "timer after", "reposting"}));
    // The task posted itself again: that one is due at the next call, which runs just it.
    EXPECT_EQ(loop.runDue(), 1);
    EXPECT_EQ(loop.runDue(), 1);
}

TEST(ThreadRunLoop, AStreamOfPostsDoesNotHoldBackADueTimer) {
    ThreadRunLoop loop;
    bool fired = false;
    int posts = 0;
    loop.after(0.002, [&] { fired = true; });
    std::function<void()> again = [&] {
        ++posts;
        if (!fired) loop.post(again);
    };
    loop.post(again);
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 10)) << posts << " posts ran first";
}

TEST(ThreadRunLoop, ATaskLetsGoOfItsCapturesBeforeTheNextOne) {
    // A captured object whose destructor posts (a callback's last owner, say) must find the
    // loop unlocked.
    ThreadRunLoop loop;
    struct PostsWhenDestroyed {
        PostsWhenDestroyed(ThreadRunLoop& loop, bool& ran) : loop(loop), ran(ran) {}
        PostsWhenDestroyed(const PostsWhenDestroyed&) = delete;
        PostsWhenDestroyed& operator=(const PostsWhenDestroyed&) = delete;
        ThreadRunLoop& loop;
        bool& ran;
        ~PostsWhenDestroyed() {
            loop.post([&ran = ran] { ran = true; });
        }
    };
    bool fromPosted = false;
    bool fromTimer = false;
    loop.post([holder = std::make_shared<PostsWhenDestroyed>(loop, fromPosted)] {});
    loop.after(0, [holder = std::make_shared<PostsWhenDestroyed>(loop, fromTimer)] {});
    loop.runDue();
    EXPECT_TRUE(loop.runUntil([&] { return fromPosted && fromTimer; }, 10));
}

struct NamedStep {
    int* ran;
    void operator()() const { ++*ran; }
};

TEST(ThreadRunLoop, AStallMonitorReportsTasksAtItsThresholdByName) {
    using tirel::platform::StallMonitor;
    ThreadRunLoop loop;
    int ran = 0;
    std::vector<StallMonitor::Stall> stalls;
    const auto record = [&](const StallMonitor::Stall& stall) { stalls.push_back(stall); };

    // Threshold 0: every task is reported, named after what was posted.
    loop.setStallMonitor(std::make_shared<StallMonitor>(0, record));
    const double before = loop.now();
    loop.post(NamedStep{&ran});
    loop.after(0, [&] { ++ran; });
    EXPECT_EQ(loop.runDue(), 2);
    ASSERT_EQ(stalls.size(), 2u);
    EXPECT_NE(stalls[0].task.find("NamedStep"), std::string::npos) << stalls[0].task;
    EXPECT_NE(stalls[1].task.find("AStallMonitorReportsTasksAtItsThresholdByName"), std::string::npos)
        << stalls[1].task;
    for (const auto& stall : stalls) {
        EXPECT_GE(stall.seconds, 0);
        EXPECT_GE(stall.startedAt, before);
        EXPECT_LE(stall.startedAt + stall.seconds, loop.now());
    }

    // Tasks under the threshold, or with the monitor taken away, are not reported.
    stalls.clear();
    loop.setStallMonitor(std::make_shared<StallMonitor>(3600, record));
    loop.post(NamedStep{&ran});
    loop.setStallMonitor(nullptr);
    loop.post(NamedStep{&ran});
    EXPECT_EQ(loop.runDue(), 2);
    EXPECT_TRUE(stalls.empty());
    EXPECT_EQ(ran, 4);

    for (double odd : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(StallMonitor(odd, record).threshold(), 0) << odd;
    EXPECT_EQ(StallMonitor::describe(RunLoop::Task()), "");
}

// A task's time on the CPU is the loop thread's own: a task that sleeps spends next to none of
// its time there, one that computes spends it all there.
TEST(ThreadRunLoop, AStallsCpuTimeIsTheLoopThreadsOwn) {
    using tirel::platform::StallMonitor;
    ThreadRunLoop loop;
    std::vector<StallMonitor::Stall> stalls;
    loop.setStallMonitor(std::make_shared<StallMonitor>(0, [&](const StallMonitor::Stall& stall) { stalls.push_back(stall); }));
    loop.post([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    loop.post([] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        for (volatile unsigned spin = 0; std::chrono::steady_clock::now() < until;) spin = spin + 1;
    });
    EXPECT_EQ(loop.runDue(), 2);
    loop.setStallMonitor(nullptr);
    ASSERT_EQ(stalls.size(), 2u);
    EXPECT_GE(stalls[0].seconds, 0.030);
    EXPECT_LT(stalls[0].cpuSeconds, 0.015);
    EXPECT_GT(stalls[1].cpuSeconds, 0);
    EXPECT_LE(stalls[1].cpuSeconds, stalls[1].seconds + 0.001);
}

TEST(ThreadRunLoop, RunUntilGivesUpAfterItsTimeOut) {
    ThreadRunLoop loop;
    const double start = realNow();
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0.05));
    const double waited = realNow() - start;
    EXPECT_GE(waited, 0.05 - 1e-3);
    EXPECT_LT(waited, 2.0);

    // No time at all: the predicate is still asked once, and nothing waits.
    for (double timeout : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(timeout);
        const double before = realNow();
        EXPECT_FALSE(loop.runUntil([] { return false; }, timeout));
        EXPECT_TRUE(loop.runUntil([] { return true; }, timeout));
        EXPECT_LT(realNow() - before, 1.0);
    }
}

TEST(ThreadRunLoop, AfterFiresWithinItsDelayPlusASmallSlack) {
    ThreadRunLoop loop;
    constexpr double kDelay = 0.05;
    constexpr double kSlack = 0.5;  // generous for a loaded machine or a sanitised build
    const double start = loop.now();
    double firedAt = 0;
    loop.after(kDelay, [&] { firedAt = loop.now(); });
    Timer cancelled = loop.after(kDelay / 2, [&] { ADD_FAILURE() << "an invalidated timer ran"; });
    cancelled.invalidate();

    ASSERT_TRUE(loop.runUntil([&] { return firedAt > 0; }, 10));
    EXPECT_GE(firedAt - start, kDelay);
    EXPECT_LT(firedAt - start, kDelay + kSlack);
}

TEST(ThreadRunLoop, RepeatingTimerSkipsTheTicksItMissed) {
    ThreadRunLoop loop;
    int ticks = 0;
    Timer timer = loop.every(0.001, [&] { ++ticks; });
    // Real time has to pass with the loop not running, as when a host's own loop was busy:
    // about 50 ticks fall due meanwhile.
    ThreadRunLoop elsewhere;
    elsewhere.runUntil([] { return false; }, 0.05);

    EXPECT_EQ(loop.runDue(), 1);
    EXPECT_EQ(ticks, 1);
    ASSERT_TRUE(loop.secondsUntilNextDue().has_value());
    EXPECT_LE(*loop.secondsUntilNextDue(), 0.001);
    timer.invalidate();
    EXPECT_FALSE(loop.secondsUntilNextDue().has_value());
    EXPECT_EQ(loop.runDue(), 0);
}

TEST(ThreadRunLoop, StopFromAnotherThreadEndsRun) {
    ThreadRunLoop loop;
    std::promise<void> running;
    loop.post([&] { running.set_value(); });
    std::thread stopper([&] {
        running.get_future().wait();  // the loop has run a task, so run() is under way
        loop.stop();
    });
    loop.run();  // waits for tasks until the stop arrives
    stopper.join();
}

TEST(ThreadRunLoop, AStopSentBeforeTheLoopRunsIsNotLost) {
    ThreadRunLoop loop;
    loop.stop();
    loop.run();  // returns at once instead of running for ever

    // The stop was used up: the loop runs again, until a task stops it from inside.
    std::vector<int> ran;
    loop.post([&] { ran.push_back(1); });
    loop.post([&] {
        ran.push_back(2);
        loop.stop();
    });
    loop.post([&] { ran.push_back(3); });
    loop.run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // runUntil ends on a stop as well, and reports that its predicate did not hold.
    loop.post([&] { loop.stop(); });
    EXPECT_FALSE(loop.runUntil([&] { return ran.size() == 10; }, 10));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
