#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo/Flow.h"
#include "demo/FlowOutcome.h"
#include "demo/FlowRunner.h"

namespace tirel::demo {

class DemoGame;
class ScreenshotWriter;

// The game in a desktop window (the platform's GTK window backend): the game's screen with a
// button per flow, the SDK's pages (in the real web engine when the game uses it), the loading
// box, alerts and the web cashier on a phone-sized stage, with the run loop driven from GLib's
// main context (by the game's driver with the engine, else by the window's own). Either the scripted
// player taps the named flows' buttons and plays them at a pace a person can follow, or a
// person plays until the window is closed: a click on a flow's button opens its first page
// (see HandPlay), or has the scripted player play a flow that happens outside the pages. Each
// scripted flow's outcome, and what the game receives, is shown in the window's log line. With a picture folder, the window's own picture (web pages included) is
// written beside the renderer's at every snapshot moment as "window-<moment>.png".
// Builds without the window backend have a stand-in whose start() says so.
// Run-loop thread only; the game outlives this.
class WindowDemo {
public:
    WindowDemo(DemoGame& game, FlowRunner::Printer print, ScreenshotWriter* pictures);
    ~WindowDemo();
    WindowDemo(const WindowDemo&) = delete;
    WindowDemo& operator=(const WindowDemo&) = delete;

    // Opens the display and shows the window. Nothing on success, else the reason.
    std::optional<std::string> start();
    // The scripted player plays `flows` in the window, one after the other.
    std::vector<FlowOutcome> play(const std::vector<const Flow*>& flows);
    // A person plays, until the window is closed; the outcomes of the flows played.
    std::vector<FlowOutcome> playByHand();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::demo
