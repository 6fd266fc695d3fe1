#include <gtest/gtest.h>

#include <chrono>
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

// Where occurrences overlap or touch, of one secret or of two that share characters, all of
// them goes: blotting one occurrence must not leave the rest of another standing.
TEST_F(LogSinkTest, OverlappingOccurrencesLeaveNoPartVisible) {
    for (const char* secret : {"aaaa1aaaa", "abcdWXYZ", "WXYZefgh", "QQQQJJ", "JJKKKK"}) log.addSecret(secret);
    struct Case {
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"key aaaa1aaaa1aaaa end", "key *** end"},
        {"key aaaa1aaaa1aaaa1aaaa end", "key *** end"},
        {"key abcdWXYZefgh end", "key *** end"},
        {"key QQQQJJKKKK end", "key *** end"},
        {"key WXYZefghabcdWXYZ end", "key *** end"},
        // Escaped, the occurrences overlap in the same way.
        {"key aaaa%31aaaa%31aaaa end", "key *** end"},
        {"key abcd\\u0057XYZefgh end", "key *** end"},
        {"key aaaa1aaa and aaaa1 end", "key aaaa1aaa and aaaa1 end"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.message), c.expected) << c.message;
}

// A secret with a space, a solidus and characters beyond ASCII (one beyond U+FFFF), in each
// way that an address, a form or a JSON writer may put it down, and mixtures of them.
TEST_F(LogSinkTest, EveryEscapedFormOfASecretIsBlotted) {
    log.addSecret("Kj7 R/\xc3\xa9\xf0\x9f\x98\x80");
    const char* const forms[] = {
        "Kj7%20R%2F%C3%A9%F0%9F%98%80",                                     // percent, upper case
        "Kj7%20R%2f%c3%a9%f0%9f%98%80",                                     // percent, lower case
        "Kj7+R%2F%C3%A9%F0%9F%98%80",                                       // "+" for the space
        "Kj7 R\\/\\u00e9\\ud83d\\ude00",                                    // JSON, \u escapes
        "\\u004B\\u006A\\u0037\\u0020\\u0052\\u002F\\u00E9\\uD83D\\uDE00",  // JSON, all escaped
        "Kj7%20R%5C%2F%5Cu00e9%5Cud83d%5Cude00",                            // JSON, then percent
        "Kj7+R/\\u00e9%F0%9F%98%80",                                        // a mixture
    };
    for (const char* form : forms) EXPECT_EQ(written(std::string("seen ") + form + " end"), "seen *** end") << form;
    // A near miss stays readable.
    EXPECT_EQ(written("seen Kj7%20R%2F%C3%A9 end"), "seen Kj7%20R%2F%C3%A9 end");
}

// A page that navigates to an address of megabytes (here made of a secret repeated) makes one
// readable line: every occurrence blotted, then cut, never a part of a secret left.
TEST_F(LogSinkTest, AHugeMessageIsRedactedThenCut) {
    const std::string appKey = "5738291946317350";
    log.addSecret(appKey);
    std::string address = "sdk://";
    while (address.size() < (1u << 20)) address += appKey + "/";
    const std::string line = written("refused the command \"" + address + "&sign=" + appKey + "\"");
    EXPECT_LE(line.size(), Log::kMaxMessageLength + 40);
    EXPECT_EQ(line.find(appKey.substr(0, 6)), std::string::npos) << line.substr(0, 200);
    EXPECT_EQ(line.rfind("refused the command \"sdk://***", 0), 0u) << line.substr(0, 200);
    EXPECT_NE(line.find(" more bytes)"), std::string::npos) << line.substr(line.size() - 60);

    // A cut never splits a character.
    const std::string wide = written(std::string(Log::kMaxMessageLength - 1, 'a') + "勇者");
    EXPECT_EQ(wide.substr(0, Log::kMaxMessageLength - 1), std::string(Log::kMaxMessageLength - 1, 'a'));
    EXPECT_EQ(wide.substr(Log::kMaxMessageLength - 1, 3), "...");
    // One that fits is left whole.
    const std::string fits(Log::kMaxMessageLength, 'b');
    EXPECT_EQ(written(fits), fits);
}

TEST(LogLevels, TheHostsLevelChoosesWhatIsWritten) {
    using Level = Log::Level;
    std::vector<Log::Entry> entries;
    std::vector<std::string> messages;
    Log log{Log::EntrySink([&](const Log::Entry& entry) {
        entries.push_back(entry);
        messages.emplace_back(entry.message);
    })};
    EXPECT_EQ(log.level(), Level::Info) << "info unless the host chooses";
    struct Case {
        Level chosen;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {Level::Error, {"e"}},
        {Level::Warning, {"e", "w"}},
        {Level::Info, {"e", "w", "i", "plain"}},
        {Level::Debug, {"e", "w", "i", "d", "plain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Log::nameOf(c.chosen)));
        entries.clear();
        messages.clear();
        log.setLevel(c.chosen);
        const auto before = std::chrono::system_clock::now();
        log.error("e");
        log.warning("w");
        log.info("i");
        log.debug("d");
        log.write("plain");
        EXPECT_EQ(messages, c.written);
        for (const auto& entry : entries) EXPECT_GE(entry.time, before);
    }
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].level, Level::Error);
    EXPECT_EQ(entries[4].level, Level::Info) << "write() without a level is info";

    // Secrets are blotted at every level, and the line format carries the time and the level.
    log.addSecret("hunter22");
    log.error("password hunter22 refused");
    ASSERT_EQ(messages.back(), "password *** refused");
    const std::string line = Log::format(entries.back());
    // "YYYY-MM-DDTHH:MM:SS.mmmZ error: ...": digits where the pattern has a 9.
    const std::string pattern = "9999-99-99T99:99:99.999Z error: password *** refused";
    ASSERT_EQ(line.size(), pattern.size()) << line;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '9') {
            EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
        } else {
            EXPECT_EQ(line[i], pattern[i]) << line;
        }
    }
    const Log::Entry epoch{Level::Warning, std::chrono::system_clock::time_point(std::chrono::milliseconds(1250)), "m"};
    EXPECT_EQ(Log::format(epoch), "1970-01-01T00:00:01.250Z warning: m");
}

TEST(LogPlatform, TheInstalledLogRedactsBeforeItsSink) {
    auto& log = tirel::testing::currentPlatform().log();
    log.addSecret("5738291946317350");
    log.write("signing with 5738291946317350 for http://h/p?open_id=1&sign=feedface");
    ASSERT_EQ(tirel::testing::logLines().size(), 1u);
    const std::string& line = tirel::testing::logLines().front();
    EXPECT_EQ(line, "signing with *** for http://h/p?open_id=1&sign=***");
}
