#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tirel::demo {

// The command line of tirel-demo:
//   tirel-demo [--window] [--flow NAME]... [--web-view webkit|headless] [--json] [--screenshot DIR]
//              [--data-dir DIR] [--stalls] [--list] [--help] [--version]
// A plain value; parse() checks the flow names against the catalogue.
struct DemoOptions {
    std::vector<std::string> flows;  // empty: every flow, in the catalogue's order
    // "webkit" (the real engine) or "headless"; nothing: the engine where it was built in.
    std::optional<std::string> webView;
    bool json = false;
    bool window = false;  // show the game in a desktop window (with no flow named: a person plays)
    std::optional<std::filesystem::path> screenshotDir;
    std::optional<std::filesystem::path> dataDir;  // nothing: DataFolder::standard()
    bool stalls = false;                           // report the longest SDK tasks on the run loop
    bool list = false;
    bool help = false;
    bool version = false;

    // The options, or nothing with a one-line reason in `error`.
    static std::optional<DemoOptions> parse(const std::vector<std::string>& arguments, std::string& error);
    static std::string usage();
};

}  // namespace tirel::demo
