// The demo game's flows on a loaded machine: the program pinned to two cores, each taken by a
// busy loop of its own for the whole run (the load of a phone whose every core is busy), headless
// and with the real web engine. Every flow must pass: hand-offs that wait on a starved worker,
// or answers that reach the wrong order, fail them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/BusyLoops.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kDemo = fs::path(TIREL_BINARY_DIR) / "demo" / "tirel-demo";
constexpr bool kDesktopBuilt = TIREL_DEMO_HAS_DESKTOP;
constexpr unsigned kBusyLimit = 240;  // seconds; the busy loops end by then whatever happens

// Runs every flow of the demo with `webView` and --json, pinned with its busy loops to two
// cores; checks that all passed.
void expectEveryFlowPassesUnderLoad(const std::string& webView) {
    const auto cores = tirel::testing::pinToTwoCores();  // the demo inherits the pinning
    if (!cores) GTEST_SKIP() << "this machine does not give the test two cores";
    tirel::testing::TempFolder folder("tirel-demo-load");
    ASSERT_FALSE(folder.path().empty());
    tirel::testing::CommandResult run;
    {
        const tirel::testing::BusyLoops loops(*cores, kBusyLimit);
        ASSERT_TRUE(loops.running());
        run = tirel::testing::runCommand({kDemo.string(), "--web-view", webView, "--json", "--data-dir",
                                          (folder.path() / "data").string()});
    }
    const auto document = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << run.err << run.out.substr(0, 2000);
    ASSERT_EQ(document["flows"].size(), 13u);
    for (const auto& flow : document["flows"]) EXPECT_EQ(flow["outcome"], "passed") << flow.dump(2);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST(DemoUnderLoad, EveryFlowPassesHeadlessWithBusyLoopsOnItsCores) { expectEveryFlowPassesUnderLoad("headless"); }

TEST(DemoUnderLoad, EveryFlowPassesWithTheEngineAndBusyLoopsOnItsCores) {
    if (!kDesktopBuilt) GTEST_SKIP() << "this build has no web engine";
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        GTEST_SKIP() << "the web engine needs a display; run the test under xvfb-run -a";
    expectEveryFlowPassesUnderLoad("webkit");
}

}  // namespace
