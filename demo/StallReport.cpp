#include "StallReport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tirel::demo {

namespace {

bool isDemoTask(const platform::StallMonitor::Stall& stall) { return stall.task.rfind("tirel::demo::", 0) == 0; }

// The task's name with the parameter lists of the functions it names shortened to "(...)"; a
// lambda's own "{lambda(...)#n}" is kept whole.
std::string shortName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool lambda = out.size() >= 6 && out.compare(out.size() - 6, 6, "lambda") == 0;
        if (name[i] != '(' || lambda) {
            out.push_back(name[i]);
            continue;
        }
        int depth = 0;
        size_t j = i;
        for (; j < name.size(); ++j) {
            if (name[j] == '(') ++depth;
            if (name[j] == ')' && --depth == 0) break;
        }
        out += "(...)";
        i = j;
    }
    return out;
}

std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%7.1f ms", seconds * 1000);
    return text;
}

}  // namespace

std::shared_ptr<platform::StallMonitor> StallReport::monitor() {
    return std::make_shared<platform::StallMonitor>(
        kThreshold, [this](const platform::StallMonitor::Stall& stall) { stalls_.push_back(stall); });
}

std::vector<std::string> StallReport::lines() const {
    std::vector<platform::StallMonitor::Stall> sdk;
    std::copy_if(stalls_.begin(), stalls_.end(), std::back_inserter(sdk),
                 [](const auto& stall) { return !isDemoTask(stall); });
    std::sort(sdk.begin(), sdk.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
    const auto over = std::count_if(sdk.begin(), sdk.end(), [](const auto& stall) { return stall.seconds > kGoal; });

    std::vector<std::string> out;
    out.push_back("Longest SDK tasks on the run loop: " + std::to_string(sdk.size()) + " of 1 ms or more, " +
                  std::to_string(over) + " over 4 ms");
    for (size_t i = 0; i < sdk.size() && i < kShown; ++i) out.push_back(milliseconds(sdk[i].seconds) + "  " + shortName(sdk[i].task));
    return out;
}

}  // namespace tirel::demo
