/*
 * Runs tasks and timers against a clock held in now_, so time passes without real waiting. post(),
 * after() and every() feed one queue; runOneDue() takes out one due entry under the mutex and runs
 * it unlocked, and advance() and runUntilIdle() repeat that up to a limit. waitFor() alone sleeps
 * in real time, until post() wakes it or its deadline passes.
 */
#include <tirel/testing/ManualRunLoop.h>

#include <chrono>
#include <cmath>

#include <tirel/platform/foundation/StallMonitor.h>

namespace tirel::platform {

void ManualRunLoop::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        queue_.post(now_, std::move(task));
    }
    posted_.notify_all();
}

Timer ManualRunLoop::after(double seconds, Task task) {
    std::lock_guard lock(mutex_);
    // A negative or NaN delay fails the comparison and counts as 0. The interval 0 marks a
    // one-shot entry, which runOneDue() does not put back.
    return queue_.add(now_ + (seconds > 0 ? seconds : 0), 0, std::move(task));
}

Timer ManualRunLoop::every(double interval, Task task) {
    std::lock_guard lock(mutex_);
    // The platform's shortest interval; a shorter one (or NaN) would never let the clock move on.
    if (std::isnan(interval) || interval < kShortestInterval) interval = kShortestInterval;
    return queue_.add(now_ + interval, interval, std::move(task));
}

void ManualRunLoop::setStallMonitor(std::shared_ptr<StallMonitor> monitor) {
    std::lock_guard lock(mutex_);
    stallMonitor_ = std::move(monitor);
}

std::shared_ptr<StallMonitor> ManualRunLoop::stallMonitor() const {
    std::lock_guard lock(mutex_);
    return stallMonitor_;
}

double ManualRunLoop::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualRunLoop::runOneDue(double limit) {
    TaskQueue::Entry entry;
    std::shared_ptr<StallMonitor> monitor;
    {
        std::lock_guard lock(mutex_);
        auto due = queue_.popDue(limit);
        if (!due) return false;
        entry = std::move(*due);
        // The clock steps to the entry's own time before its task runs: during an advance from 0
        // to 10, a task due at 5 that calls after(1) gets a timer for 6. An overdue entry never
        // turns the clock back.
        if (entry.due > now_) now_ = entry.due;
        monitor = stallMonitor_;
    }
    // Runs without the lock, because the task may call post(), after() or now(), which take the
    // same non-recursive mutex.
    StallMonitor::run(monitor, entry.task);
    if (entry.interval > 0) {
        std::lock_guard lock(mutex_);
        queue_.reschedule(std::move(entry));
    }
    return true;
}

void ManualRunLoop::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(mutex_);
        // An endless advance would never finish with a repeating timer queued.
        target = now_ + (seconds > 0 && std::isfinite(seconds) ? seconds : 0);
    }
    while (runOneDue(target)) {
    }
    std::lock_guard lock(mutex_);
    // A task may itself have advanced the clock beyond this target, so it is only ever moved
    // forward.
    if (target > now_) now_ = target;
}

void ManualRunLoop::runUntilIdle() {
    double limit;
    {
        std::lock_guard lock(mutex_);
        limit = now_;
    }
    while (runOneDue(limit)) {
    }
}

bool ManualRunLoop::waitFor(const std::function<bool()>& done, double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        auto due = queue_.nextDue();
        // Another thread may have posted after runUntilIdle() returned, and its notification would
        // be lost. Looking again under the lock, which the wait releases atomically, closes that
        // gap.
        if (due && *due <= now_) continue;
        if (posted_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // runUntilIdle() takes the mutex itself. One last round lets a task that arrived right
            // at the deadline still count.
            lock.unlock();
            runUntilIdle();
            return done();
        }
    }
}

bool ManualRunLoop::idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty();
}

}  // namespace tirel::platform
