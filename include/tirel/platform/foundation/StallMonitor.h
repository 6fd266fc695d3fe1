#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

// Reports what keeps the run loop's thread busy for a threshold or longer: a host turns it on
// (RunLoop::setStallMonitor) to find it. Two kinds of work are timed:
// - the loop's tasks, each named by the type of the callable it was posted with, demangled:
//   for a lambda that names the function it was written in, e.g.
//   "tirel::ZobProcessor::ask(...)::{lambda(...)#1}";
// - calls into the system that the platform makes on that thread, inside a task or outside
//   any (a web view's delegate asked by the engine, an alert's or a button's target told of a
//   tap), each timed by an Entry and named after the callee's type and the call, e.g.
//   "tirel::TirelViewController::shouldStartLoadWithRequest".
// A call made inside a task is reported on its own and also listed in the task's report, so
// that a host can tell its own tasks that called into the system from those that did not.
// Run-loop thread only; the reporter runs there, right after the work it reports.
class TIREL_EXPORT StallMonitor {
public:
    // One piece of work that ran for the threshold or longer.
    struct Stall {
        std::string task;     // the task's callable, or the timed call, by name
        double seconds = 0;   // how long it ran
        // Of those, the seconds the run loop's thread itself was on the CPU: the rest it waited
        // or was pre-empted by other threads and processes.
        double cpuSeconds = 0;
        double startedAt = 0; // on the monitor's clock
        bool call = false;    // a call timed by an Entry rather than a task
        // The task or call this one ran inside, by name; "" for the outermost.
        std::string within;
        // The calls into the system timed inside this one, by name, in order.
        std::vector<std::string> entered;
    };
    // What is told of each stall.
    using Reporter = std::function<void(const Stall&)>;
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    // Reports everything that runs for `thresholdSeconds` or longer, timed by `clock` (the
    // steady clock, as the real run loop's, when empty); `cpuClock` tells the CPU time the
    // thread has used (its own CPU-time clock when empty).
    StallMonitor(double thresholdSeconds, Reporter reporter, Clock clock = {}, Clock cpuClock = {});

    // The threshold, seconds.
    double threshold() const { return threshold_; }
    // Runs a task of the loop and times it. Called by the run loop.
    void run(RunLoop::Task& task);
    // Runs a task of the loop, timed by `monitor` when the loop has one.
    static void run(const std::shared_ptr<StallMonitor>& monitor, RunLoop::Task& task) {
        if (monitor) {
            monitor->run(task);
        } else {
            task();
        }
    }

    // Times one call into the system for as long as it lives: made on the stack around the
    // call, on the run-loop thread. Costs a look at the loop (its lock) when no monitor is set;
    // the monitor set when it was made is the one told.
    class TIREL_EXPORT Entry {
    public:
        // `callee` is the dynamic type of the object called, `call` the member called on it
        // (a literal: it is kept).
        Entry(const RunLoop& loop, const std::type_info& callee, const char* call);
        // The same for a call on `callee`, named after its dynamic type.
        template <class Callee>
        static Entry into(const RunLoop& loop, const Callee& callee, const char* call) {
            return Entry(loop, typeid(callee), call);
        }
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        std::shared_ptr<StallMonitor> monitor_;
    };

    // The demangled type name of the callable inside `task`; "" for an empty one.
    static std::string describe(const RunLoop::Task& task);
    // The demangled name of a type.
    static std::string describe(const std::type_info& type);

private:
    // A timed call: the callee's type and the member called.
    struct Callee {
        const std::type_info* type = nullptr;
        const char* call = nullptr;
    };
    // What is running, outermost first: a task or a timed call.
    struct Frame {
        const RunLoop::Task* task = nullptr;
        Callee callee;  // of a timed call; no type for a task
        double startedAt = 0, cpuStartedAt = 0;
        // The calls made inside, named only when this frame is reported: most frames are not.
        std::vector<Callee> entered;
    };
    static std::string nameOf(const Callee& callee);
    std::string nameOf(const Frame& frame) const;
    void begin(Frame frame);
    void end();

    double threshold_;
    Reporter reporter_;
    Clock clock_;
    Clock cpuClock_;
    std::vector<Frame> running_;
};

}  // namespace tirel::platform
