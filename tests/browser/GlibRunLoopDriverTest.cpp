// GLib's main context driving a ThreadRunLoop: tasks, timers and posts from other threads run
// while the context is iterated, and a wait for the engine holds the run loop's tasks back.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/webkit/GlibRunLoopDriver.h>

namespace {

using tirel::platform::GlibRunLoopDriver;
using tirel::platform::ThreadRunLoop;

// A new loop and driver for each test. The driver takes the loop in its initializer, so loop must
// stay declared first; being declared last, the driver is also destroyed first.
struct Driven : ::testing::Test {
    std::shared_ptr<ThreadRunLoop> loop = std::make_shared<ThreadRunLoop>();
    std::unique_ptr<GlibRunLoopDriver> driver = std::make_unique<GlibRunLoopDriver>(loop);
};

TEST_F(Driven, TasksTimersAndPostsFromOtherThreadsRunAlongsideGlibsSources) {
    std::vector<std::string> ran;
    loop->post([&] { ran.push_back("task"); });
    loop->after(0.05, [&] { ran.push_back("timer"); });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            static_cast<std::vector<std::string>*>(data)->push_back("glib");
            return G_SOURCE_REMOVE;
        },
        &ran, nullptr);
    // The second thread only posts. Joining it here means its task is queued before the wait
    // begins, and that ran is not touched from that thread.
    std::thread other([&] { loop->post([&] { ran.push_back("from another thread"); }); });
    other.join();
    ASSERT_TRUE(driver->runUntil([&] { return ran.size() == 4; }, 5));
    // Only the timer has a fixed place: it is due 50 ms in, after the three entries that are ready
    // at once. No order is asserted among those three.
    EXPECT_EQ(ran.back(), "timer");
    EXPECT_NE(std::find(ran.begin(), ran.end(), "glib"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "from another thread"), ran.end());
}

TEST_F(Driven, AWaitForTheEngineHoldsTasksBackButNotGlib) {
    bool task = false, glib = false;
    loop->post([&] { task = true; });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &glib, nullptr);
    // The wait ends on a flag that a GLib source sets, so its success shows that GLib's own
    // sources ran during it.
    EXPECT_TRUE(GlibRunLoopDriver::waitForEngine([&] { return glib; }, 5));
    EXPECT_FALSE(task) << "held back while the wait lasts";
    EXPECT_FALSE(GlibRunLoopDriver::waitForEngine([] { return false; }, 0.05)) << "a wait ends at its time-out";
    // A task held back is delayed, not dropped: the next runUntil still runs it.
    EXPECT_TRUE(driver->runUntil([&] { return task; }, 5));
}

TEST_F(Driven, RunUntilGivesUpAtItsTimeOutAndTheDriverLetsGo) {
    EXPECT_FALSE(driver->runUntil([] { return false; }, 0.05));
    // A negative time-out gives up as well, instead of waiting for ever.
    EXPECT_FALSE(driver->runUntil([] { return false; }, -1));
    driver.reset();
    bool ran = false;
    loop->post([&] { ran = true; });
    // Without the driver, GLib's context no longer runs the loop's tasks; the loop itself does.
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(loop->runUntil([&] { return ran; }, 1));
}

}  // namespace
