// tirel-tool command, run as the integrator runs it: what the SDK's controller did with a
// command address from the operator's page.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"

namespace {

using tirel::testing::CommandResult;
using tirel::testing::runTool;

TEST(CommandCommands, ReportsWhatTheControllerDid) {
    struct Case {
        std::string url;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"sdk://login?open_id=o1&token=t1&timestamp=17&login_key=k1",
         R"({"allowed":false,"closed":true,"notifications":[{"name":"TirelLogin","object":""}],
             "defaults":{"open_id":"o1"},"keychain":{"login_key":"k1"},"opened":[],"payOrder":null,
             "login":{"openId":"o1","token":"t1","timestamp":"17"}})"},
        // A value that does not decode removes its key: null.
        {"sdk://set?a=b=c&b=%E4%B8%AD&x=%FF&login_key=zz",
         R"({"allowed":false,"closed":false,"notifications":[],"defaults":{"a=b":"c","b":"中","x":null},
             "keychain":{"login_key":"zz"},"opened":[],"payOrder":null,"login":null})"},
        {"sdk://zobrel?partner%3D%222088%22%26total_fee%3D%226.00%22?",
         R"({"allowed":false,"closed":false,"notifications":[],"defaults":{},"keychain":{},"opened":[],
             "payOrder":"partner=\"2088\"&total_fee=\"6.00\"","login":null})"},
        {"sdk://open=https://apps.example/app/id1",
         R"({"allowed":false,"closed":false,"notifications":[],"defaults":{},"keychain":{},
             "opened":["https://apps.example/app/id1"],"payOrder":null,"login":null})"},
        {"sdk://pay?msg=a=b",
         R"({"allowed":false,"closed":true,"notifications":[{"name":"TirelPay","object":"a=b"}],"defaults":{},
             "keychain":{},"opened":[],"payOrder":null,"login":null})"},
        {"SDK://login?open_id=o1",
         R"({"allowed":true,"closed":false,"notifications":[],"defaults":{},"keychain":{},"opened":[],
             "payOrder":null,"login":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const CommandResult run = runTool({"command", c.url});
        // Asserted, so that a failed run ends the test with the tool's error text before the
        // checks below read its output.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(run.out.back(), '\n');
        EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);  // one line
        // Both sides are parsed, so spacing in the expected text does not count, but ordered_json
        // compares the order of the keys too.
        EXPECT_EQ(nlohmann::ordered_json::parse(run.out), nlohmann::ordered_json::parse(c.json));
    }
}

// A usage error gives exit code 2, no output, and an error text that names the command. An extra
// argument is refused even after a well-formed address, and ://pay fails because its scheme is
// empty.
TEST(CommandCommands, UsageErrors) {
    // A text without a scheme is no address of a page at all.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"command"}, {"command", "sdk://exit", "extra"}, {"command", "not-a-url"}, {"command", "://pay"}}) {
        const CommandResult run = runTool(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("command"), std::string::npos);
    }
}

}  // namespace
