#pragma once

#include <functional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

// Reports the run loop's tasks that take a threshold or longer: a host turns it on (see
// ThreadRunLoop::setStallMonitor) to find what keeps its main thread busy. A task is named by
// the type of the callable it was posted with, demangled: for a lambda that names the function
// it was written in, e.g. "tirel::ZobProcessor::ask(...)::{lambda(...)#1}". Called on the
// run-loop thread only; the reporter runs there, right after the task.
class TIREL_EXPORT StallMonitor {
public:
    // One task that ran longer than the threshold.
    struct Stall {
        std::string task;     // the callable's demangled type name
        double seconds = 0;   // how long it ran
        double startedAt = 0; // on the run loop's clock
    };
    // What is told of each stall.
    using Reporter = std::function<void(const Stall&)>;

    // Reports every task that runs longer than `thresholdSeconds`.
    StallMonitor(double thresholdSeconds, Reporter reporter);

    // The threshold, seconds.
    double threshold() const { return threshold_; }
    // Called by the run loop after each task with the times it started and ended.
    void taskRan(const RunLoop::Task& task, double startedAt, double endedAt) const;

    // The demangled type name of the callable inside `task`; "" for an empty one.
    static std::string describe(const RunLoop::Task& task);

private:
    double threshold_;
    Reporter reporter_;
};

}  // namespace tirel::platform
