// The run loop's posting path: 1,000 tasks posted and then run, against the bare
// mutex + condition variable + deque a host would otherwise write.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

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

}  // namespace
