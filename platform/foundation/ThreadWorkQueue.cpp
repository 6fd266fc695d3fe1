#include <tirel/platform/foundation/ThreadWorkQueue.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

namespace {

[[maybe_unused]] constexpr int kWorkerNice = 19;

}  // namespace

struct ThreadWorkQueue::Worker {
    explicit Worker(RunLoop& loop) : runLoop(loop) {}

    void work();
    void runOne(Job& job, Completion& done);

    RunLoop& runLoop;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<Job, Completion>> jobs;
    bool stopping = false;
    std::thread thread;
};

ThreadWorkQueue::ThreadWorkQueue(RunLoop& runLoop) : worker_(std::make_unique<Worker>(runLoop)) {}

ThreadWorkQueue::~ThreadWorkQueue() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
        worker_->jobs.clear();
    }
    worker_->wake.notify_all();
    if (worker_->thread.joinable()) worker_->thread.join();
}

void ThreadWorkQueue::dispatch(Job job, Completion done) {
    Worker& w = *worker_;
    {
        std::lock_guard lock(w.mutex);
        if (w.stopping) return;
        if (!w.thread.joinable()) {
            try {
                w.thread = std::thread([&w] { w.work(); });
            } catch (const std::system_error&) {
                // No thread to be had: the work is done here, its completion still on the loop.
            }
        }
        if (w.thread.joinable()) {
            w.jobs.emplace_back(std::move(job), std::move(done));
            w.wake.notify_one();
            return;
        }
    }
    w.runOne(job, done);
}

void ThreadWorkQueue::Worker::work() {
#if defined(__linux__)
    // The lowest priority, so that on a busy machine the worker (and the threads it starts,
    // which inherit this) gets the time the run loop leaves rather than pre-empting it; on
    // two cores nice 10 still cost the run loop tasks of 4-5 ms. Best effort: the work is done
    // all the same when the system refuses.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
#endif
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (stopping) return;
        auto [job, done] = std::move(jobs.front());
        jobs.pop_front();
        lock.unlock();
        runOne(job, done);
        // The job's captures go here, off the run loop (they may hold large buffers).
        job = nullptr;
        lock.lock();
    }
}

void ThreadWorkQueue::Worker::runOne(Job& job, Completion& done) {
    try {
        if (job) job();
    } catch (...) {
        // Whatever the job left undone, its completion is what the caller waits for.
    }
    if (done) runLoop.post(std::move(done));
}

}  // namespace tirel::platform
