#pragma once

#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/foundation/StallMonitor.h>

namespace tirel::demo {

// tirel-demo --stalls: collects the run loop's tasks, and the calls into the SDK's delegates and
// targets, of a millisecond or more through a StallMonitor and describes the longest ones the
// SDK ran. The demo's own tasks (named tirel::demo::...) are left out unless they called into
// the SDK, and so are the sandbox's peers (tirel::sandbox::...) and tasks that only called
// them; a call made inside a task is listed as well as the task. Run-loop thread only, like the
// monitor's reports.
class StallReport {
public:
    static constexpr double kThreshold = 0.001;  // seconds
    static constexpr double kGoal = 0.004;       // what an SDK task should stay under
    static constexpr size_t kShown = 10;

    // The monitor to install on the run loop; it reports into this object, which must outlive
    // the loop's use of it. `clock` times it (the steady clock when empty), `cpuClock` tells the
    // thread's CPU time (its own CPU-time clock when empty).
    std::shared_ptr<platform::StallMonitor> monitor(platform::StallMonitor::Clock clock = {},
                                                    platform::StallMonitor::Clock cpuClock = {});
    // A heading and one line per task or call, longest first: "  12.3 ms  NAME", with its time
    // on the CPU, where a call was made and what a task or call called, e.g.
    // "(2.1 ms on the CPU; called in TASK; calls CALL)".
    std::vector<std::string> lines() const;

private:
    std::vector<platform::StallMonitor::Stall> stalls_;
};

}  // namespace tirel::demo
