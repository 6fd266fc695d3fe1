#include <tirel/platform/foundation/ThreadWorkQueue.h>

#include <system_error>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

namespace {

[[maybe_unused]] constexpr int kWorkerNice = 19;

}  // namespace

ThreadWorkQueue::ThreadWorkQueue(RunLoop& runLoop) : runLoop_(runLoop) {}

ThreadWorkQueue::~ThreadWorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void ThreadWorkQueue::dispatch(Job job, Completion done) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!worker_.joinable()) {
            try {
                worker_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the work is done here, its completion still on the loop.
            }
        }
        if (worker_.joinable()) {
            jobs_.emplace_back(std::move(job), std::move(done));
            wake_.notify_one();
            return;
        }
    }
    runOne(job, done);
}

void ThreadWorkQueue::work() {
#if defined(__linux__)
    // Below the run loop's priority, so that on a busy machine the worker (and the threads it
    // starts, which inherit this) gets the time the run loop leaves rather than taking it.
    // Best effort: the work is done all the same when the system refuses.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
#endif
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        auto [job, done] = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        runOne(job, done);
        // The job's captures go here, off the run loop (they may hold large buffers).
        job = nullptr;
        lock.lock();
    }
}

void ThreadWorkQueue::runOne(Job& job, Completion& done) {
    try {
        if (job) job();
    } catch (...) {
        // Whatever the job left undone, its completion is what the caller waits for.
    }
    if (done) runLoop_.post(std::move(done));
}

}  // namespace tirel::platform
