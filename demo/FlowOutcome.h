#pragma once

#include <string>
#include <vector>

namespace tirel::demo {

// How one flow ended: what it expected and every expectation that did not hold. A plain value.
struct FlowOutcome {
    std::string name;
    std::string title;
    std::string expectation;
    std::vector<std::string> problems;  // empty when the flow passed
    double seconds = 0;

    bool passed() const { return problems.empty(); }
};

}  // namespace tirel::demo
