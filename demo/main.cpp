// tirel-demo: a small host game that runs every flow of the SDK against the sandbox peers on
// this machine (real HTTP on loopback, real crypto, persistent stores, the headless view tree
// and web view) and prints, step by step, what the game called, what crossed the network and
// what the game received. The same source makes both of the demo's programs: tirel-demo,
// without the web engine (TIREL_DEMO_WEBKIT 0), which hands runs that want the engine or the
// window over to the desktop program where that is built (TIREL_DEMO_HANDS_OVER), and
// tirel-demo-desktop, with the engine and the window.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "DataFolder.h"
#include "DemoGame.h"
#include "DemoOptions.h"
#include "DesktopHandOver.h"
#include "DesktopProgram.h"
#include "FlowCatalog.h"
#include "FlowRunner.h"
#include "ProcessMemory.h"
#include "ScreenshotWriter.h"
#include "StallReport.h"
#include "Timeline.h"
#include "TimelineReport.h"
#include <tirel/platform/linux/BundleLocation.h>
#include <tirel/platform/foundation/ThreadRunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/version.h>
#include "WindowDemo.h"

#if TIREL_DEMO_WEBKIT
#include <tirel/platform/webkit/WebKitWebView.h>
#endif

namespace {

using namespace tirel::demo;

// The peak memory of the demo's processes, as the timeline's last line.
void recordMemory(Timeline& timeline) {
    const auto processes = ProcessMemory::selfAndChildren();
    long total = 0;
    std::string parts;
    tirel::platform::Value::List list;
    for (const auto& process : processes) {
        total += process.peakKB;
        parts += (parts.empty() ? "" : ", ") + process.name + " " + std::to_string((process.peakKB + 512) / 1024) + " MB";
        list.push_back(tirel::platform::Value::dict(
            {{"name", process.name}, {"peakKB", tirel::platform::Value(static_cast<int64_t>(process.peakKB))}}));
    }
    if (processes.empty()) return;
    timeline.record(EventKind::Note,
                    "memory: the demo's " +
                        (processes.size() == 1 ? std::string("process peaked at ")
                                               : std::to_string(processes.size()) + " processes peaked at ") +
                        std::to_string((total + 512) / 1024) + " MB" + (processes.size() == 1 ? "" : " together at most") +
                        " (" + parts + ")",
                    {{"event", tirel::platform::Value("memory")},
                     {"peakKB", tirel::platform::Value(static_cast<int64_t>(total))},
                     {"processes", tirel::platform::Value(std::move(list))}});
}

// `folder` is tirel-demo's: the game's bundle and default data folder are found from it.
int runDemo(const DemoOptions& options, const std::filesystem::path& folder) {
    // The real engine where it was built in and a display can be opened; asked for by name, it
    // must be there.
    bool engine = false;
#if TIREL_DEMO_WEBKIT
    if (options.webView != std::optional<std::string>("headless")) {
        std::string why;
        engine = tirel::platform::WebKitWebView::available(&why);
        if (!engine && options.webView) {
            std::cerr << "tirel-demo: the web engine needs a display: " << why
                      << " (run under xvfb-run -a, or use --web-view headless)\n";
            return 1;
        }
        if (!engine) std::cerr << "tirel-demo: " << why << "; using the headless web view\n";
    }
#else
    if (options.webView == std::optional<std::string>("webkit")) {
        std::cerr << "tirel-demo: this build has no web engine (TIREL_WEB_VIEW=headless); use --web-view headless\n";
        return 1;
    }
#endif
    std::vector<const Flow*> flows;
    for (const auto& name : options.flows) flows.push_back(FlowCatalog::find(name));
    if (flows.empty())
        for (const auto& flow : FlowCatalog::all()) flows.push_back(&flow);

    // Beside the program in the build tree, under the prefix once installed.
    const auto bundleDir = tirel::platform::BundleLocation::findFrom(folder, "bundle", "share/tirel/demo/bundle");
    if (!bundleDir) {
        std::cerr << "tirel-demo: the game's bundle (Info.json) is neither beside the program nor in "
                     "share/tirel/demo/bundle\n";
        return 1;
    }
    const auto dataDir = options.dataDir ? options.dataDir
                                         : DataFolder::standard(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!dataDir) {
        std::cerr << "tirel-demo: neither XDG_DATA_HOME nor HOME names a folder for the game's stores; use --data-dir\n";
        return 1;
    }
    std::unique_ptr<ScreenshotWriter> screenshots;
    if (options.screenshotDir) {
        screenshots = std::make_unique<ScreenshotWriter>(*options.screenshotDir);
        if (const auto problem = screenshots->prepare()) {
            std::cerr << "tirel-demo: " << *problem << "\n";
            return 1;
        }
    }

    // Lines come from the run-loop thread and from the sandbox servers' threads.
    std::mutex output;
    auto print = [&](const std::string& line) {
        if (options.json) return;
        std::lock_guard lock(output);
        std::cout << line << std::endl;
    };
    Timeline timeline;
    if (!options.json) timeline.setListener([&](const TimelineEvent& event) { print(TimelineReport::line(event)); });

    print("Tirel demo: the SDK's flows against the sandbox on this machine");
    std::vector<FlowOutcome> outcomes;
    StallReport stalls;
    {
        DemoGame game(timeline, *dataDir, *bundleDir, engine);
        if (const auto problem = game.start()) {
            std::cerr << "tirel-demo: " << *problem << "\n";
            return 1;
        }
        game.setScreenshots(screenshots.get());
        if (options.stalls) game.runLoop().setStallMonitor(stalls.monitor());
        if (options.window) {
            WindowDemo window(game, print, screenshots.get());
            if (const auto problem = window.start()) {
                std::cerr << "tirel-demo: " << *problem << "\n";
                return 1;
            }
            outcomes = options.flows.empty() ? window.playByHand() : window.play(flows);
        } else {
            outcomes = FlowRunner(game, print).run(flows);
        }
        game.runLoop().setStallMonitor(nullptr);
        recordMemory(timeline);  // while the engine's processes still run
    }
    const double total = timeline.elapsed();
    timeline.setListener(nullptr);

    bool passed = true;
    for (const auto& outcome : outcomes) passed = passed && outcome.passed();
    if (options.json)
        std::cout << TimelineReport::json(timeline.events(), outcomes, total) << std::endl;
    else
        print(TimelineReport::summary(outcomes, total));
    if (options.stalls) {
        for (const auto& line : stalls.lines()) (options.json ? std::cerr : std::cout) << line << "\n";
    }
    return passed ? 0 : 1;
}

#if TIREL_DEMO_HANDS_OVER
// The engine and the window are the desktop program's: hands the run over to it when they are
// wanted. Returns only when the run stays here (nothing) or must stop (the exit status).
std::optional<int> handOverWhenWanted(const DemoOptions& options, const std::filesystem::path& folder, char** argv) {
    const auto handOver = DesktopHandOver::decide(options, DesktopHandOver::displayNamed(), DesktopProgram::find(folder));
    switch (handOver.action) {
        case DesktopHandOver::Action::runHere:
            if (!handOver.message.empty()) std::cerr << "tirel-demo: " << handOver.message << "\n";
            return std::nullopt;
        case DesktopHandOver::Action::fail:
            std::cerr << "tirel-demo: " << handOver.message << "\n";
            return 1;
        case DesktopHandOver::Action::handOver:
            break;
    }
    const auto why = DesktopProgram::replaceProcess(handOver.program, argv, folder);
    std::cerr << "tirel-demo: " << handOver.program.string() << " cannot be started: " << why << "\n";
    return 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = DemoOptions::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "tirel-demo: " << error << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << DemoOptions::usage();
        return 0;
    }
    if (options->version) {
        std::cout << "tirel-demo " << tirel::version() << "\n";
        return 0;
    }
    if (options->list) {
        for (const auto& flow : FlowCatalog::all()) std::cout << flow.name << "\t" << flow.title << "\n";
        return 0;
    }
#if TIREL_DEMO_WEBKIT
    // Started by tirel-demo, which may lie in another folder.
    const auto folder = DesktopProgram::demoFolder();
#else
    const auto folder = tirel::platform::BundleLocation::programFolder();
#endif
#if TIREL_DEMO_HANDS_OVER
    if (const auto status = handOverWhenWanted(*options, folder, argv)) return *status;
#endif
    try {
        return runDemo(*options, folder);
    } catch (const std::exception& failure) {
        std::cerr << "tirel-demo: " << failure.what() << "\n";
        return 1;
    }
}
