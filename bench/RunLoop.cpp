// The run loop's posting path, against the bare mutex + condition variable + deque a host would
// otherwise write: 1,000 tasks posted and then run on the same thread, and 1,000 tasks posted
// from another thread (as the HTTP worker and the work queue post) while the loop's thread
// waits for them and runs them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <tirel/platform/foundation/ThreadRunLoop.h>

namespace {

constexpr int kPosts = 1000;

void RunLoopPosts(benchmark::State& state) {
    tirel::platform::ThreadRunLoop loop;
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) loop.post([&ran] { ++ran; });
        loop.runDue();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(RunLoopPosts);

// What a bare queue does for the same work: lock, push, signal; then take each task and run it
// unlocked.
class BareQueue {
public:
    // The consumer's side: takes tasks as they come, waiting while there are none, until stop().
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stopped_ || !tasks_.empty(); });
            if (stopped_) return;
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_one();
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        changed_.notify_one();
    }
    void runDue() {
        std::unique_lock lock(mutex_);
        while (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
};

void RunLoopPosts_Bare(benchmark::State& state) {
    BareQueue queue;
    int ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) queue.post([&ran] { ++ran; });
        queue.runDue();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kPosts);
}
BENCHMARK(RunLoopPosts_Bare);

// Posts from this thread to a loop that runs on a thread of its own, waiting for tasks between
// them; an iteration ends when the last of its tasks has run.
template <typename Loop>
void measureCrossThread(benchmark::State& state, Loop& loop) {
    std::thread consumer([&loop] { loop.run(); });
    int ran = 0;
    std::atomic<bool> done{false};
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        for (int i = 1; i < kPosts; ++i) loop.post([&ran] { ++ran; });
        loop.post([&ran, &done] {
            ++ran;
            done.store(true, std::memory_order_release);
            done.notify_one();
        });
        done.wait(false, std::memory_order_acquire);
    }
    loop.stop();
    consumer.join();
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * kPosts);
}

void RunLoopCrossThreadPosts(benchmark::State& state) {
    tirel::platform::ThreadRunLoop loop;
    measureCrossThread(state, loop);
}
BENCHMARK(RunLoopCrossThreadPosts)->UseRealTime();

void RunLoopCrossThreadPosts_Bare(benchmark::State& state) {
    BareQueue queue;
    measureCrossThread(state, queue);
}
BENCHMARK(RunLoopCrossThreadPosts_Bare)->UseRealTime();

}  // namespace
