#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Flow.h"
#include "FlowOutcome.h"
#include "FlowRunner.h"

namespace tirel::platform {
class DesktopWindow;
}  // namespace tirel::platform

namespace tirel::demo {

class DemoGame;
class ScreenshotWriter;

// The game in a desktop window (the platform's GTK window backend): the game's screen with a
// button per flow, the SDK's pages (in the real web engine when the game uses it), the loading
// box, alerts and the web cashier on a phone-sized stage, with the run loop driven from GLib's
// main context (by the game's driver with the engine, else by the window's own). Either the scripted
// player taps the named flows' buttons and plays them at a pace a person can follow, or a
// person plays until the window is closed (its close button, Ctrl+Q, Escape on the game
// screen): a click on a flow's button opens its first page and the person plays it (see
// HandPlay: it is judged like a scripted flow and counts like one), or has the scripted
// player play a flow that happens outside the pages; "Log out" lets another account log in.
// Each flow's outcome, and what the game receives (unescaped), goes to the window's log. With
// a picture folder, the window's own picture (web pages included, once the engine has drawn
// them) is written beside the renderer's at every snapshot moment as "window-<moment>.png".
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
    // A person plays, until the window is closed; the outcomes of the flows played, by hand
    // or by the scripted player, in order (one left unfinished counts as failed).
    std::vector<FlowOutcome> playByHand();

    // The window, once started (for tests that play it through the display); else nullptr.
    platform::DesktopWindow* window() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tirel::demo
