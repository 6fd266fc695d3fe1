#include "StallReport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tirel::demo {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The sandbox's peers (the wallet app opened with an address) stand for other apps.
bool isPeer(const std::string& name) { return startsWith(name, "tirel::sandbox::"); }

// Work that is not the SDK's: the demo's own tasks that made no timed call into the SDK, the
// demo's own calls, the peers' calls, and the platform's tasks that only called a peer.
bool isDemoOnly(const platform::StallMonitor::Stall& stall) {
    if (isPeer(stall.task)) return true;
    const bool onlyPeers = !stall.entered.empty() && std::all_of(stall.entered.begin(), stall.entered.end(), isPeer);
    if (onlyPeers) return true;
    // The demo's own calls (its recorder between a web view and the SDK's delegate) only pass
    // the call on: the SDK's call inside is listed on its own.
    if (startsWith(stall.task, "tirel::demo::")) return stall.call || stall.entered.empty();
    return false;
}

// The task's name with the parameter lists of the functions it names shortened to "(...)"; a
// lambda's own "{lambda(...)#n}" and an empty list are kept whole.
std::string shortName(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const bool lambda = out.size() >= 6 && out.compare(out.size() - 6, 6, "lambda") == 0;
        const bool empty = i + 1 < name.size() && name[i + 1] == ')';
        if (name[i] != '(' || lambda || empty) {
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

std::string trimmed(const std::string& text) { return text.substr(std::min(text.find_first_not_of(' '), text.size())); }

}  // namespace

std::shared_ptr<platform::StallMonitor> StallReport::monitor(platform::StallMonitor::Clock clock,
                                                          platform::StallMonitor::Clock cpuClock) {
    return std::make_shared<platform::StallMonitor>(
        kThreshold, [this](const platform::StallMonitor::Stall& stall) { stalls_.push_back(stall); }, std::move(clock),
        std::move(cpuClock));
}

std::vector<std::string> StallReport::lines() const {
    std::vector<platform::StallMonitor::Stall> sdk;
    std::copy_if(stalls_.begin(), stalls_.end(), std::back_inserter(sdk),
                 [](const auto& stall) { return !isDemoOnly(stall); });
    std::sort(sdk.begin(), sdk.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });
    const auto over = std::count_if(sdk.begin(), sdk.end(), [](const auto& stall) { return stall.seconds > kGoal; });
    const auto overOnCpu =
        std::count_if(sdk.begin(), sdk.end(), [](const auto& stall) { return stall.cpuSeconds > kGoal; });

    std::vector<std::string> out;
    out.push_back("Longest SDK tasks on the run loop: " + std::to_string(sdk.size()) + " of 1 ms or more, " +
                  std::to_string(over) + " over 4 ms, " + std::to_string(overOnCpu) + " over 4 ms on the CPU");
    for (size_t i = 0; i < sdk.size() && i < kShown; ++i) {
        const auto& stall = sdk[i];
        std::vector<std::string> notes{trimmed(milliseconds(stall.cpuSeconds)) + " on the CPU"};
        if (stall.call) notes.push_back(stall.within.empty() ? "called outside any task" : "called in " + shortName(stall.within));
        if (!stall.entered.empty()) {
            std::string calls = "calls " + shortName(stall.entered.front());
            if (stall.entered.size() > 1) calls += " and " + std::to_string(stall.entered.size() - 1) + " more";
            notes.push_back(calls);
        }
        std::string line = milliseconds(stall.seconds) + "  " + shortName(stall.task);
        for (size_t n = 0; n < notes.size(); ++n) line += (n == 0 ? " (" : "; ") + notes[n];
        line += ")";
        out.push_back(line);
    }
    return out;
}

}  // namespace tirel::demo
