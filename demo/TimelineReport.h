#pragma once

#include <string>
#include <vector>

#include "FlowOutcome.h"
#include "Timeline.h"

namespace tirel::demo {

// Turns the timeline and the flows' outcomes into text: the live line a person follows, the
// closing summary table, and the machine-readable JSON document of --json. Stateless.
class TimelineReport {
public:
    // "  +1.234s  network   GET /static/sdk/login.html -> 200"
    static std::string line(const TimelineEvent& event);
    // The heading printed when a flow starts.
    static std::string flowHeading(size_t index, size_t count, const std::string& name, const std::string& title);
    // The line printed when a flow ends.
    static std::string flowResult(const FlowOutcome& outcome);
    // The table of flows with outcome and time, and a closing count.
    static std::string summary(const std::vector<FlowOutcome>& outcomes, double totalSeconds);
    // {"passed": bool, "seconds": s, "flows": [...], "timeline": [...]}, indented. Every event is
    // {"t": seconds, "flow": ..., "kind": ..., "text": ...} with its fields beside them.
    static std::string json(const std::vector<TimelineEvent>& events, const std::vector<FlowOutcome>& outcomes,
                            double totalSeconds);
};

}  // namespace tirel::demo
