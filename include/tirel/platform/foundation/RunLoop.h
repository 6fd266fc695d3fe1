#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <tirel/export.h>

namespace tirel::platform {

class StallMonitor;

// Handle to a scheduled task or repeating timer. Copies share the same state.
// invalidate() may be called from the run-loop thread at any time, also from inside the task.
class TIREL_EXPORT Timer {
public:
    Timer() = default;
    // A handle for the task whose `alive` flag the run loop checks.
    explicit Timer(std::shared_ptr<std::atomic<bool>> alive) : alive_(std::move(alive)) {}
    // The task does not run (again).
    void invalidate() {
        if (alive_) alive_->store(false);
    }
    // Whether the task may still run.
    bool isValid() const { return alive_ && alive_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> alive_;
};

// The main thread of the system: every call into the system, every callback, timer and
// animation runs on the run loop's thread. Only post() may be called from other threads.
class TIREL_EXPORT RunLoop {
public:
    // Work for the run loop.
    using Task = std::function<void()>;
    virtual ~RunLoop() = default;

    // Queues a task to run after the tasks already queued. Safe from any thread.
    virtual void post(Task task) = 0;
    // Runs the task once, `seconds` from now, unless the timer is invalidated first.
    virtual Timer after(double seconds, Task task) = 0;
    // Runs the task every `interval` seconds until the timer is invalidated. An interval
    // shorter than kShortestInterval (zero, negative or NaN too) is taken as kShortestInterval.
    virtual Timer every(double interval, Task task) = 0;
    static constexpr double kShortestInterval = 0.0001;
    // The loop's clock in seconds (monotonic; virtual for ManualRunLoop).
    virtual double now() const = 0;

    // Times every task from now on, and the calls into the system that the platform makes on
    // the loop's thread, and tells the monitor (nullptr: stops timing). Off by default, as it
    // costs four clock readings per task (wall time and the thread's CPU time). A loop that cannot time its tasks keeps no monitor,
    // which is the default here. Safe from any thread.
    virtual void setStallMonitor(std::shared_ptr<StallMonitor> monitor);
    // The monitor in use; nullptr when none is set.
    virtual std::shared_ptr<StallMonitor> stallMonitor() const;
};

}  // namespace tirel::platform
