#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Flow.h"
#include "FlowOutcome.h"

namespace tirel::demo {

class DemoGame;

// Runs flows one after the other on one game: a heading, the login first when the flow needs
// it and this run has not logged in yet (a set-up whose problems fail the flow), the flow
// itself, a picture of the screen afterwards (when pictures are asked for), and the outcome.
// After a flow that failed, the game's screen is cleared so that the next one starts clean.
// Run-loop thread only; the game outlives the runner.
class FlowRunner {
public:
    // Prints a line for people; does nothing in --json mode.
    using Printer = std::function<void(const std::string& line)>;

    FlowRunner(DemoGame& game, Printer print);

    std::vector<FlowOutcome> run(const std::vector<const Flow*>& flows);

private:
    FlowOutcome runOne(const Flow& flow, size_t index, size_t count);

    DemoGame& game_;
    Printer print_;
};

}  // namespace tirel::demo
