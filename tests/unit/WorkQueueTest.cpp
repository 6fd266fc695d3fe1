// The worker thread that keeps heavy work off the run loop: where jobs and completions run,
// their order, a job that throws, the job still running when the queue goes, and the priority
// the jobs run at.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/ThreadWorkQueue.h>

namespace {

using tirel::platform::ThreadRunLoop;
using tirel::platform::ThreadWorkQueue;

TEST(ThreadWorkQueue, JobsRunOffTheLoopAndCompletionsOnItInOrder) {
    ThreadRunLoop loop;
    ThreadWorkQueue queue(loop);
    const auto loopThread = std::this_thread::get_id();
    std::vector<std::string> done;  // run-loop thread only
    std::vector<bool> jobsOffLoop(3, false), completionsOnLoop(3, false);
    for (int i = 0; i < 3; ++i) {
        queue.dispatch([&, i] { jobsOffLoop[i] = std::this_thread::get_id() != loopThread; },
                       [&, i] {
                           completionsOnLoop[i] = std::this_thread::get_id() == loopThread;
                           done.push_back("job " + std::to_string(i));
                       });
    }
    // One that throws: its completion still comes, in its turn.
    queue.dispatch([] { throw std::runtime_error("out of luck"); }, [&] { done.push_back("thrower"); });

    ASSERT_TRUE(loop.runUntil([&] { return done.size() == 4; }, 10));
    EXPECT_EQ(done, (std::vector<std::string>{"job 0", "job 1", "job 2", "thrower"}));
    EXPECT_EQ(jobsOffLoop, std::vector<bool>(3, true));
    EXPECT_EQ(completionsOnLoop, std::vector<bool>(3, true));
}

TEST(ThreadWorkQueue, GoingAwayWaitsForTheRunningJobAndStillPostsItsCompletion) {
    ThreadRunLoop loop;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    bool completed = false;
    {
        ThreadWorkQueue queue(loop);
        queue.dispatch(
            [&] {
                started.set_value();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                finished = true;
            },
            [&] { completed = true; });
        started.get_future().wait();
    }
    EXPECT_TRUE(finished) << "the job was not cut off, nor left running past the queue";
    EXPECT_TRUE(loop.runUntil([&] { return completed; }, 10));
}

// The jobs are what the player waits for: they run at the priority of the thread that made the
// queue (the run loop's), not below it, where a busy machine would starve them.
TEST(ThreadWorkQueue, JobsRunAtThePriorityOfTheThreadThatMadeTheQueue) {
    const auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    int makers = 0, jobs = -100;
    std::thread maker([&] {
        // A lower priority may always be taken.
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 7), 0);
        makers = niceOfThisThread();
        ThreadRunLoop loop;
        ThreadWorkQueue queue(loop);
        std::promise<int> seen;
        queue.dispatch([&] { seen.set_value(niceOfThisThread()); }, nullptr);
        jobs = seen.get_future().get();
    });
    maker.join();
    EXPECT_EQ(makers, 7);
    EXPECT_EQ(jobs, makers);
}

}  // namespace
