#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tirel::demo {

class DemoGame;

// One run of one flow: the game it drives, the lines it adds to the timeline and the
// expectations that did not hold. A flow passes when no problem was recorded. Run-loop thread
// only; lives for one flow.
class FlowRun {
public:
    // How long a step waits for what it expects before the flow fails, in seconds of the real
    // clock. Loopback answers take milliseconds; the limit only ends a flow that went wrong.
    static constexpr double kStepTimeout = 10.0;

    explicit FlowRun(DemoGame& game);

    DemoGame& game() { return game_; }

    // The game calls the SDK (one line saying what it called).
    void call(const std::string& text);
    // The demo says what it does to set a flow up, or what a result means.
    void note(const std::string& text);
    // Records a problem unless `holds`; returns `holds`.
    bool expect(bool holds, const std::string& what);
    // Records a problem.
    void fail(const std::string& what);
    // Runs the run loop until `done()` holds; a time-out is a problem ("timed out waiting for"
    // `what`). Returns whether `done()` held.
    bool waitFor(const std::function<bool()>& done, const std::string& what, double timeout = kStepTimeout);

    bool ok() const { return problems_.empty(); }
    const std::vector<std::string>& problems() const { return problems_; }

private:
    DemoGame& game_;
    std::vector<std::string> problems_;
};

}  // namespace tirel::demo
