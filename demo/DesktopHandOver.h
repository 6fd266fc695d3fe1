#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tirel::demo {

struct DemoOptions;

// What tirel-demo does with a run where the web engine and the desktop window live in the
// desktop program (DesktopProgram): it hands the run over to that program when the engine or
// the window is wanted (--web-view webkit, --window, or no web view named while a display is
// there), and runs it here with the headless web view otherwise. When the desktop program is
// not there, a run that named the engine or the window fails, and the default one runs here
// with a note. A plain value, made from the options and the surroundings alone.
struct DesktopHandOver {
    enum class Action { runHere, handOver, fail };
    Action action = Action::runHere;
    std::filesystem::path program;  // handOver: the desktop program
    // runHere: a note for standard error, "" for none; fail: the error.
    std::string message;

    // `display`: whether the environment names a display; `desktop`: the desktop program,
    // nothing when it was not found.
    static DesktopHandOver decide(const DemoOptions& options, bool display,
                                  const std::optional<std::filesystem::path>& desktop);
    // Whether this process's environment names a display (DISPLAY or WAYLAND_DISPLAY, not empty).
    static bool displayNamed();
};

}  // namespace tirel::demo
