// Asking the sandbox payment gateway, over real HTTP on 127.0.0.1, which way a payment goes:
// the routing dictionary the facade receives for every routing form and every fault of the
// gateway, the public-key update, the identity update, time-outs, and requests that overlap.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/gateway/JsonReplyReader.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sdk/settings.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::QZNetwork;
using tirel::QZSecurity;
using tirel::UIDeviceQZEX;
using tirel::UIViewQZEX;
using tirel::ZobProcessor;
using tirel::platform::Error;
using tirel::platform::Json;
using tirel::platform::Value;
using tirel::sandbox::PaymentGateway;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;

// Puts questions to a ZobProcessor and compares the routing dictionary it hands back with the
// command or fault set on the sandbox gateway beforehand. Most tests ask through route(), which
// drives the manual run loop until the answer is in and watches the loading box. Requests are
// sealed with the public key held by the shared QZSecurity, so trustGatewayKey() comes first
// wherever a test counts on one request per question; without it the first reply only delivers the
// key. The gateway's address is shared state too, which is why the fixture sets it before and
// clears it after each test.
constexpr double kAnswerWait = 20.0;  // real seconds; answers come in milliseconds
// Must arrive in the request's external_info exactly as written, quotes and ampersands included.
constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-100\"&total_fee=\"6.00\"";

// The routing dictionary of a way, nothing for none.
Value routing(const std::optional<tirel::GatewayRoute>& route) { return route ? route->toValue() : Value(); }

// The answer when a reply came but yields no way to pay, as with an empty body, a sealed part that
// does not open or a malformed command. It is a dictionary with the error alone and no command.
Value busy() { return Value::dict({{"error", Error(ZobProcessor::kBusyDomain, ZobProcessor::kBusyCode)}}); }

class GatewayRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gateway.ready());
        ASSERT_TRUE(gateway.start());
        network.setUrl(gateway.gatewayUrl());
        // The loading box is a view, so a window is on screen before the first question is asked.
        window = tirel::platform::Window::create();
        window->makeKeyAndVisible();
    }
    // SetUp named the address through `network`, yet clearing it through the default client works:
    // QZNetwork::url() is static and the address belongs to no single client.
    void TearDown() override { tirel::QZNetwork::defaultClient().setUrl(""); }

    // As after an earlier key update: requests are sealed with the gateway's own key.
    void trustGatewayKey() { QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText()); }

    // Asks about the order, waits for the answer and checks that it is the only one.
    Value route(const std::string& order = kOrder) {
        // Shared with the callback, so an answer that comes after a failed wait still writes to a
        // living vector.
        auto answers = std::make_shared<std::vector<Value>>();
        processor.processOrder(order, [answers](const tirel::GatewayRoute& route) { answers->push_back(route.toValue()); });
        // Checked before the loop runs: processOrder itself has to put the box up, not some later
        // step.
        EXPECT_TRUE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));
        EXPECT_TRUE(manualLoop().waitFor([&] { return !answers->empty(); }, kAnswerWait));
        // Gives a second answer that is already queued the chance to arrive before the count is
        // checked.
        manualLoop().runUntilIdle();
        EXPECT_EQ(answers->size(), 1u);
        EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())) << "the box comes down with the answer";
        // The checks above are EXPECTs because ASSERT cannot be used in a function that returns a
        // value. They do not stop the function, so an empty list has to be caught before front().
        return answers->empty() ? Value() : answers->front();
    }

    PaymentGateway gateway;
    QZNetwork network;
    // Needs `network`, which must stay declared above it: members are initialised in the order of
    // their declaration.
    ZobProcessor processor{network};
    std::shared_ptr<tirel::platform::Window> window;
};

TEST_F(GatewayRoutingTest, TheFirstRequestLearnsTheGatewaysKeyAndIsSentAgain) {
    // No command was set, and the sandbox then answers with the wallet's. trustGatewayKey() is
    // left out on purpose, as it would save the round that this test is about.
    EXPECT_EQ(route(), Value::dict({{"command", "zobrel"}}));

    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].envelopeOpened) << "sealed with the built-in key, which the gateway cannot open";
    EXPECT_EQ(requests[0].answer, "public_key");
    EXPECT_TRUE(requests[1].envelopeOpened);
    EXPECT_EQ(requests[1].answer, "res_data");
    EXPECT_EQ(QZSecurity::sharedSecurity().publicKey(), gateway.publicKeyText());
    for (const auto& request : requests) {
        EXPECT_EQ(request.contentType, std::optional<std::string>("application/octet-stream"));
        // The message is built only when the check fails, so front() is never called on an empty
        // list.
        EXPECT_TRUE(request.problems.empty()) << request.problems.front();
    }
    // Taken from the second request, the one whose envelope the gateway could open.
    const auto payload = Json::parse(requests[1].payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["external_info"], Value(kOrder));
}

TEST_F(GatewayRoutingTest, EveryRoutingFormReachesTheCallback) {
    trustGatewayKey();
    struct Case {
        const char* name;
        std::string command;
        Value expected;
        bool lineBreaks = false;
    };
    const std::string cashier = gateway.cashierUrlFor("T-100");
    // The last two cases end in the busy error for different reasons. Exit and download are known
    // as actions inside a confirm command but are no way to pay on their own; a wappay with three
    // arguments fits neither of the forms with one address or with an added return prefix.
    const std::vector<Case> cases = {
        {"wallet", PaymentGateway::walletCommand(), Value::dict({{"command", "zobrel"}})},
        {"fendix", PaymentGateway::fendixCommand(), Value::dict({{"command", "fendix"}})},
        {"web cashier with return prefix", PaymentGateway::wappayCommand(cashier, "http://merchant.test/return"),
         Value::dict({{"command", "wappay"}, {"url", cashier}, {"params", "http://merchant.test/return"}})},
        {"web cashier", PaymentGateway::wappayCommand(cashier, std::nullopt),
         Value::dict({{"command", "wappay"}, {"url", cashier}})},
        {"download offer",
         PaymentGateway::confirmCommand("提示", "请安装钱包", "下载", "取消", "https://apps.test/wallet"),
         Value::dict({{"command", "confirm"},
                      {"confirm_param", Value::dict({{"title", "提示"},
                                                     {"message", "请安装钱包"},
                                                     {"ok", "下载"},
                                                     {"cancel", "取消"},
                                                     {"ok_action", Value::dict({{"command", "download"},
                                                                                {"url", "https://apps.test/wallet"}})},
                                                     {"cancel_action", Value::dict({{"command", "exit"}})}})}})},
        {"reply broken into lines", PaymentGateway::fendixCommand(), Value::dict({{"command", "fendix"}}), true},
        {"no routing command", "js://exit;js://download(https://apps.test/wallet)", busy()},
        {"malformed routing command", "js://wappay('a','b','c')", busy()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.setCommand(c.command);
        // Set on every turn, so that the case after the one with line breaks does not inherit
        // them.
        gateway.setResDataLineBreaks(c.lineBreaks);
        EXPECT_EQ(route(), c.expected);
        const auto requests = gateway.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_TRUE(requests.back().envelopeOpened);
        EXPECT_TRUE(requests.back().problems.empty()) << requests.back().problems.front();
    }
    // Eight cases must make eight requests; a key update on the way would add one.
    EXPECT_EQ(gateway.requestCount(), cases.size()) << "one request per question once the key is known";
}

TEST_F(GatewayRoutingTest, IdentityUpdateIsStoredSentAndNeverLogged) {
    trustGatewayKey();
    const std::string tid = "TID-4711-XK2Q";
    const std::string clientKey = "CKEY-0815-PZ";
    // One reply with two effects: the identifiers are stored and the wallet command behind them
    // still decides the way.
    gateway.setCommand(PaymentGateway::updateCommand(tid, clientKey, PaymentGateway::walletCommand()));
    EXPECT_EQ(route(), Value::dict({{"command", "zobrel"}}));
    EXPECT_EQ(UIDeviceQZEX::tid(tirel::testing::currentPlatform()), std::optional<std::string>(tid));
    EXPECT_EQ(currentPlatform().userDefaults().stringForKey("clientKey"), std::optional<std::string>(clientKey));

    gateway.setCommand("js://update('terminal','TID-2','CK-2')");
    EXPECT_EQ(route(), busy()) << "an update alone does not route, but is stored";
    EXPECT_EQ(UIDeviceQZEX::tid(tirel::testing::currentPlatform()), std::optional<std::string>("TID-2"));
    // This request was built before its own reply brought "TID-2", so it carries the identifier of
    // the round before.
    const auto payload = Json::parse(gateway.requests().back().payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["tid"], Value(tid)) << "the next request carries the stored identifier";

    const auto requests = gateway.requests();
    for (const auto& line : tirel::testing::logLines()) {
        EXPECT_EQ(line.find(tid), std::string::npos) << line;
        EXPECT_EQ(line.find(clientKey), std::string::npos) << line;
        EXPECT_EQ(line.find(tirel::Settings::shared().paymentAppKey), std::string::npos) << line;
        // The sealed body is looked for by its first 120 characters, which also finds a log line
        // that cuts the body short after them.
        EXPECT_EQ(line.find(requests.back().body.substr(0, 120)), std::string::npos) << line;
    }
}

TEST_F(GatewayRoutingTest, GatewayFaultsBecomeRoutingErrors) {
    trustGatewayKey();
    using Fault = PaymentGateway::Fault;
    struct Case {
        const char* name;
        Fault fault;
        const char* domain;
        std::optional<int64_t> code;  // nothing: any code of the transport but 1000
        size_t requests = 1;
    };
    const char* own = tirel::JsonReplyReader::kErrorDomain;
    // The domain shows how far a reply got. A bad status or content type is the reader's own error
    // and unreadable JSON is that of Json, while an empty body or a res_data that cannot be opened
    // ends as busy. A dropped connection keeps the transport's error.
    const std::vector<Case> cases = {
        {"server error", Fault::ServerError, own, -1011},
        {"text/plain", Fault::TextPlain, own, -1016},
        {"no content type", Fault::NoContentType, own, -1016},
        {"empty body", Fault::EmptyBody, ZobProcessor::kBusyDomain, 1000},
        {"not JSON", Fault::NotJson, Json::kErrorDomain, Json::kErrorCode},
        {"res_data not Base64", Fault::ResDataNotBase64, ZobProcessor::kBusyDomain, 1000},
        {"res_data under another key", Fault::ResDataWrongKey, ZobProcessor::kBusyDomain, 1000},
        {"connection dropped", Fault::ClosedConnection, tirel::platform::url_error::kDomain, std::nullopt},
        {"key update without end", Fault::AlwaysPublicKey, ZobProcessor::kBusyDomain, 1000,
         static_cast<size_t>(ZobProcessor::kMaxKeyUpdates)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.setFault(c.fault);
        // The gateway counts on from case to case, so each case is measured by the difference.
        const size_t before = gateway.requestCount();
        const Value routing = route();
        ASSERT_TRUE(routing.isDict());
        // The error stands alone: a command beside it would leave the receiver with two answers.
        EXPECT_EQ(routing.dict()->size(), 1u);
        const Error* error = routing["error"].error();
        ASSERT_NE(error, nullptr) << Json::write(routing);
        EXPECT_EQ(error->domain, c.domain);
        if (c.code) {
            EXPECT_EQ(error->code, *c.code);
        } else {
            // Which code a dropped connection gives is left open; it only must not pass for the
            // busy error.
            EXPECT_NE(error->code, ZobProcessor::kBusyCode);
        }
        // One request for most cases. Where the gateway keeps answering with a key, the processor
        // sends kMaxKeyUpdates requests in all and then gives up.
        EXPECT_EQ(gateway.requestCount() - before, c.requests);
    }
    // Asks once more with the same processor: none of the faults may leave behind a state that
    // spoils the next question.
    gateway.setFault(Fault::None);
    EXPECT_EQ(route(), Value::dict({{"command", "zobrel"}})) << "the key in force still works";
}

TEST_F(GatewayRoutingTest, ALateReplyEndsInTheTransportsTimeOut) {
    trustGatewayKey();
    // Far below the gateway's delay of 5 seconds, so the time-out comes first, and far below
    // kAnswerWait, so route() is still waiting when it does.
    network.setTimeoutInterval(0.4);
    gateway.setDelay(5);
    const Value routing = route();
    const Error* error = routing["error"].error();
    ASSERT_NE(error, nullptr) << Json::write(routing);
    EXPECT_EQ(error->domain, tirel::platform::url_error::kDomain);
    EXPECT_EQ(error->code, tirel::platform::url_error::kTimedOut);
}

// Counts the answers of the platform's HTTP client, so that a test knows that a reply which
// leaves no trace of its own has arrived.
class CountingHttpClient : public tirel::platform::HttpClient {
public:
    explicit CountingHttpClient(std::shared_ptr<HttpClient> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<tirel::platform::HttpRequestHandle> send(tirel::platform::HttpRequest request,
                                                             Callback callback) override {
        // The callback holds the counter itself and not this client, so a reply that arrives after
        // the client is gone still has something to count on. Failed outcomes count like any
        // other.
        return inner_->send(std::move(request), [answered = answered_, callback](const auto& outcome) {
            ++*answered;
            callback(outcome);
        });
    }
    // Passed through uncounted, since the caller has the outcome in hand when the call returns.
    tirel::platform::HttpOutcome sendSync(const tirel::platform::HttpRequest& request) override {
        return inner_->sendSync(request);
    }
    int answered() const { return *answered_; }

private:
    std::shared_ptr<HttpClient> inner_;
    std::shared_ptr<int> answered_ = std::make_shared<int>(0);
};

TEST_F(GatewayRoutingTest, TwoQuestionsUnderWayOnlyTheLatestIsAnswered) {
    trustGatewayKey();
    std::shared_ptr<CountingHttpClient> counting;
    // Wraps the client in use instead of replacing it, so the requests still travel over real
    // HTTP. It has to happen before the first question, or that reply would be missing from the
    // count.
    tirel::testing::replaceServices([&](tirel::platform::Platform::Services& services) {
        counting = std::make_shared<CountingHttpClient>(services.httpClient);
        services.httpClient = counting;
    });
    auto first = std::make_shared<std::vector<Value>>();
    auto second = std::make_shared<std::vector<Value>>();
    processor.processOrder("order=\"1\"", [first](const tirel::GatewayRoute& r) { first->push_back(r.toValue()); });
    processor.processOrder("order=\"2\"", [second](const tirel::GatewayRoute& r) { second->push_back(r.toValue()); });
    // Waiting for `second` alone would not do: the first reply might still be on its way, and the
    // check that it reaches nobody would pass too early.
    ASSERT_TRUE(manualLoop().waitFor([&] { return counting->answered() == 2; }, kAnswerWait));
    manualLoop().runUntilIdle();
    // The second envelope replaced the first one's key: the first reply, which could not be
    // opened, is dropped instead of reaching anyone as a busy error.
    EXPECT_TRUE(first->empty());
    // Comparing the whole list checks the content and, at the same time, that there was just one
    // answer.
    EXPECT_EQ(*second, std::vector<Value>{Value::dict({{"command", "zobrel"}})}) << Json::write(Value(*second));
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()));
}

TEST_F(GatewayRoutingTest, TwoRequestsInFlightAnswerThroughTheirOwnCallbacks) {
    trustGatewayKey();
    PaymentGateway slow;
    ASSERT_TRUE(slow.start());
    // Long enough for the other gateway to answer first, which fixes the order the checks below
    // rely on.
    slow.setDelay(3);

    struct Seen {
        std::vector<Value> values;
        std::vector<Error> errors;
        size_t total() const { return values.size() + errors.size(); }
    };
    auto bodyless = std::make_shared<Seen>();
    auto sealed = std::make_shared<Seen>();
    // Goes straight to the network client, past the processor, so each request reports to its own
    // record whichever is answered first.
    const auto post = [&](const std::string& url, const Value& parameters, const std::shared_ptr<Seen>& seen) {
        network.postWithUrl(
            url, parameters, Value(), Value(), [seen](const Value& v) { seen->values.push_back(v); },
            [seen](const Error& e) { seen->errors.push_back(e); });
    };
    post(slow.gatewayUrl(), Value(), bodyless);
    // Sealing through the processor also leaves it with the key for the reply, which
    // processDataWithJson needs further down to open res_data.
    const Value document =
        Value::dict({{"data", processor.requestInfoWithParams(Value::dict({{"external_info", kOrder}}))}});
    post(gateway.gatewayUrl(), document, sealed);

    ASSERT_TRUE(manualLoop().waitFor([&] { return sealed->total() == 1; }, kAnswerWait));
    EXPECT_EQ(bodyless->total(), 0u) << "the slow gateway is still holding its answer";
    EXPECT_FALSE(UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform())) << "the first answer takes the box down";
    ASSERT_EQ(sealed->values.size(), 1u);
    EXPECT_TRUE(sealed->values[0].at({"data", "params", "res_data"}).isText());
    EXPECT_EQ(routing(processor.processDataWithJson(sealed->values[0])), Value::dict({{"command", "zobrel"}}));

    ASSERT_TRUE(manualLoop().waitFor([&] { return bodyless->total() == 1; }, kAnswerWait));
    manualLoop().runUntilIdle();
    // A refusal by status reaches the failure callback, not the success one.
    ASSERT_EQ(bodyless->errors.size(), 1u);
    EXPECT_EQ(bodyless->errors[0].code, tirel::JsonReplyReader::kBadStatusCode) << "the gateway refuses no document";
    // Checked again after the slow reply: it must not have been delivered to the other request's
    // callbacks as well.
    EXPECT_EQ(sealed->total(), 1u);

    const auto received = slow.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].body, "") << "no parameters, no body";
    EXPECT_EQ(received[0].contentType, std::optional<std::string>("application/octet-stream"));
    EXPECT_EQ(gateway.requests().at(0).body, Json::write(document)) << "the document as compact JSON";
    EXPECT_EQ(tirel::QZNetwork::url(), gateway.gatewayUrl()) << "the last address named stays for later requests";
}

TEST_F(GatewayRoutingTest, WebAuthorisationAsksWithTheRecordsQuery) {
    trustGatewayKey();
    const std::string page = gateway.cashierUrlFor("AUTH-1");
    gateway.setCommand(PaymentGateway::wappayCommand(page, std::nullopt));
    auto answers = std::make_shared<std::vector<Value>>();
    // Does not use route(), which asks through processOrder. The answer still has the same form as
    // that for an order.
    processor.processAuthInfo(tirel::ZobAuthInfo("2016A", "2088P", "http://merchant.test/auth"),
                              [answers](const tirel::GatewayRoute& r) { answers->push_back(r.toValue()); });
    ASSERT_TRUE(manualLoop().waitFor([&] { return !answers->empty(); }, kAnswerWait));
    manualLoop().runUntilIdle();
    EXPECT_EQ(*answers, std::vector<Value>{Value::dict({{"command", "wappay"}, {"url", page}})});
    const auto payload = Json::parse(gateway.requests().at(0).payload);
    ASSERT_TRUE(payload);
    // Only 2016A, the return address and 2088P come from the record; the other pairs are fixed.
    // The partner moves behind the address, although the record takes it before, and the address
    // stands unescaped, with its colon and slashes.
    EXPECT_EQ((*payload)["external_info"],
              Value("app_id=2016A&redirect_url=http://merchant.test/auth&partner=2088P&view=wap&scope=velko"
                    "&login_goal=auth&prod_code=WAP_FAST_LOGIN"));
}

}  // namespace
