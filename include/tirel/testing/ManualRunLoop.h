#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include <tirel/export.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/TaskQueue.h>

namespace tirel::platform {

// A run loop on a virtual clock, for tests. Nothing runs until the test asks:
// advance() moves the clock and runs what falls due, in due order; runUntilIdle() runs what
// is due now. post() is safe from any thread (HTTP callbacks arrive from worker threads);
// waitFor() blocks the test thread, in real time, until a predicate holds.
class TIREL_EXPORT ManualRunLoop : public RunLoop {
public:
    // A run loop whose clock starts at `start` seconds.
    explicit ManualRunLoop(double start = 1000.0) : now_(start) {}

    void post(Task task) override;
    Timer after(double seconds, Task task) override;
    Timer every(double interval, Task task) override;
    double now() const override;
    // The monitor's own clock times the tasks: the virtual one stands still while a task runs.
    void setStallMonitor(std::shared_ptr<StallMonitor> monitor) override;
    std::shared_ptr<StallMonitor> stallMonitor() const override;

    // Moves the virtual clock forward by `seconds`, running every task and timer that falls
    // due on the way (tasks they post included), each with the clock set to its due time.
    // Negative, infinite or NaN seconds count as 0.
    void advance(double seconds);
    // Runs every task due at the current virtual time, including those posted meanwhile.
    void runUntilIdle();
    // Runs due tasks as they are posted until `done()` holds or `realTimeout` seconds of real
    // time pass; the virtual clock does not move. Returns whether `done()` held.
    bool waitFor(const std::function<bool()>& done, double realTimeout = 10.0);
    // Whether no live task or timer is queued.
    bool idle();

private:
    bool runOneDue(double limit);
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    TaskQueue queue_;
    std::shared_ptr<StallMonitor> stallMonitor_;
    double now_;
};

}  // namespace tirel::platform
