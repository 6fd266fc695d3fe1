// What the host platform tells its host instead of failing in silence: stores that cannot be
// kept on disk, addresses that nothing opens, and, at debug level, every request that crosses
// the network (without its query).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/Application.h>

#include "platform/net/LoggingHttpClient.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPlatform.h"

namespace {

namespace fs = std::filesystem;
using tirel::platform::Application;
using tirel::platform::HttpRequest;
using tirel::platform::Log;
using tirel::platform::LoggingHttpClient;
using tirel::platform::PlatformFactory;
using tirel::testing::FakeHttpClient;
using tirel::testing::manualLoop;
using tirel::testing::TempFolder;

// A log that keeps "level: message" lines.
struct Lines {
    // Shared with the log's sink, which holds its own pointer to the list. It has to stay declared
    // before log, whose initializer reads it.
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<Log> log = std::make_shared<Log>([lines = lines](const Log::Entry& entry) {
        lines->push_back(std::string(Log::nameOf(entry.level)) + ": " + entry.message);
    });
    // Finds the text anywhere within a line, so a check can name just a fragment such as "-> 200".
    bool has(const std::string& text) const {
        for (const auto& line : *lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

// Runs hostDefaults twice with the same variable for its report: once with usable folders, once
// with a plain file in the data folder's place.
TEST(HostPlatform, StoresThatCannotBeKeptOnDiskAreReportedToTheHost) {
    TempFolder folder("tirel-host");
    ASSERT_FALSE(folder.path().empty());
    auto loop = std::make_shared<tirel::platform::ManualRunLoop>();

    // Not empty at the start, so the empty text expected below proves that a successful call
    // clears an earlier report.
    std::string problem = "left from before";
    PlatformFactory::hostDefaults(folder.path() / "data", folder.path() / "bundle", loop, &problem);
    EXPECT_EQ(problem, "") << "both stores are on disk";

    // A file where the data folder should be: neither store can be kept.
    const fs::path notAFolder = folder.path() / "not-a-folder";
    // The temporary stream closes at the end of this statement, so the file exists before
    // hostDefaults meets it.
    std::ofstream(notAFolder) << "x";
    PlatformFactory::hostDefaults(notAFolder, folder.path() / "bundle", loop, &problem);
    // One report has to carry both losses: the folder concerned, the user defaults and the
    // keychain.
    EXPECT_NE(problem.find("data folder"), std::string::npos) << problem;
    EXPECT_NE(problem.find("user defaults"), std::string::npos) << problem;
    EXPECT_NE(problem.find("keychain"), std::string::npos) << problem;
}

TEST(HostPlatform, AnAddressNothingTakesIsAWarning) {
    Lines log;
    tirel::platform::NotificationCenter notifications;
    Application application(manualLoop(), notifications, log.log);

    // The address is logged up to its question mark, with an ellipsis in place of the query, so
    // secret=1 stays out of the log.
    EXPECT_FALSE(application.openURL("nosuchapp://x?secret=1"));
    EXPECT_TRUE(log.has("warning: application: no app opens nosuchapp://x?…")) << log.lines->front();

    // The game's own scheme reopens it, but the host set no handler for that.
    application.setOwnSchemes({"com.example.game"});
    // True says that the address was taken, not that a handler saw it. The warning is looked for
    // after the loop has run.
    EXPECT_TRUE(application.openURL("com.example.game://fendix/?reply"));
    manualLoop().runUntilIdle();
    EXPECT_TRUE(log.has("warning: application: opened with com.example.game://fendix/?…, but the host set no "
                        "opened-URL handler"));

    std::vector<std::string> delivered;
    application.setOpenedURLHandler([&delivered](const std::string& url) { delivered.push_back(url); });
    // Drops the warnings of the steps above, so that the check for no warning covers the delivery
    // alone.
    log.lines->clear();
    // The handler has run by the time this returns, as the loop is not run before the check, and
    // it gets the whole address, query included.
    application.deliverOpenedURL("com.example.game://fendix/?reply");
    EXPECT_EQ(delivered, std::vector<std::string>{"com.example.game://fendix/?reply"});
    EXPECT_FALSE(log.has("warning"));
    for (const auto& line : *log.lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(HostPlatform, RequestsAreLoggedAtDebugLevelWithoutTheirQueries) {
    Lines log;
    auto fake = std::make_shared<FakeHttpClient>();
    LoggingHttpClient client(fake, log.log);
    client.setMaxBodyBytes(1234);

    HttpRequest request;
    request.url = "http://127.0.0.1:9/sdk/verify?open_id=u1&sign=abc#frag";
    int answered = 0;
    client.send(request, [&answered](const tirel::platform::HttpOutcome&) { ++answered; });
    EXPECT_EQ(fake->maxBodyBytes(), 1234u) << "the limit is the inner client's";
    EXPECT_TRUE(log.lines->empty()) << "nothing below info unless asked for";

    // The level changes between the two sends: request 0 went out before it, request 1 goes out
    // after it, and both are answered below.
    log.log->setLevel(Log::Level::Debug);
    client.send(request, [&answered](const tirel::platform::HttpOutcome&) { ++answered; });
    ASSERT_TRUE(fake->respond(0, 200, std::nullopt, "ok"));
    ASSERT_TRUE(fake->answer(1, {std::nullopt, tirel::platform::Error("NSURLErrorDomain", -1001, "timed out")}));
    manualLoop().runUntilIdle();
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(log.has("debug: http: GET http://127.0.0.1:9/sdk/verify?… sent"));
    EXPECT_TRUE(log.has("debug: http: GET http://127.0.0.1:9/sdk/verify?… -> error NSURLErrorDomain -1001"));
    // Whether an exchange is logged is settled when it is sent: request 0 is answered at debug
    // level and still leaves no line.
    EXPECT_FALSE(log.has("-> 200")) << "the first request went out before debug lines were asked for";
    for (const auto& line : *log.lines) {
        EXPECT_EQ(line.find("open_id"), std::string::npos) << line;
        EXPECT_EQ(line.find("frag"), std::string::npos) << line;
    }
}

}  // namespace
