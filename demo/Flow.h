#pragma once

#include <functional>
#include <string>

namespace tirel::demo {

class FlowRun;

// One flow of the demo: what the game does with the SDK from start to end, and what it
// expects to see. A plain value.
struct Flow {
    std::string name;         // for --flow
    std::string label;        // a button's few words ("Pay: wallet")
    std::string title;        // for people
    std::string expectation;  // what passing means, for people
    // The game logs the player in first (the login flow) when this run has not done so yet.
    bool needsLogin = false;
    std::function<void(FlowRun&)> run;
};

}  // namespace tirel::demo
