// The demo game with the real web engine: every flow passes with the pages' own scripts, the
// timeline says which web view ran, what each page sent the SDK as the SDK received it (after
// the player's tap, before what it led to), and lists none of the player's own scripts.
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

    // Per flow: the command, after the player's tap and before the notification it leads to.
    struct Case {
        const char* flow;
        const char* command;       // as the SDK page received it
        const char* notification;  // what the game received then
    } cases[] = {
        {"login", "SDK page login.html receives sdk://login?open_id&token&timestamp&login_key", "TirelLogin"},
        {"center", "SDK page center.html receives sdk://center?msg", "TirelCenter"},
        {"pay-wallet", "SDK page pay.html receives sdk://pay?msg", "TirelPay"},
        {"pay-web", "the web cashier receives sdklite://h5quit?end_code&memo&result", "TirelPay"},
    };
    for (const auto& c : cases) {
        long tap = -1, command = -1, notified = -1, index = 0;
        for (const auto& event : document["timeline"]) {
            ++index;
            if (event["flow"] != c.flow) continue;
            const std::string text = event["text"];
            if (command < 0 && event["kind"] == "page" && text.rfind("the player t", 0) == 0) tap = index;  // taps, types, ticks
            if (command < 0 && text.rfind(c.command, 0) == 0) command = index;
            if (command >= 0 && notified < 0 && text.rfind(std::string("notification ") + c.notification, 0) == 0)
                notified = index;
        }
        EXPECT_GT(command, 0) << c.flow << ": no line " << c.command;
        EXPECT_GT(tap, 0) << c.flow << ": no tap of the player's";
        EXPECT_LT(tap, command) << c.flow << ": the tap before the command";
        EXPECT_GT(notified, command) << c.flow << ": the notification after the command";
    }
    // The timeline's last note: the peak memory of the demo and of the engine's processes.
    const auto& last = document["timeline"].back();
    ASSERT_EQ(last.value("event", ""), "memory") << last.dump();
    size_t pages = 0;
    for (const auto& process : last["processes"]) pages += process["name"] == "WebKitWebProces";
    EXPECT_EQ(pages, 1u) << "one page process for every page: " << last.dump();
    EXPECT_GT(last["peakKB"].get<long>(), 0);

    size_t scripts = 0;
    for (const auto& event : document["timeline"]) scripts += event.value("event", "") == "script";
    EXPECT_EQ(scripts, 0u) << "the SDK runs no script but its result scripts; the player's are not listed";
}

}  // namespace
