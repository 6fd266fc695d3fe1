#include <tirel/platform/foundation/StallMonitor.h>

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace tirel::platform {

StallMonitor::StallMonitor(double thresholdSeconds, Reporter reporter)
    : threshold_(std::isfinite(thresholdSeconds) && thresholdSeconds > 0 ? thresholdSeconds : 0),
      reporter_(std::move(reporter)) {}

void StallMonitor::taskRan(const RunLoop::Task& task, double startedAt, double endedAt) const {
    const double seconds = endedAt - startedAt;
    if (!reporter_ || !(seconds >= threshold_)) return;
    reporter_(Stall{describe(task), seconds, startedAt});
}

std::string StallMonitor::describe(const RunLoop::Task& task) {
    if (!task) return {};
    const char* mangled = task.target_type().name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                 &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace tirel::platform
