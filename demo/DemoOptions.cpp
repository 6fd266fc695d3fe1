/*
 * Reads the words of the command line into a DemoOptions value and holds the usage text that
 * describes them. Parsing is one pass from left to right: a switch sets a flag, while an option
 * with a value also consumes the word after it. The first word that does not fit ends the pass
 * with a reason and no options, so a caller never gets a half-filled value. Flow names are checked
 * against FlowCatalog during the pass, but folders are taken as they stand.
 */
#include "DemoOptions.h"

#include "FlowCatalog.h"

namespace tirel::demo {

// The first element is already read as an option, so the program's own name must be left out. An
// empty list gives the defaults, and `error` is written only on failure.
std::optional<DemoOptions> DemoOptions::parse(const std::vector<std::string>& arguments, std::string& error) {
    DemoOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Captures `i` by reference so that taking a value also moves the loop past it: with
        // "--flow", "a", "--json", `i` goes from 0 to 1 here and the loop goes on at 2. An empty
        // word counts as missing, but one that starts with dashes is taken as the value.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = argument + " needs a value";
                return false;
            }
            into = arguments[++i];
            return true;
        };
        std::string text;
        if (argument == "--flow") {
            if (!value(text)) return std::nullopt;
            if (!FlowCatalog::find(text)) {
                error = "unknown flow \"" + text + "\" (tirel-demo --list shows the flows)";
                return std::nullopt;
            }
            // Order and repeats are kept, so naming a flow twice lists it twice.
            options.flows.push_back(text);
        } else if (argument == "--window") {
            options.window = true;
        } else if (argument == "--web-view") {
            if (!value(text)) return std::nullopt;
            if (text != "webkit" && text != "headless") {
                error = "--web-view is webkit or headless, not \"" + text + "\"";
                return std::nullopt;
            }
            // A repeated option overwrites the earlier value, so the last one counts; the two
            // folders behave the same way.
            options.webView = text;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--screenshot") {
            if (!value(text)) return std::nullopt;
            options.screenshotDir = text;
        } else if (argument == "--data-dir") {
            if (!value(text)) return std::nullopt;
            options.dataDir = text;
        } else if (argument == "--stalls") {
            options.stalls = true;
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--help" || argument == "-h") {
            // Only a flag, as with --list and --version: parsing goes on, and a bad word after it
            // still fails the whole line.
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else {
            error = "unknown argument \"" + argument + "\" (tirel-demo --help shows the usage)";
            return std::nullopt;
        }
    }
    return options;
}

std::string DemoOptions::usage() {
    return "usage: tirel-demo [--window] [--flow NAME]... [--web-view webkit|headless] [--json]\n"
           "                  [--screenshot DIR] [--data-dir DIR] [--stalls] [--list] [--version]\n"
           "  Runs the SDK's flows against the sandbox on this machine and prints what happened.\n"
           "  --window          show the game in a desktop window: with --flow, the scripted\n"
           "                    player plays those flows in it; without, a button per flow\n"
           "                    lets a person play them, counted like scripted ones (F2 turns\n"
           "                    the device; Ctrl+Q or closing the window ends)\n"
           "  --flow NAME       run only this flow (repeatable; default: every flow in order)\n"
           "  --web-view KIND   webkit: the real web engine (needs a display; the default where it\n"
           "                    was built in), the pages' own scripts run; headless: the stand-in,\n"
           "                    the player acts as the pages' scripts\n"
           "  --json            print the timeline and the outcomes as one JSON document instead\n"
           "  --screenshot DIR  write PNG pictures of the screen during and after each flow\n"
           "  --data-dir DIR    the folder of the game's stores (default: $XDG_DATA_HOME/tirel-demo,\n"
           "                    or ~/.local/share/tirel-demo); each run starts afresh, removing the\n"
           "                    stores it left\n"
           "  --stalls          time the run loop's tasks and list the longest ones the SDK ran\n"
           "                    (on standard error with --json)\n"
           "  --list            list the flows\n"
           "  --version         print the version of the SDK the demo runs\n"
           "  Exit status: 0 when every flow passed, 1 when one failed, 2 on a usage error.\n";
}

}  // namespace tirel::demo
