// Reading the automatic-login reply: which bodies log in, which values are taken, and the
// console's autologin-reply command over the same reader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sdk/class/AutoLoginReply.h"
#include "tests/support/CommandRunner.h"

namespace {

using tirel::AutoLoginReply;
using Values = AutoLoginReply::Values;

// The fields not set here keep their defaults, so comparing against the result also shows that
// nothing else was read.
Values openIdOnly(const std::string& openId) {
    Values values;
    values.openId = openId;
    return values;
}

TEST(AutoLoginReply, ReadsTheKnownKeysWithThePattern) {
    struct Case {
        const char* name;
        std::string body;
        // Separate from success: a body with "open_id":"" carries the key, yet does not log in.
        bool carriesOpenIdKey;
        bool success;
        Values values;
    };
    Values full;
    full.openId = "u1";
    full.token = "tok1";
    full.timestamp = "1700000000";
    full.loginKey = "LK1";
    full.autoLogin = "1";
    // Expected where the open id is empty: the login fails, but the token is still taken.
    Values tokenOnly;
    tokenOnly.token = "t1";
    Values spaced = openIdOnly("u0");
    spaced.token = "t2";
    // "ab-cd" is taken up to the hyphen, which is outside the value set, so "ab" remains and the
    // login still succeeds.
    Values cut = openIdOnly("u1");
    cut.token = "ab";
    // Dots, colons and slashes do not end a value as the hyphen does, so the whole address is
    // expected.
    Values addresses = openIdOnly("u1");
    addresses.newServer = "http://h.example:8080/x";
    addresses.cdnVersion = "2016.1";

    // The body is matched as text, not parsed as JSON, and the cases mark the limits. The exact
    // text "open_id": must occur, with no space before the colon, or nothing at all is read. Once
    // it does, each key may have one space before its colon but not two. Numbers may stand without
    // quotes, an empty value is no match, and the last match for a key wins.
    const std::vector<Case> cases = {
        {"the operator's reply, timestamp and auto_login bare numbers",
         R"({"open_id":"u1","token":"tok1","timestamp":1700000000,"login_key":"LK1","auto_login":1})", true, true, full},
        {"empty open id", R"({"open_id":"","token":"t1"})", true, false, tokenOnly},
        {"no \"open_id\": text: nothing is read", R"({"token":"t1","open_id" :"u1"})", false, false, {}},
        {"two spaces before the colon do not match", R"({"open_id":"u0","token"  :"t1"})", true, true,
         openIdOnly("u0")},
        {"one space on each side of the colon matches", R"({"open_id":"u0","token" : "t2"})", true, true, spaced},
        {"a value ends before a character outside the value set", R"({"open_id":"u1","token":"ab-cd"})", true, true,
         cut},
        {"dots, colons and slashes belong to the value",
         R"({"open_id":"u1","new_server":"http://h.example:8080/x","cdn_version":"2016.1"})", true, true, addresses},
        {"a key in another letter case is ignored", R"({"open_id":"","OPEN_ID":"u9"})", true, false, {}},
        {"a later match overrides an earlier one", R"({"open_id":"a","open_id":"b"})", true, true, openIdOnly("b")},
        {"a later empty value does not clear an earlier one", R"({"open_id":"a","open_id":""})", true, true,
         openIdOnly("a")},
        {"letters beyond ASCII are word characters", R"({"open_id":"勇者"})", true, true, openIdOnly("勇者")},
        {"a line break may stand after the colon", "{\"open_id\":\n\"u1\"}", true, true, openIdOnly("u1")},
        {"a body that is not UTF-8 carries nothing", "{\"open_id\":\"u1\xff\"}", false, false, {}},
        {"an empty body", "", false, false, {}},
    };
    for (const auto& c : cases) {
        // Names the failing case, since all of them share the checks below.
        SCOPED_TRACE(c.name);
        const AutoLoginReply reply = AutoLoginReply::read(c.body);
        EXPECT_EQ(reply.carriesOpenIdKey(), c.carriesOpenIdKey);
        EXPECT_EQ(reply.success(), c.success);
        // Compares the whole set, so a value read into the wrong field fails as well as a missing
        // one.
        EXPECT_EQ(reply.values(), c.values);
    }
}

TEST(AutoLoginReply, TellsWhetherACdnVersionWasCarried) {
    // The manager applies a carried CDN version even when the login fails, and leaves its
    // own alone when none was carried, also an empty one that was.
    EXPECT_FALSE(AutoLoginReply::read(R"({"open_id":"u1"})").carriesCdnVersion());
    // The empty open id makes the login fail, while the CDN version beside it is still read and
    // reported as carried.
    const auto failed = AutoLoginReply::read(R"({"open_id":"","cdn_version":"9"})");
    EXPECT_FALSE(failed.success());
    EXPECT_TRUE(failed.carriesCdnVersion());
    EXPECT_EQ(failed.values().cdnVersion, "9");
    // Without the open id key nothing is read, the CDN version included.
    EXPECT_FALSE(AutoLoginReply::read(R"({"cdn_version":"9"})").carriesCdnVersion());
    // A cdn_version whose value cannot be read is no match.
    EXPECT_FALSE(AutoLoginReply::read(R"({"open_id":"u1","cdn_version":""})").carriesCdnVersion());
}

// Fixes the tool's three exit codes: 0 when the reply could be read, 1 when nothing was read from
// it, and 2 for wrong arguments.
TEST(AutoLoginReplyCommand, PrintsWhatTheSdkTakesFromABody) {
    using tirel::testing::runTool;
    struct Case {
        const char* name;
        std::string body;
        std::string out;
    };
    // The output shows the values as the reader took them, not as sent: "tok-1" comes out as
    // "tok", and the bare numbers 1700000000 and 1 come out as text. Keys that were not in the
    // body are printed with empty values.
    const std::vector<Case> cases = {
        {"logged in",
         R"({"open_id":"u1","token":"tok-1","timestamp":1700000000,"login_key":"LK1","auto_login":1,"cdn_version":"7"})",
         R"({"success":true,"values":{"cdn_version":"7","new_server":"","open_id":"u1","token":"tok",)"
         R"("timestamp":"1700000000","login_key":"LK1","auto_login":"1"}})"
         "\n"},
        {"empty open id", R"({"open_id":"","new_server":"s2"})",
         R"({"success":false,"values":{"cdn_version":"","new_server":"s2","open_id":"","token":"",)"
         R"("timestamp":"","login_key":"","auto_login":""}})"
         "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = runTool({"autologin-reply"}, c.body);
        // Also 0 for the empty open id: a failed login is a result to print, not an error of the
        // tool.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // No reply at all: the SDK reads nothing from it, and the tool says why.
    const std::string nothingRead = R"({"success":false,"values":{"cdn_version":"","new_server":"","open_id":"",)"
                                    R"("token":"","timestamp":"","login_key":"","auto_login":""}})"
                                    "\n";
    // Each body is paired with a part of the message expected for it. The second is valid JSON
    // with a usable id, but the space before the colon keeps the "open_id": text from occurring.
    const std::vector<std::pair<std::string, std::string>> notReplies = {
        {"<html>502 Bad Gateway</html>", "no \"open_id\": key"},
        {R"({"open_id" : "u1"})", "no \"open_id\": key"},
        {"{\"open_id\":\"u\xff\"}", "not UTF-8 text"},
    };
    for (const auto& [body, why] : notReplies) {
        SCOPED_TRACE(body);
        const auto run = runTool({"autologin-reply"}, body);
        EXPECT_EQ(run.exitCode, 1);
        // The full result with empty values is printed even on failure, so whoever reads the
        // output gets the same shape either way.
        EXPECT_EQ(run.out, nothingRead);
        // Looks for the reason anywhere in the error text, leaving the wording around it free.
        EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    }
    // The command takes no file name; an extra argument is misuse and must be explained on the
    // error output.
    const auto misuse = runTool({"autologin-reply", "body.json"});
    EXPECT_EQ(misuse.exitCode, 2);
    EXPECT_FALSE(misuse.err.empty());
}

}  // namespace
