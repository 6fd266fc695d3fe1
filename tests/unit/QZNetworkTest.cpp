// The gateway client: the request it builds, the acceptance rules for the reply, the gateway
// address, and one callback per request on the run loop with the loading box around it. The
// transport is a fake that the tests answer; the same client over real HTTP is exercised in
// tests/e2e/GatewayRoutingTest.cpp.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/gateway/JsonReplyReader.h"
#include "sdk/gateway/QZNetwork.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::JsonReplyReader;
using tirel::QZNetwork;
using tirel::UIViewQZEX;
using tirel::platform::Error;
using tirel::platform::Value;
using tirel::testing::FakeHttpClient;
using tirel::testing::manualLoop;

// What the caller's callbacks saw.
struct Answers {
    // Values and errors are kept apart, so a test can tell which callback ran as well as how many
    // times.
    std::vector<Value> values;
    std::vector<Error> errors;
    // Counts both kinds together, so a total of 1 means exactly one callback ran, whichever it
    // was.
    size_t total() const { return values.size() + errors.size(); }
};

// The gateway address and the settings are shared by the whole process, while each test gets a
// fresh fixture. The fixture therefore puts both back itself, so that the tests can run in any
// order.
class QZNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Written before and after each test, so that an address set through any client does not
        // carry over into the next test.
        tirel::QZNetwork::defaultClient().setUrl("");
        fake = FakeHttpClient::install();
        window = tirel::platform::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        tirel::QZNetwork::defaultClient().setUrl("");
        // Undoes changes such as the replaced gatewayHost. The copy was made while the fixture was
        // being constructed, before a test body could touch the settings.
        tirel::Settings::shared() = savedSettings;
    }

    // Posts through `client`, recording the answers in `answers`.
    void post(QZNetwork& client, const std::optional<std::string>& url, const Value& parameters, Answers& answers) {
        // Both lambdas hold `answers` by reference and run later, on the run loop. The caller's
        // Answers must therefore stay alive until the loop has delivered the reply.
        client.postWithUrl(
            url, parameters, Value(), Value(), [&answers](const Value& v) { answers.values.push_back(v); },
            [&answers](const Error& e) { answers.errors.push_back(e); });
    }

    QZNetwork client;
    std::shared_ptr<FakeHttpClient> fake;
    std::shared_ptr<tirel::platform::Window> window;
    tirel::Settings savedSettings = tirel::Settings::shared();
};

TEST_F(QZNetworkTest, RequestIsAPostOfCompactJsonLabelledOctetStream) {
    Answers answers;
    // Set on the default client although the requests go through `client`: the address is expected
    // to reach every instance.
    tirel::QZNetwork::defaultClient().setUrl("http://gw.test/gateway.do");
    post(client, std::nullopt, Value::dict({{"data", Value::dict({{"b", "x y"}, {"a", Value::list({1, true})}})}}),
         answers);
    // A default Value is not the same as an empty dictionary: this request has no body, while the
    // third one sends "{}".
    post(client, std::nullopt, Value(), answers);
    // Takes effect from the next request on. The first request, already sent, keeps 30 seconds,
    // and the third still shows 0.25 because the negative value after it changes nothing.
    client.setTimeoutInterval(0.25);
    client.setTimeoutInterval(-1);  // ignored
    post(client, std::nullopt, Value::dict({}), answers);

    // Stops the test here on a wrong count, since the checks below index into the list.
    ASSERT_EQ(fake->sent().size(), 3u);
    for (const auto& sent : fake->sent()) {
        EXPECT_EQ(sent.request.method, "POST");
        EXPECT_EQ(sent.request.url, "http://gw.test/gateway.do");
        // The whole header list is compared, so an additional header fails the test just as a
        // missing one does.
        const std::vector<std::pair<std::string, std::string>> onlyContentType = {
            {"Content-Type", "application/octet-stream"}};
        EXPECT_EQ(sent.request.headers, onlyContentType);
        EXPECT_EQ(sent.request.cachePolicy, tirel::platform::CachePolicy::UseProtocolCachePolicy);
    }
    // The keys come out sorted: "b" was given first, yet "a" is written first. No space is added
    // between tokens, while the one inside "x y" stays.
    EXPECT_EQ(fake->sent()[0].request.body, std::optional<std::string>(R"({"data":{"a":[1,true],"b":"x y"}})"));
    EXPECT_EQ(fake->sent()[1].request.body, std::nullopt) << "no parameters, no body";
    EXPECT_EQ(fake->sent()[2].request.body, std::optional<std::string>("{}"));
    EXPECT_EQ(fake->sent()[0].request.timeout, 30.0);
    EXPECT_EQ(fake->sent()[2].request.timeout, 0.25);
    EXPECT_EQ(answers.total(), 0u) << "nothing is answered before the transport answers";
}

TEST_F(QZNetworkTest, ReplyAcceptanceRules) {
    // A row with a `value` expects success, and any other row expects `domain` and `code`. A
    // `value` holding Value() is still a success, with an empty result, unlike std::nullopt.
    struct Case {
        const char* name;
        int status;
        // std::nullopt means that the reply has no content type at all.
        std::optional<std::string> contentType;
        std::string body;
        std::optional<Value> value;    // expected success value
        const char* domain = nullptr;  // else expected error
        int64_t code = 0;
    };
    const std::string object = R"({"data":{"params":{"res_data":"QUJD"}}})";
    // The expected value comes from the same parser, so these rows check that the reply is
    // accepted and handed over, not how JSON is parsed.
    const Value parsed = *tirel::platform::Json::parse(object);
    const char* own = JsonReplyReader::kErrorDomain;
    const char* parser = tirel::platform::Json::kErrorDomain;
    // The rows also fix the order of the checks. Status comes first: 500 with text/plain gives
    // -1011, not -1016. Content type comes next: an empty body without one gives -1016, not
    // success. The body is last: empty or one space succeeds with an empty value, while two spaces
    // reach the parser and give 3840.
    const std::vector<Case> cases = {
        {"json", 200, "application/json", object, parsed},
        {"json with charset", 200, "application/json; charset=utf-8", object, parsed},
        {"text/html is accepted", 200, "text/html", object, parsed},
        {"text/json", 201, "text/json", object, parsed},
        {"text/javascript", 299, "text/javascript", object, parsed},
        {"a list", 200, "application/json", "[1,2]", Value::list({1, 2})},
        {"empty body", 200, "application/json", "", Value()},
        {"single space", 200, "application/json", " ", Value()},
        {"text/plain", 200, "text/plain", object, std::nullopt, own, -1016},
        {"no content type", 200, std::nullopt, object, std::nullopt, own, -1016},
        {"no content type, empty body", 200, std::nullopt, "", std::nullopt, own, -1016},
        {"404", 404, "application/json", object, std::nullopt, own, -1011},
        {"500 before the content type", 500, "text/plain", "oops", std::nullopt, own, -1011},
        {"199", 199, "application/json", object, std::nullopt, own, -1011},
        {"300", 300, "application/json", object, std::nullopt, own, -1011},
        {"not json", 200, "application/json", "<html>busy</html>", std::nullopt, parser, 3840},
        {"two spaces", 200, "application/json", "  ", std::nullopt, parser, 3840},
        {"bare number", 200, "application/json", "3", std::nullopt, parser, 3840},
        {"not utf-8", 200, "application/json", "{\"a\":\"\xff\"}", std::nullopt, parser, 3840},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Answers answers;
        post(client, std::nullopt, Value::dict({}), answers);
        // The fake keeps every request of the loop, so the one just posted is the last in the
        // list.
        ASSERT_TRUE(fake->respond(fake->sent().size() - 1, c.status, c.contentType, c.body));
        // The callbacks run from the loop, so nothing has been recorded until it has run.
        manualLoop().runUntilIdle();
        ASSERT_EQ(answers.total(), 1u);
        if (c.value) {
            // Reading errors[0] in the message is sound: it is evaluated only on failure, and a
            // total of 1 without a value means there is one error.
            ASSERT_EQ(answers.values.size(), 1u) << answers.errors[0].description();
            EXPECT_EQ(answers.values[0], *c.value);
        } else {
            ASSERT_EQ(answers.errors.size(), 1u);
            EXPECT_EQ(answers.errors[0].domain, c.domain);
            EXPECT_EQ(answers.errors[0].code, c.code);
        }
    }
}

TEST_F(QZNetworkTest, TransportErrorIsPassedOnUnchanged) {
    Answers answers;
    post(client, std::nullopt, Value::dict({}), answers);
    const Error timedOut(tirel::platform::url_error::kDomain, tirel::platform::url_error::kTimedOut, "timed out");
    // No reply, only an error, so the acceptance rules for status and content type have nothing to
    // judge.
    fake->answer(0, {std::nullopt, timedOut});
    manualLoop().runUntilIdle();
    ASSERT_EQ(answers.errors.size(), 1u);
    EXPECT_TRUE(answers.values.empty());
    EXPECT_EQ(answers.errors[0], timedOut);
}

TEST_F(QZNetworkTest, GatewayAddressHoldsForEveryLaterRequest) {
    // Must come before the first post, whose address is built from this host.
    tirel::Settings::shared().gatewayHost = "gw.replaced.test";
    Answers answers;
    post(client, std::nullopt, Value(), answers);                                 // the build's default
    // Naming an address in one call also changes it for later calls: the next request names none
    // and still goes to named.test.
    post(client, std::string("http://named.test/gateway.do"), Value(), answers);  // named: stays
    post(client, std::nullopt, Value(), answers);
    QZNetwork::defaultClient().setUrl("http://set.test/gateway.do");  // process-wide
    post(client, std::nullopt, Value(), answers);
    post(client, std::string("http://named2.test/gateway.do"), Value(), answers);
    // Replaces named2.test, which the previous request left behind. The latest address wins,
    // whether it came from a setter or from a request.
    client.setUrl("http://set2.test/gateway.do");
    post(client, std::nullopt, Value(), answers);

    std::vector<std::string> urls;
    for (const auto& sent : fake->sent()) urls.push_back(sent.request.url);
    const std::vector<std::string> expected = {"http://gw.replaced.test/gateway.do", "http://named.test/gateway.do",
                                               "http://named.test/gateway.do",       "http://set.test/gateway.do",
                                               "http://named2.test/gateway.do",      "http://set2.test/gateway.do"};
    EXPECT_EQ(urls, expected);
}

TEST_F(QZNetworkTest, AnswerRunsOnTheRunLoopBeforeTheBoxComesDown) {
    // One entry per callback run, telling whether the box was still up at that moment.
    std::vector<bool> boxUpInCallback;
    {
        // Destroyed at the end of this block, before the fake replies, so delivery cannot depend
        // on the client object.
        QZNetwork shortLived;  // the answer needs nothing of the client that sent the request
        shortLived.postWithUrl(
            std::nullopt, Value(), Value(), Value(),
            [&](const Value&) { boxUpInCallback.push_back(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())); },
            [&](const Error&) { boxUpInCallback.push_back(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())); });
        EXPECT_TRUE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())) << "the box is up while the request is under way";
        EXPECT_TRUE(boxUpInCallback.empty()) << "never answered from inside postWithUrl";
    }
    fake->respondJson(0, "{}");
    manualLoop().runUntilIdle();
    // A single true says two things: exactly one callback ran, and the box was still up while it
    // did.
    EXPECT_EQ(boxUpInCallback, std::vector<bool>{true});
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));
}

TEST_F(QZNetworkTest, TwoRequestsInFlightAnswerThroughTheirOwnCallbacks) {
    Answers first, second;
    post(client, std::nullopt, Value::dict({{"n", 1}}), first);
    post(client, std::nullopt, Value::dict({{"n", 2}}), second);
    ASSERT_EQ(fake->sent().size(), 2u) << "both are sent at once";
    EXPECT_TRUE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));

    // Answered in reverse order, so a client that matched replies to callbacks by age would hand
    // this one to `first`.
    fake->respondJson(1, R"({"answer":2})");
    manualLoop().runUntilIdle();
    EXPECT_EQ(first.total(), 0u);
    ASSERT_EQ(second.values.size(), 1u);
    EXPECT_EQ(second.values[0], Value::dict({{"answer", 2}}));
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())) << "the first answer takes the box down";

    // The box is already down by now, and the late reply must still reach its own callback.
    fake->respond(0, 500, std::string("application/json"), "{}");
    manualLoop().runUntilIdle();
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors[0].code, JsonReplyReader::kBadStatusCode);
    // Still 1: the late reply did not run the second request's callback again.
    EXPECT_EQ(second.total(), 1u);
}

TEST_F(QZNetworkTest, EmptyCallbacksAreNotCalled) {
    // Two requests, so that both paths meet an empty callback: the first is answered with success,
    // the second with a 404.
    client.postWithUrl(std::nullopt, Value(), Value(), Value(), nullptr, nullptr);
    client.postWithUrl(std::nullopt, Value(), Value(), Value(), nullptr, nullptr);
    fake->respondJson(0, "{}");
    fake->respond(1, 404, std::nullopt, "");
    manualLoop().runUntilIdle();
    // The box comes down even when there is no callback to run.
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));
}

}  // namespace
