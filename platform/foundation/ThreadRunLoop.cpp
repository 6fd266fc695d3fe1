#include <tirel/platform/foundation/ThreadRunLoop.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace tirel::platform {

namespace {
// The longest single wait on the condition variable: a far-off (or endless) time never turns
// into a duration that overflows the clock.
constexpr double kLongestWait = 3600.0;

double clockNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

ThreadRunLoop::ThreadRunLoop() : lastClock_(clockNow()) {}

void ThreadRunLoop::post(Task task) {
    std::function<void()> wake;
    bool waiting = false;
    {
        std::lock_guard lock(mutex_);
        // The loop's last clock reading stands for the time of posting (see lastClock_).
        queue_.post(lastClock_, std::move(task));
        if (wake_) wake = wake_;
        // Only the loop's thread waits, and only while waiting_ says so. The first post wakes
        // it; the posts that follow before it runs again find it no longer waiting and make no
        // call into the kernel.
        waiting = std::exchange(waiting_, false);
    }
    if (waiting) changed_.notify_one();
    if (wake) wake();
}

Timer ThreadRunLoop::after(double seconds, Task task) {
    Timer timer;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        timer = queue_.add(readClock() + (seconds > 0 ? seconds : 0), 0, std::move(task));
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
    return timer;
}

Timer ThreadRunLoop::every(double interval, Task task) {
    if (std::isnan(interval) || interval < kShortestInterval) interval = kShortestInterval;
    Timer timer;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        timer = queue_.add(readClock() + interval, interval, std::move(task));
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
    return timer;
}

double ThreadRunLoop::now() const { return clockNow(); }

double ThreadRunLoop::readClock() {
    lastClock_ = clockNow();
    return lastClock_;
}

// Runs a task with the lock released, timed when a monitor is set. With `release` it lets go of
// what the task holds before locking again: a captured object whose destructor posts must not
// find the lock taken.
void ThreadRunLoop::runUnlocked(std::unique_lock<std::mutex>& lock, Task& task, bool release) {
    const std::shared_ptr<StallMonitor> monitor = stallMonitor_;
    lock.unlock();
    StallMonitor::run(monitor, task);
    if (release) task = nullptr;
    lock.lock();
}

// Runs one entry taken off the queue, unlocked, and puts a repeating timer back.
void ThreadRunLoop::runEntry(std::unique_lock<std::mutex>& lock, TaskQueue::Entry& entry) {
    runUnlocked(lock, entry.task, entry.interval <= 0);
    if (entry.interval > 0) {
        // A repeating timer that fell behind skips the missed ticks, as the platform's timers do.
        double now = readClock();
        if (entry.due + entry.interval < now) entry.due = now - entry.interval;
        queue_.reschedule(std::move(entry));
    }
}

// Runs one due task, waiting for one until the absolute time `waitLimit`. Called with the lock
// held; the task itself runs unlocked.
bool ThreadRunLoop::runOne(std::unique_lock<std::mutex>& lock, double waitLimit) {
    Task task;
    for (;;) {
        if (stopped_) return false;
        // With no timer queued, the order needs no clock reading: a posted task is due at once.
        if (!queue_.hasTimers() && queue_.popPosted(lastClock_, task)) {
            runUnlocked(lock, task, true);
            return true;
        }
        double current = readClock();
        if (queue_.popPosted(current, task)) {
            runUnlocked(lock, task, true);
            return true;
        }
        if (auto entry = queue_.popDue(current)) {
            runEntry(lock, *entry);
            return true;
        }
        if (!(current < waitLimit)) return false;
        double wakeAt = waitLimit;
        if (auto due = queue_.nextDue(); due && *due < wakeAt) wakeAt = *due;
        waiting_ = true;
        // With nothing due and no deadline, a wait without a time-out: it reads no clock, and a
        // post wakes it as fast as a bare queue's.
        if (std::isinf(wakeAt)) {
            changed_.wait(lock);
        } else {
            changed_.wait_for(lock, std::chrono::duration<double>(std::min(wakeAt - current, kLongestWait)));
        }
        waiting_ = false;
    }
}

void ThreadRunLoop::run() {
    std::unique_lock lock(mutex_);
    // No deadline of its own, so no clock reading per task: the loop waits as long as nothing is due.
    while (!stopped_) runOne(lock, std::numeric_limits<double>::infinity());
    stopped_ = false;
}

bool ThreadRunLoop::runUntil(const std::function<bool()>& done, double timeout) {
    const double deadline = clockNow() + (timeout > 0 ? timeout : 0);
    std::unique_lock lock(mutex_);
    for (;;) {
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) {
            stopped_ = false;
            return true;
        }
        if (stopped_ || !(clockNow() < deadline)) break;
        runOne(lock, deadline);
    }
    stopped_ = false;
    lock.unlock();
    return done();
}

void ThreadRunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

int ThreadRunLoop::runDue() {
    std::unique_lock lock(mutex_);
    int ran = 0;
    const double limit = readClock();
    // What the tasks post from here on is due after `limit`, so a task that posts itself again
    // runs at the next call instead of keeping this one going.
    lastClock_ = std::nextafter(limit, std::numeric_limits<double>::infinity());
    // A repeating timer comes back due after `limit` at the earliest, so this ends.
    Task task;
    for (;; ++ran) {
        if (queue_.popPosted(limit, task)) {
            runUnlocked(lock, task, true);
        } else if (auto entry = queue_.popDue(limit)) {
            runEntry(lock, *entry);
        } else {
            break;
        }
    }
    return ran;
}

std::optional<double> ThreadRunLoop::secondsUntilNextDue() {
    std::lock_guard lock(mutex_);
    auto due = queue_.nextDue();
    if (!due) return std::nullopt;
    double wait = *due - readClock();
    return wait > 0 ? wait : 0;
}

void ThreadRunLoop::setStallMonitor(std::shared_ptr<StallMonitor> monitor) {
    std::lock_guard lock(mutex_);
    stallMonitor_ = std::move(monitor);
}

std::shared_ptr<StallMonitor> ThreadRunLoop::stallMonitor() const {
    std::lock_guard lock(mutex_);
    return stallMonitor_;
}

void ThreadRunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(handler);
}

}  // namespace tirel::platform
