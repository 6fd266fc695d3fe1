/*
 * Decides from the options, the display and the desktop program's path where a run takes place.
 * The checks in decide() depend on their order, as each relies on what the earlier ones ruled out.
 */
#include "DesktopHandOver.h"

#include <cstdlib>

#include "DemoOptions.h"
#include "DesktopProgram.h"

namespace tirel::demo {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// What is missing, for a message that starts with what needs it.
std::string missing() {
    return " needs " + DesktopProgram::name() + ", which is neither beside this program nor in " +
           DesktopProgram::underPrefix().string() + " under its prefix";
}

}  // namespace

DesktopHandOver DesktopHandOver::decide(const DemoOptions& options, bool display,
                                        const std::optional<std::filesystem::path>& desktop) {
    // With no web view named, the empty optional equals neither, so both flags are false.
    const bool engineNamed = options.webView == std::optional<std::string>("webkit");
    const bool headlessNamed = options.webView == std::optional<std::string>("headless");
    // A wanted window outranks a named headless view, so --window goes on to the checks below.
    if (!options.window && headlessNamed) return {};
    if (!options.window && !engineNamed && !display)
        // As the engine's own check says it.
        return {Action::runHere, {}, "no display (DISPLAY is not set); using the headless web view"};
    if (desktop) return {Action::handOver, *desktop, {}};
    if (options.window) return {Action::fail, {}, "the desktop window" + missing()};
    if (engineNamed) return {Action::fail, {}, "the web engine" + missing() + " (use --web-view headless)"};
    // Left for here: no window, no web view named, a display present and no desktop program.
    return {Action::runHere, {}, "the web engine" + missing() + "; using the headless web view"};
}

bool DesktopHandOver::displayNamed() { return named("DISPLAY") || named("WAYLAND_DISPLAY"); }

}  // namespace tirel::demo
