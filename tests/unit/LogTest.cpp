#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include "tests/support/TestPlatform.h"

using tirel::platform::Log;

namespace {

// A log whose sink keeps every line it is handed.
class LogSinkTest : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    Log log{[this](std::string_view line) { lines.emplace_back(line); }};

    std::string written(std::string_view message) {
        lines.clear();
        log.write(message);
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? std::string() : lines.back();
    }
};

}  // namespace

TEST_F(LogSinkTest, RegisteredSecretsNeverReachTheSink) {
    const std::string appKey = "5738291946317350";
    const std::string password = "p@ss w0rd!\"x";
    const std::string loginKey = "lk-7Hq2";
    log.addSecret(appKey);
    log.addSecret(password);
    log.addSecret(loginKey);
    struct Case {
        std::string message;
        std::string secret;
    };
    const Case cases[] = {
        {"string to sign: a=1&b=2&" + appKey, appKey},
        {"login with " + password, password},
        {"body: p%40ss%20w0rd%21%22x", "p%40ss%20w0rd%21%22x"},       // component-escaped
        {"list: p@ss%20w0rd!%22x", "p@ss%20w0rd!%22x"},                // signed-list escaped
        {R"(json: {"pw":"p@ss w0rd!\"x"})", R"(p@ss w0rd!\"x)"},       // JSON-escaped
        {"saved " + loginKey + " twice " + loginKey, loginKey},
    };
    for (const auto& c : cases) {
        std::string line = written(c.message);
        EXPECT_EQ(line.find(c.secret), std::string::npos) << line;
        EXPECT_NE(line.find("***"), std::string::npos) << line;
    }
}

TEST_F(LogSinkTest, ASecretThatContainsAnotherIsBlottedWhole) {
    log.addSecret("abcd1234");
    log.addSecret("abcd1234efgh5678");
    EXPECT_EQ(written("token abcd1234efgh5678 and abcd1234"), "token *** and ***");
}

TEST_F(LogSinkTest, SecretNamedPairsAreBlotted) {
    struct Case {
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        // A signed page address keeps its readable entries and loses its signature and key.
        {"load http://cdn.example.com/h5/login.html?app_id=7&login_key=k1k1k1&open_id=42&sign=0123abcd",
         "load http://cdn.example.com/h5/login.html?app_id=7&login_key=***&open_id=42&sign=***"},
        {"open_id=42&token=tok-1#frag", "open_id=42&token=***#frag"},
        {"username=bob&password=hunter2&remember=1", "username=***&password=***&remember=1"},
        {R"(reply {"open_id":"42","token" : "tk 9","login_key":"a\"b"})",
         R"(reply {"open_id":"42","token" : "***","login_key":"***"})"},
        {R"(cmd {\"token\":\"tk-9\",\"tid\":\"t1\"})", R"(cmd {\"token\":\"***\",\"tid\":\"t1\"})"},
        {R"(order partner="2088"&sign="c2ln+bmF0/dXJl=="&sign_type="RSA")",
         R"(order partner="2088"&sign="***"&sign_type="RSA")"},
        // The same address escaped inside another one.
        {"next=http%3A%2F%2Fh%2Fp%3Fa%3D1%26sign%3Ddeadbeef%26b%3D2",
         "next=http%3A%2F%2Fh%2Fp%3Fa%3D1%26sign%3D***%26b%3D2"},
        {"hand-off %7B%22dataString%22%3A%22partner%3D%5C%222088%5C%22%26sign%3D%5C%22c2ln%5C%22%22%7D",
         "hand-off %7B%22dataString%22%3A%22partner%3D%5C%222088%5C%22%26sign%3D%5C%22***%5C%22%22%7D"},
        {"access_token=xyz; appKey: k-1, Token=T", "access_token=***; appKey: ***, Token=***"},
        {"{\"req_data\":\"0000ac00MIGf\"}", "{\"req_data\":\"***\"}"},
        // An empty value stays visible as empty; a key without a value is left alone.
        {"token=&x=1 token expired", "token=&x=1 token expired"},
        {"sign_type=RSA design=x", "sign_type=RSA design=***"},
        {"unterminated \"token\":\"abc", "unterminated \"token\":\"***"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.message), c.expected) << c.message;
}

TEST_F(LogSinkTest, ShortSecretsAreLeftToThePairRules) {
    log.addSecret("abc");
    EXPECT_EQ(written("abcdef password=abc"), "abcdef password=***");
}

TEST(LogPlatform, TheInstalledLogRedactsBeforeItsSink) {
    auto& log = tirel::testing::currentPlatform().log();
    log.addSecret("5738291946317350");
    log.write("signing with 5738291946317350 for http://h/p?open_id=1&sign=feedface");
    ASSERT_EQ(tirel::testing::logLines().size(), 1u);
    const std::string& line = tirel::testing::logLines().front();
    EXPECT_EQ(line, "signing with *** for http://h/p?open_id=1&sign=***");
}
