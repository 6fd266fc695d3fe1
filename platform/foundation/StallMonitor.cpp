/*
 * Times tasks and system calls and hands the reporter a Stall for those that last at least the
 * threshold. begin() pushes a frame with wall and CPU readings onto running_ and end() pops the
 * last one, so the two must pair up in strict nesting; destructors see to that, in run() and in
 * Entry. A finished call is noted in the frame around it, whose own report then lists it.
 */
#include <tirel/platform/foundation/StallMonitor.h>

#include <cxxabi.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tirel::platform {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The CPU time the calling thread has used.
double threadCpuSeconds() {
    timespec now{};
    // Counts the calling thread only, so a frame has to begin and end on the same thread.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string demangled(const char* mangled) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace

// A NaN, infinite or negative threshold becomes 0, at which even a frame of 0 seconds is reported.
StallMonitor::StallMonitor(double thresholdSeconds, Reporter reporter, Clock clock, Clock cpuClock)
    : threshold_(std::isfinite(thresholdSeconds) && thresholdSeconds > 0 ? thresholdSeconds : 0),
      reporter_(std::move(reporter)),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)),
      cpuClock_(cpuClock ? std::move(cpuClock) : Clock(threadCpuSeconds)) {}

void StallMonitor::run(RunLoop::Task& task) {
    Frame frame;
    // Only a pointer is kept, and end() reads the task's name through it, so the task must outlive
    // the frame.
    frame.task = &task;
    begin(std::move(frame));
    // The frame is closed whatever the task does; a task that throws still ends the loop's run.
    struct Closer {
        StallMonitor& monitor;
        ~Closer() { monitor.end(); }
    } closer{*this};
    task();
}

void StallMonitor::begin(Frame frame) {
    frame.startedAt = clock_();
    frame.cpuStartedAt = cpuClock_();
    running_.push_back(std::move(frame));
}

void StallMonitor::end() {
    const double endedAt = clock_();
    const double cpuEndedAt = cpuClock_();
    Frame frame = std::move(running_.back());
    running_.pop_back();
    // Only calls into the system are listed in what encloses them; a task run inside another
    // (a loop run from within a task) is not a call.
    const bool call = frame.callee.type != nullptr;
    // Noted however short the call was: at a threshold of 0.1, a task making three calls of 0.04
    // is reported with all three listed.
    if (call && !running_.empty()) running_.back().entered.push_back(frame.callee);
    const double seconds = endedAt - frame.startedAt;
    if (!reporter_ || !(seconds >= threshold_)) return;
    Stall stall;
    stall.task = nameOf(frame);
    stall.seconds = seconds;
    stall.cpuSeconds = cpuEndedAt - frame.cpuStartedAt;
    stall.startedAt = frame.startedAt;
    stall.call = call;
    if (!running_.empty()) stall.within = nameOf(running_.back());
    for (const Callee& entered : frame.entered) stall.entered.push_back(nameOf(entered));
    reporter_(stall);
}

std::string StallMonitor::nameOf(const Callee& callee) { return describe(*callee.type) + "::" + callee.call; }

std::string StallMonitor::nameOf(const Frame& frame) const {
    return frame.callee.type ? nameOf(frame.callee) : describe(*frame.task);
}

// The monitor is fetched once, so the destructor closes the frame where it was opened, even if the
// loop has been given another since.
StallMonitor::Entry::Entry(const RunLoop& loop, const std::type_info& callee, const char* call)
    : monitor_(loop.stallMonitor()) {
    if (!monitor_) return;
    Frame frame;
    frame.callee = {&callee, call};
    monitor_->begin(std::move(frame));
}

StallMonitor::Entry::~Entry() {
    if (monitor_) monitor_->end();
}

std::string StallMonitor::describe(const RunLoop::Task& task) {
    // An empty function's target type is void, which would pass for a name.
    if (!task) return {};
    return demangled(task.target_type().name());
}

std::string StallMonitor::describe(const std::type_info& type) { return demangled(type.name()); }

}  // namespace tirel::platform
