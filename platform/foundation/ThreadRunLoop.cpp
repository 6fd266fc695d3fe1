#include <tirel/platform/foundation/ThreadRunLoop.h>

#include <algorithm>
#include <chrono>
#include <cmath>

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

void ThreadRunLoop::post(Task task) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        queue_.add(clockNow(), 0, std::move(task));
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
}

Timer ThreadRunLoop::after(double seconds, Task task) {
    Timer timer;
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        timer = queue_.add(clockNow() + (seconds > 0 ? seconds : 0), 0, std::move(task));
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
        timer = queue_.add(clockNow() + interval, interval, std::move(task));
        wake = wake_;
    }
    changed_.notify_all();
    if (wake) wake();
    return timer;
}

double ThreadRunLoop::now() const { return clockNow(); }

// Runs one entry taken off the queue, unlocked, and puts a repeating timer back.
void ThreadRunLoop::runEntry(std::unique_lock<std::mutex>& lock, TaskQueue::Entry entry) {
    if (entry.interval <= 0) entry.alive->store(false);
    lock.unlock();
    entry.task();
    lock.lock();
    if (entry.interval > 0) {
        // A repeating timer that fell behind skips the missed ticks, as the platform's timers do.
        double now = clockNow();
        if (entry.due + entry.interval < now) entry.due = now - entry.interval;
        queue_.reschedule(std::move(entry));
    }
}

// Runs one due task, waiting for one until the absolute time `waitLimit`. Called with the lock
// held; the task itself runs unlocked.
bool ThreadRunLoop::runOne(std::unique_lock<std::mutex>& lock, double waitLimit) {
    for (;;) {
        if (stopped_) return false;
        double current = clockNow();
        if (auto entry = queue_.popDue(current)) {
            runEntry(lock, std::move(*entry));
            return true;
        }
        if (!(current < waitLimit)) return false;
        double wakeAt = waitLimit;
        if (auto due = queue_.nextDue(); due && *due < wakeAt) wakeAt = *due;
        changed_.wait_for(lock, std::chrono::duration<double>(std::min(wakeAt - current, kLongestWait)));
    }
}

void ThreadRunLoop::run() {
    std::unique_lock lock(mutex_);
    while (!stopped_) runOne(lock, clockNow() + kLongestWait);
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
    const double limit = clockNow();
    // A repeating timer comes back due after `limit` at the earliest, so this ends.
    while (auto entry = queue_.popDue(limit)) {
        runEntry(lock, std::move(*entry));
        ++ran;
    }
    return ran;
}

std::optional<double> ThreadRunLoop::secondsUntilNextDue() {
    std::lock_guard lock(mutex_);
    auto due = queue_.nextDue();
    if (!due) return std::nullopt;
    double wait = *due - clockNow();
    return wait > 0 ? wait : 0;
}

void ThreadRunLoop::setWakeHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    wake_ = std::move(handler);
}

}  // namespace tirel::platform
