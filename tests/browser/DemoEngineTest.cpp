// The demo game with the real web engine: every flow passes with the pages' own scripts, and
// the timeline says which web view ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include <tirel/platform/webkit/WebKitWebView.h>
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoWithTheEngine, EveryFlowPassesAndTheTimelineNamesTheEngine) {
    std::string why;
    if (!tirel::platform::WebKitWebView::available(&why))
        GTEST_SKIP() << "the web engine needs a display: " << why << "; run the tests under xvfb-run -a";
    tirel::testing::TempFolder folder("tirel-demo-engine");
    ASSERT_FALSE(folder.path().empty());
    const fs::path out = folder.path() / "stdout", err = folder.path() / "stderr";
    const std::string command = std::string("'") + TIREL_BINARY_DIR + "/demo/tirel-demo' --web-view webkit --json --data-dir '" +
                                (folder.path() / "data").string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::ifstream errors(err);
    ASSERT_EQ(status, 0) << std::string((std::istreambuf_iterator<char>(errors)), {}) << text.substr(0, 4000);
    const auto document = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(document.is_object()) << text.substr(0, 2000);
    EXPECT_TRUE(document["passed"].get<bool>());
    ASSERT_EQ(document["flows"].size(), 13u);
    bool named = false;
    for (const auto& event : document["timeline"])
        if (event.value("event", "") == "web-view")
            named = event["text"].get<std::string>().find("WebKitGTK") != std::string::npos && event["engine"] == true;
    EXPECT_TRUE(named) << "the timeline names the engine";
}

}  // namespace
