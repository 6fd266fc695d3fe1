#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <tirel/export.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/TaskQueue.h>

namespace tirel::platform {

// The default run loop on the real monotonic clock. The host runs it on its main thread with
// run() or runUntil(); a host with a loop of its own (a GLib main loop, for instance) drives it
// instead with runDue(), secondsUntilNextDue() and a wake handler. post() is safe from any thread.
class TIREL_EXPORT ThreadRunLoop : public RunLoop {
public:
    ThreadRunLoop();

    void post(Task task) override;
    Timer after(double seconds, Task task) override;
    Timer every(double interval, Task task) override;
    double now() const override;

    // Runs tasks until stop() is called. Run-loop thread only.
    void run();
    // Runs tasks until `done()` holds (checked before the first task and after each one),
    // `timeout` seconds pass (a negative or NaN one counts as 0) or stop() is called.
    // Returns whether `done()` held. Run-loop thread only.
    bool runUntil(const std::function<bool()>& done, double timeout);
    // Makes the running run() or runUntil() return after its current task; when none is
    // running, the next one returns at once (so a stop sent from another thread just before
    // the loop starts is not lost). Safe from any thread.
    void stop();

    // For an outside driver: runs every task due now; returns how many ran.
    int runDue();
    // Seconds until the next task is due (0 when one is due now), nothing when none is queued.
    std::optional<double> secondsUntilNextDue();
    // Called (from the posting thread) whenever a task is queued, so an outside loop can wake up.
    void setWakeHandler(std::function<void()> handler);
    void setStallMonitor(std::shared_ptr<StallMonitor> monitor) override;
    std::shared_ptr<StallMonitor> stallMonitor() const override;

private:
    bool runOne(std::unique_lock<std::mutex>& lock, double waitLimit);
    // Reads the clock into lastClock_. Called with the lock held.
    double readClock();
    void runUnlocked(std::unique_lock<std::mutex>& lock, Task& task, bool release);
    void runEntry(std::unique_lock<std::mutex>& lock, TaskQueue::Entry& entry);
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    TaskQueue queue_;
    std::function<void()> wake_;
    std::shared_ptr<StallMonitor> stallMonitor_;
    bool stopped_ = false;  // a stop() not yet answered by run() or runUntil() returning
    bool waiting_ = false;  // the loop's thread waits on changed_, and no post has woken it yet
    // The latest clock reading of the loop and its timers, at most one task old while the loop
    // runs. A posted task counts as due at this time instead of reading the clock itself (a
    // clock reading costs as much as the rest of a post): timers due by then run before it,
    // and it runs before timers due later.
    double lastClock_;
};

}  // namespace tirel::platform
