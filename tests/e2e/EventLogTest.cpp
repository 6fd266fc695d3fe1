// The event log: reports reach the sandbox operator with the saved session and the sorted,
// signed entries and the body "type=focus-c"; the request's form; reports whose address is
// not valid are not sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <tirel/testing/ManualRunLoop.h>
#include "tests/support/FakeHttpClient.h"
#include "tests/support/OperatorFixture.h"
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::testing;

// Reports go out through game.manager.log and are checked at one of three places: in what the
// sandbox recorded, in the result given to the completion, or in the request caught by a fake HTTP
// client. saveSession has to run before log, since the entries take open_id and login_key from the
// saved session. Replies arrive only while the manual run loop is driven, so tests that use the
// real server wait before they read its records. With the fake client nothing travels and no wait
// is needed.
class EventLog : public OperatorFixture {
protected:
    void SetUp() override {
        // A fatal failure in the base's set-up only leaves that function; the macro makes this one
        // return too, so no credentials are set on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(OperatorFixture::SetUp());
        game.manager.setCredentials(kAppId, kAppKey, std::nullopt);
    }

    // Waits, driving the run loop, until the sandbox recorded `count` requests to the log.
    bool waitForReports(size_t count) {
        // Refused requests count as well, so a true result does not mean that the list was
        // accepted; the tests read server.events() for that. More than `count` also passes.
        return manualLoop().waitFor([&] {
            size_t seen = 0;
            for (const auto& request : server.requests()) seen += request.path == "/service/log";
            return seen >= count;
        });
    }

    // Built from the base class's server, which exists by then because base members are
    // constructed first.
    OperatorGame game{server.baseUrl()};
};

TEST_F(EventLog, ReportArrivesWithTheSortedSignedEntries) {
    saveSession();
    game.manager.log("s1", "lvl", 12, "up");
    ASSERT_TRUE(waitForReports(1));

    const auto events = server.events();
    ASSERT_EQ(events.size(), 1u) << "the sandbox refused the list";
    EXPECT_EQ(events[0].method, "POST");
    EXPECT_EQ(events[0].body, "type=focus-c");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"log_data", "12"},  {"log_key", "lvl"},   {"log_remark", "up"},
        {"log_server", "s1"}, {"login_key", "LK1_secret"}, {"open_id", "u1"},
    };
    for (const auto& [key, value] : expected) {
        // Asserted before at(), which would throw on a missing key. Further entries in the list
        // are not an error here.
        ASSERT_EQ(events[0].entries.count(key), 1u) << key;
        EXPECT_EQ(events[0].entries.at(key), value) << key;
    }

    // The query is the list as signed: sorted by key, the signature last.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    const auto entries = listEntries(requests.back().query);
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back().rfind("sign=", 0), 0u);
    // The range stops before the signature. Whole "key=value" texts are compared, so log_server
    // comes before login_key because '_' sorts below 'i'.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end() - 1)) << requests.back().query;
}

TEST_F(EventLog, DataIsWrittenInDecimal) {
    struct Case {
        int64_t data;
        std::string text;
    };
    // The smallest value has no positive counterpart in int64_t, so a conversion that negates
    // before it writes the digits would fail on it.
    const std::vector<Case> cases = {
        {0, "0"},
        {-12, "-12"},
        {std::numeric_limits<int64_t>::max(), "9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    saveSession();
    for (const auto& c : cases) game.manager.log("s1", "lvl", c.data, "up");
    ASSERT_TRUE(waitForReports(cases.size()));
    const auto events = server.events();
    ASSERT_EQ(events.size(), cases.size());
    std::vector<std::string> received, sent;
    for (const auto& event : events) received.push_back(event.entries.at("log_data"));
    for (const auto& c : cases) sent.push_back(c.text);
    // Transfers run side by side and may arrive in any order.
    std::sort(received.begin(), received.end());
    // Both sides are sorted as text, not as numbers: "-12", "-9223372036854775808", "0",
    // "9223372036854775807".
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(received, sent);
}

TEST_F(EventLog, WithoutASavedSessionTheEntriesCarryTheMissingValue) {
    // No saveSession here: the report still goes out and the sandbox accepts it with the
    // placeholder.
    game.manager.log("s1", "lvl", 1, "up");
    ASSERT_TRUE(waitForReports(1));
    const auto events = server.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].entries.at("open_id"), "(null)");
    EXPECT_EQ(events[0].entries.at("login_key"), "(null)");
}

TEST_F(EventLog, TheCompletionTellsWhatBecameOfTheReport) {
    saveSession();
    using LogResult = tirel::TirelSDKMgr::LogResult;
    std::vector<LogResult> results;
    auto keep = [&results](const LogResult& result) { results.push_back(result); };
    game.manager.log("s1", "lvl", 12, "up", keep);
    // Not sent at all; the completion still comes later, never inside the call.
    game.manager.log("s1", "lvl", 12, "level up", keep);
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(manualLoop().waitFor([&] { return results.size() == 2; }));
    // The two completions may come in either order, so each result is found by its flag and not by
    // its position.
    const auto sent = std::find_if(results.begin(), results.end(), [](const LogResult& r) { return r.sent; });
    const auto refused = std::find_if(results.begin(), results.end(), [](const LogResult& r) { return !r.sent; });
    ASSERT_NE(sent, results.end());
    ASSERT_NE(refused, results.end());
    EXPECT_EQ(sent->status, std::optional<int>(200));
    EXPECT_FALSE(sent->error);
    EXPECT_FALSE(refused->status);

    // A server that cannot be reached: an error and no status.
    game.manager.setServer_url("http://127.0.0.1:1");
    // Without this the next wait would end at once on the two earlier results.
    results.clear();
    game.manager.log("s1", "lvl", 12, "up", keep);
    ASSERT_TRUE(manualLoop().waitFor([&] { return !results.empty(); }));
    // `sent` tells that the request was attempted, not that it reached a server.
    EXPECT_TRUE(results[0].sent);
    EXPECT_FALSE(results[0].status);
    EXPECT_TRUE(results[0].error);
}

TEST_F(EventLog, RequestIsAPostWithATenSecondTimeOut) {
    saveSession();
    auto http = FakeHttpClient::install();
    game.manager.log("s1", "lvl", 12, "up");
    // The request is with the client by the time log returns, so the loop is not driven.
    ASSERT_EQ(http->sent().size(), 1u);
    const auto& request = http->sent()[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "type=focus-c");
    EXPECT_EQ(request.timeout, 10.0);
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.cachePolicy, tirel::platform::CachePolicy::UseProtocolCachePolicy);
    EXPECT_EQ(request.url.rfind(server.baseUrl() + "/service/log?", 0), 0u) << request.url;
}

TEST_F(EventLog, ReportWithAnInvalidAddressIsNotSent) {
    saveSession();
    auto http = FakeHttpClient::install();
    struct Case {
        const char* name;
        std::string key, remark;
    };
    const std::vector<Case> cases = {
        {"space in the remark", "lvl", "level up"},
        {"brace in the key", "{lvl}", "up"},
        {"text beyond ASCII", "lvl", "升级"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so that every refusal has to write a line of its own.
        const size_t linesBefore = logLines().size();
        game.manager.log("s1", c.key, 1, c.remark);
        EXPECT_TRUE(http->sent().empty());
        EXPECT_GT(logLines().size(), linesBefore);
    }
    // The refused address holds the login key among its entries, so a log line that quoted it
    // would give the key away.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find("LK1_secret"), std::string::npos) << line;
        EXPECT_EQ(line.find(kAppKey), std::string::npos) << line;
    }
}

}  // namespace
