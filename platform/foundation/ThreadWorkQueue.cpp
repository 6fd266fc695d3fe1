#include <tirel/platform/foundation/ThreadWorkQueue.h>

#include <cerrno>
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

// The scheduling priority (nice value) of the calling thread; 0 where there is no such thing.
int callingThreadNice() {
#if defined(__linux__)
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
#else
    return 0;
#endif
}

}  // namespace

struct ThreadWorkQueue::Worker {
    explicit Worker(RunLoop& loop) : runLoop(loop), nice(callingThreadNice()) {}

    void work();
    void runOne(Job& job, Completion& done);

    RunLoop& runLoop;
    const int nice;  // that of the thread that made the queue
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
    // A thread inherits the priority of the one that starts it, which may be any thread that
    // dispatches; the queue's is that of its maker. A lower priority would let a busy machine
    // starve the picture the player waits for (at nice 19, two busy loops on two cores held a
    // hand-off back for seconds). Best effort: a priority that may not be raised stays.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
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
