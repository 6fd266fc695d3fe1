// The payment facade: refused orders, the business context, the pending payment, the choice
// between the wallet and the gateway, gateway errors, the download alert's answer, the
// delivery step, and the authorisation entry points. The gateway is a recording fake here;
// the routing answers that need a sealed reply are covered against the sandbox gateway in
// the end-to-end tests, but for the web authorisation's two presentation tasks, whose reply
// the test seals itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/GatewayCrypto.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include <tirel/sdk/pay/BizContext.h>
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/WorkQueueModes.h"

namespace {

using tirel::PaymentResult;
using tirel::ZobAuthInfo;
using tirel::ZobrelSDK;
using tirel::platform::Application;
using tirel::platform::Error;
using tirel::platform::HttpOutcome;
using tirel::platform::Value;
using tirel::sandbox::GatewayCrypto;
using tirel::testing::FakeHttpClient;
using tirel::testing::QueueMode;
using tirel::testing::finishQueuedWork;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;

constexpr const char* kOrder = "partner=\"2088\"&out_trade_no=\"T-1\"&total_fee=\"6.00\"";
constexpr const char* kScheme = "com.tirel.game";

// (which callback, what it received), in order.
using Results = std::vector<std::pair<std::string, Value>>;

Application& app() { return currentPlatform().application(); }

std::optional<std::string> flow() { return currentPlatform().userDefaults().stringForKey(ZobrelSDK::kFlowKey); }

std::string withContext(const std::string& order) {
    return order + "&bizcontext=\"" + tirel::BizContext().description() + "\"";
}

// The "dataString" of a hand-off URL.
std::optional<std::string> handedOver(const std::string& url) {
    const auto parsed = tirel::platform::Url::parse(url);
    if (!parsed || !parsed->query()) return std::nullopt;
    const auto json = tirel::platform::Json::parse(tirel::platform::Percent::decodeUtf8(*parsed->query()).value_or(""));
    return json ? (*json)["dataString"].textValue() : std::nullopt;
}

struct Facade : ::testing::TestWithParam<QueueMode> {
    std::shared_ptr<FakeHttpClient> http = FakeHttpClient::install();
    ZobrelSDK facade;
    Results results;  // (which callback, what it received)

    void SetUp() override {
        tirel::testing::useWorkQueue(GetParam());
        for (const char* scheme : {"zobrel", "fendix", "zobrelauth", "zbrminipayauth"})
            app().registerURLHandler(scheme, [](const std::string&) {});
    }

    ZobrelSDK::CompletionBlock callback(const std::string& name) {
        return [this, name](const Value& result) { results.emplace_back(name, result); };
    }
    // The URLs of the wallet hand-offs so far.
    // A wallet reply with the status, as it reopens the app.
    static std::string reply(const std::string& status) {
        return std::string(kScheme) + "://fendix/?" +
               tirel::platform::Percent::escapeComponent("resultStatus={" + status + "}");
    }
    bool threaded() const { return GetParam() == QueueMode::threaded; }
    std::vector<std::string> walletHandOffs() const {
        std::vector<std::string> found;
        for (const auto& url : app().openedURLs())
            if (url.rfind("zobrel://zobrelclient/?", 0) == 0) found.push_back(url);
        return found;
    }
};

TEST_P(Facade, AMissingOrderIsRefusedAtOnceAndChangesNothing) {
    app().setInstalled("zobrel", false);
    facade.payOrder(kOrder, kScheme, callback("pending"));
    ASSERT_TRUE(finishQueuedWork());  // the seal
    ASSERT_EQ(http->sent().size(), 1u);
    currentPlatform().userDefaults().setObject(ZobrelSDK::kFlowKey, Value("auth"));

    for (const std::optional<std::string>& order : {std::optional<std::string>(), std::optional<std::string>("")}) {
        facade.payOrder(order, kScheme, callback("refused"));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.back(), std::make_pair(std::string("refused"), PaymentResult::orderMissing()));
        EXPECT_EQ(results.back().second,
                  Value::dict({{"memo", "订单缺失"}, {"result", ""}, {"resultStatus", "4000"}}));
        results.clear();
    }
    EXPECT_EQ(flow(), std::optional<std::string>("auth")) << "\"zbr_type\" is not written";
    EXPECT_EQ(facade.executingOrderStr(), std::optional<std::string>(withContext(kOrder)));
    EXPECT_EQ(http->sent().size(), 1u);

    // The pending payment goes on and gets its own answer.
    http->answer(0, HttpOutcome{std::nullopt, Error("NSURLErrorDomain", -1001, "timed out")});
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, "pending");
}

TEST_P(Facade, TheBusinessContextIsAppendedUnlessTheWordIsThere) {
    app().setInstalled("zobrel", false);
    struct Case {
        std::string order;
        std::string pending;
    };
    const std::vector<Case> cases = {
        {kOrder, withContext(kOrder)},
        {"a=\"1\"&bizcontext=\"{}\"", "a=\"1\"&bizcontext=\"{}\""},
        {"subject=\"no bizcontext here\"", "subject=\"no bizcontext here\""},
        {"a=\"1\"&BizContext=\"{}\"", withContext("a=\"1\"&BizContext=\"{}\"")},
    };
    for (const auto& c : cases) {
        facade.payOrder(c.order, kScheme, callback("c"));
        EXPECT_EQ(facade.executingOrderStr(), std::optional<std::string>(c.pending)) << c.order;
    }
}

TEST_P(Facade, TheSameOrderIsRefusedWhileTheGatewayIsAsked) {
    app().setInstalled("zobrel", false);
    facade.payOrder(kOrder, kScheme, callback("first"));
    EXPECT_EQ(flow(), std::optional<std::string>("pay"));
    EXPECT_EQ(facade.schemeStr(), std::optional<std::string>(kScheme));
    // With its business context already appended it is the same order.
    facade.payOrder(withContext(kOrder), "other.scheme", callback("second"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(std::string("second"), PaymentResult::orderRepeated()));
    EXPECT_EQ(facade.schemeStr(), std::optional<std::string>(kScheme));
    ASSERT_TRUE(finishQueuedWork());
    EXPECT_EQ(http->sent().size(), 1u);

    http->answer(0, HttpOutcome{std::nullopt, Error("NSURLErrorDomain", -1004, "no connection")});
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].first, "first");
    EXPECT_FALSE(facade.executingOrderStr()) << "delivered: the order may be paid again";

    // A different order is accepted while one is pending and replaces its callback.
    facade.payOrder(kOrder, kScheme, callback("third"));
    facade.payOrder("a=\"2\"", kScheme, callback("fourth"));
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(http->sent().size(), 3u) << "a superseded request still goes out";
    http->respondJson(2, "{}");
    http->respondJson(1, "{}");
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 3u) << "one answer for the accepted order that is pending";
    EXPECT_EQ(results[2].first, "fourth");
}

// A payment that goes straight to the wallet supersedes one that waits for the gateway: the
// late gateway answer neither ends the new payment nor routes the old one.
TEST_P(Facade, AGatewayAnswerForASupersededPaymentIsDropped) {
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient&)> answer;
    };
    const std::vector<Case> cases = {
        {"an error", [](FakeHttpClient& h) { h.answer(0, HttpOutcome{std::nullopt, Error("NSURLErrorDomain", -1004)}); }},
        {"no command", [](FakeHttpClient& h) { h.respondJson(0, "{}"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = FakeHttpClient::install();
        results.clear();
        ZobrelSDK fresh;
        app().setInstalled("zobrel", false);
        fresh.payOrder(kOrder, kScheme, callback("first"));
        app().setInstalled("zobrel", true);
        const size_t handOffs = walletHandOffs().size();
        fresh.payOrder("a=\"2\"", kScheme, callback("second"));
        ASSERT_TRUE(finishQueuedWork());
        ASSERT_EQ(walletHandOffs().size(), handOffs + 1);

        c.answer(*http);
        manualLoop().runUntilIdle();
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(fresh.completionBlock()) << "the second payment still waits for its reply URL";
        EXPECT_EQ(walletHandOffs().size(), handOffs + 1);
    }
}

TEST_P(Facade, AfterAHandOffTheSameOrderIsAcceptedAgainAndReplacesTheCallback) {
    facade.payOrder(kOrder, kScheme, callback("first"));
    ASSERT_TRUE(finishQueuedWork());
    facade.payOrder(kOrder, kScheme, callback("second"));
    ASSERT_TRUE(finishQueuedWork());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(walletHandOffs().size(), 2u);
    EXPECT_TRUE(http->sent().empty());

    facade.processOrderWithPaymentResult(
        std::string(kScheme) + "://fendix/?" + tirel::platform::Percent::escapeComponent("resultStatus={9000}"),
        callback("standby"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(std::string("second"), Value::dict({{"resultStatus", "9000"}})));
}

// One wallet switch per accepted order: a second tap while the hand-off is being prepared
// (only the threaded queue leaves time for one) is refused as a repeat and the first goes on;
// once the wallet has been opened, the same order again is a new order.
TEST_P(Facade, ASecondTapWhileTheHandOffIsPreparedIsRefusedAsARepeat) {
    facade.payOrder(kOrder, kScheme, callback("first"));
    facade.payOrder(kOrder, kScheme, callback("second"));
    ASSERT_TRUE(finishQueuedWork());
    facade.processOrderWithPaymentResult(reply("9000"), callback("standby"));
    const Value paid = Value::dict({{"resultStatus", "9000"}});
    if (threaded()) {
        EXPECT_EQ(walletHandOffs().size(), 1u);
        EXPECT_EQ(results, (Results{{"second", PaymentResult::orderRepeated()}, {"first", paid}}));
    } else {
        EXPECT_EQ(walletHandOffs().size(), 2u);
        EXPECT_EQ(results, (Results{{"second", paid}}));
    }
}

// A second order paid before the first one's hand-off is carried out replaces it: the second
// gets its own result, the first none, and a first hand-off still under way is not made.
TEST_P(Facade, ASecondOrderPaidDuringAHandOffGetsItsOwnResultAndTheFirstNone) {
    const Error timeout("NSURLErrorDomain", -1001, "The request timed out.");
    struct Case {
        const char* name;
        std::string second;
        bool throughTheGateway;
    };
    const std::vector<Case> cases = {
        {"the second through the wallet", "a=\"2\"", false},
        {"the second through the gateway", "a=\"2\"&paymethod=\"expressGateway\"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = FakeHttpClient::install();
        results.clear();
        ZobrelSDK fresh;
        const size_t before = walletHandOffs().size();
        fresh.payOrder(kOrder, kScheme, callback("first"));
        fresh.payOrder(c.second, kScheme, callback("second"));
        ASSERT_TRUE(finishQueuedWork());

        std::vector<std::optional<std::string>> orders;
        for (size_t i = before; i < walletHandOffs().size(); ++i) orders.push_back(handedOver(walletHandOffs()[i]));
        std::vector<std::optional<std::string>> expected;
        if (!threaded()) expected.push_back(withContext(kOrder));  // made before the second tap
        if (!c.throughTheGateway) expected.push_back(withContext(c.second));
        EXPECT_EQ(orders, expected);

        if (c.throughTheGateway) {
            ASSERT_EQ(http->sent().size(), 1u);
            http->answer(0, HttpOutcome{std::nullopt, timeout});
            manualLoop().runUntilIdle();
            EXPECT_EQ(results, (Results{{"second", PaymentResult::make("6002", timeout.description())}}));
        } else {
            fresh.processOrderWithPaymentResult(reply("9000"), callback("standby"));
            EXPECT_EQ(results, (Results{{"second", Value::dict({{"resultStatus", "9000"}})}}));
        }
    }
}

// An authorisation hand-off that finds no wallet while a payment started after it is pending:
// the missing-app answer belongs to the authorisation, which the payment replaced, so it
// reaches nobody and opens no store page; the payment gets its own gateway answer.
TEST_P(Facade, AnAuthorisationWithoutTheWalletDoesNotAnswerThePaymentAfterIt) {
    app().setInstalled("zobrel", false);
    facade.auth_V2WithInfo("apiname=\"auth\"", kScheme, callback("v2"));
    facade.payOrder(kOrder, kScheme, callback("payment"));
    ASSERT_TRUE(finishQueuedWork());
    const auto storePages = std::count(app().openedURLs().begin(), app().openedURLs().end(),
                                       tirel::Settings::shared().walletStorePage);
    ASSERT_EQ(http->sent().size(), 1u);
    const Error timeout("NSURLErrorDomain", -1001, "The request timed out.");
    http->answer(0, HttpOutcome{std::nullopt, timeout});
    manualLoop().runUntilIdle();

    Results expected;
    // Inline, the authorisation learnt of the missing wallet before the payment was paid.
    if (!threaded()) expected.emplace_back("v2", PaymentResult::appNotInstalled());
    expected.emplace_back("payment", PaymentResult::make("6002", timeout.description()));
    EXPECT_EQ(results, expected);
    EXPECT_EQ(storePages, threaded() ? 0 : 1);
}

// The wallet's reply may come while the gateway is still being asked: the order has its
// result then, and the gateway's later answer about it reaches nobody, not the order paid next.
TEST_P(Facade, AGatewayAnswerForAnOrderThatHasItsResultIsDropped) {
    app().setInstalled("zobrel", false);
    facade.payOrder(kOrder, kScheme, callback("first"));
    facade.processOrderWithPaymentResult(reply("9000"), callback("standby"));
    app().setInstalled("zobrel", true);
    facade.payOrder("a=\"2\"", kScheme, callback("next"));
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(walletHandOffs().size(), 1u);
    http->answer(0, HttpOutcome{std::nullopt, Error("NSURLErrorDomain", -1001, "timed out")});
    manualLoop().runUntilIdle();
    EXPECT_EQ(results, (Results{{"first", Value::dict({{"resultStatus", "9000"}})}}));

    facade.processOrderWithPaymentResult(reply("6001"), callback("standby"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(std::string("next"), Value::dict({{"resultStatus", "6001"}})));
}

TEST_P(Facade, TheWalletIsUsedDirectlyOnlyOnAPhoneWithoutTheExpressGatewayPair) {
    struct Case {
        const char* name;
        std::optional<int> idiom;
        std::string order;
        bool walletInstalled;
        bool direct;
    };
    const std::vector<Case> cases = {
        {"phone with the wallet", tirel::platform::Device::kIdiomPhone, kOrder, true, true},
        {"no idiom reported", std::nullopt, kOrder, true, true},
        {"tablet", tirel::platform::Device::kIdiomPad, kOrder, true, false},
        {"express gateway", tirel::platform::Device::kIdiomPhone,
         std::string(kOrder) + "&paymethod=\"expressGateway\"", true, false},
        {"express gateway unquoted is no express pair", tirel::platform::Device::kIdiomPhone,
         std::string(kOrder) + "&paymethod=expressGateway", true, true},
        {"no wallet", tirel::platform::Device::kIdiomPhone, kOrder, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tirel::testing::installFreshPlatform();
        http = FakeHttpClient::install();
        SetUp();
        ZobrelSDK fresh;
        results.clear();
        currentPlatform().device().setUserInterfaceIdiom(c.idiom);
        app().setInstalled("zobrel", c.walletInstalled);

        fresh.payOrder(c.order, kScheme, callback("c"));
        ASSERT_TRUE(finishQueuedWork());
        EXPECT_EQ(flow(), std::optional<std::string>("pay"));
        EXPECT_TRUE(fresh.completionBlock());
        if (c.direct) {
            ASSERT_EQ(walletHandOffs().size(), 1u);
            EXPECT_EQ(handedOver(walletHandOffs()[0]), std::optional<std::string>(withContext(c.order)));
            EXPECT_TRUE(http->sent().empty());
            EXPECT_FALSE(fresh.executingOrderStr()) << "cleared at the hand-off";
            EXPECT_FALSE(fresh.schemeStr());
        } else {
            EXPECT_TRUE(walletHandOffs().empty());
            EXPECT_EQ(http->sent().size(), 1u);
            EXPECT_EQ(http->sent()[0].request.url, tirel::QZNetwork::url());
            EXPECT_EQ(fresh.executingOrderStr(), std::optional<std::string>(withContext(c.order)));
        }
        EXPECT_TRUE(results.empty());
    }
}

TEST_P(Facade, GatewayErrorsEndThePaymentWithTheirStatus) {
    app().setInstalled("zobrel", false);
    const Error timeout("NSURLErrorDomain", -1001, "The request timed out.");
    struct Case {
        const char* name;
        std::function<void(FakeHttpClient&)> answer;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"transport time-out", [&](FakeHttpClient& h) { h.answer(0, HttpOutcome{std::nullopt, timeout}); },
         PaymentResult::make("6002", timeout.description())},
        {"a reply without a command", [](FakeHttpClient& h) { h.respondJson(0, "{}"); },
         PaymentResult::make("4000", Error("系统繁忙，请稍后再试", 1000).description())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = FakeHttpClient::install();
        results.clear();
        facade.payOrder(kOrder, kScheme, callback("c"));
        ASSERT_TRUE(finishQueuedWork());
        c.answer(*http);
        EXPECT_TRUE(results.empty()) << "never from inside the call";
        manualLoop().runUntilIdle();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].second, c.expected);
        EXPECT_FALSE(facade.completionBlock());
        EXPECT_FALSE(facade.executingOrderStr());
    }
}

// The payload is sealed on the work queue and its request goes out from the seal's completion:
// with the threaded queue nothing is sent from inside the call, and nothing at all when the facade
// has gone by then. An answer for a facade that is gone reaches nobody.
TEST_P(Facade, AnAnswerForAFacadeThatIsGoneIsDropped) {
    app().setInstalled("zobrel", false);
    for (const bool goneBeforeTheSeal : {false, true}) {
        SCOPED_TRACE(goneBeforeTheSeal ? "gone before the seal's completion" : "gone before the answer");
        http = FakeHttpClient::install();
        auto gone = std::make_unique<ZobrelSDK>();
        gone->payOrder(kOrder, kScheme, callback("c"));
        EXPECT_EQ(http->sent().size(), threaded() ? 0u : 1u) << "sealed off the run loop when it can be";
        if (goneBeforeTheSeal) gone.reset();
        ASSERT_TRUE(finishQueuedWork());
        ASSERT_EQ(http->sent().size(), goneBeforeTheSeal && threaded() ? 0u : 1u);
        gone.reset();
        if (!http->sent().empty()) http->respondJson(0, "{}");
        manualLoop().runUntilIdle();
        EXPECT_TRUE(results.empty());
    }
}

TEST_P(Facade, TheDownloadAlertsOkButtonOpensTheDownloadAddress) {
    struct Case {
        const char* name;
        Value okAction;
        long index;
        bool opens;
    };
    const Value download = Value::dict({{"command", "download"}, {"url", "https://apps.test/wallet"}});
    const std::vector<Case> cases = {
        {"OK with a download action", download, 1, true},
        {"cancel", download, 0, false},
        {"an index that names no button", download, 2, false},
        {"OK with the exit command", Value::dict({{"command", "exit"}}), 1, false},
        {"OK with no action", Value(), 1, false},
        {"a download action without an address", Value::dict({{"command", "download"}}), 1, false},
    };
    auto alert = tirel::platform::AlertView::create("t", "m", {}, "取消", {"下载"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = app().openedURLs().size();
        facade.setAlertOkAction(c.okAction);
        facade.setAlertCancelAction(Value::dict({{"command", "exit"}}));
        facade.clickedButtonAtIndex(*alert, c.index);
        if (c.opens) {
            ASSERT_EQ(app().openedURLs().size(), before + 1);
            EXPECT_EQ(app().openedURLs().back(), "https://apps.test/wallet");
        } else {
            EXPECT_EQ(app().openedURLs().size(), before);
        }
        EXPECT_EQ(facade.alertOkAction(), c.okAction) << "the answer clears nothing";
    }
}

TEST_P(Facade, RouteCodes) {
    const std::vector<std::pair<std::optional<std::string>, int64_t>> cases = {
        {"zobrel", 0}, {"fendix", 1}, {"wappay", 3}, {"Zobrel", 3}, {"FENDIX", 3}, {"", 3}, {std::nullopt, 3}};
    for (const auto& [config, code] : cases) EXPECT_EQ(ZobrelSDK::routeTypeWithConfig(config), code) << config.value_or("(none)");
}

TEST_P(Facade, TheDeliveryStepCallsOnceThenClears) {
    // Without a pending callback it only clears.
    facade.setExecutingOrderStr("o");
    facade.setSchemeStr("s");
    facade.setAlertOkAction(Value::dict({{"command", "download"}}));
    facade.setAlertCancelAction(Value::dict({{"command", "exit"}}));
    facade.callbackWithResult(PaymentResult::orderMissing());
    EXPECT_FALSE(facade.executingOrderStr());
    EXPECT_FALSE(facade.schemeStr());
    EXPECT_TRUE(facade.alertOkAction().isNothing());
    EXPECT_TRUE(facade.alertCancelAction().isNothing());

    // A callback that starts the next payment keeps that one pending.
    app().setInstalled("zobrel", false);
    facade.setCompletionBlock([this](const Value& result) {
        results.emplace_back("first", result);
        facade.payOrder(kOrder, kScheme, callback("retry"));
    });
    facade.callbackWithResult(Value());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].second.isNothing()) << "an absent result is delivered as absent";
    EXPECT_EQ(facade.executingOrderStr(), std::optional<std::string>(withContext(kOrder)));
    EXPECT_TRUE(facade.completionBlock());
    facade.callbackWithResult(Value());
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].first, "retry");
}

TEST_P(Facade, LoginStateVersionAndGatewayAddress) {
    app().setInstalled("zobrel", false);
    EXPECT_FALSE(facade.isLogined());
    app().setInstalled("zobrel", true);
    EXPECT_TRUE(facade.isLogined());
    app().setInstalled("zobrel", false);
    tirel::UIDeviceQZEX::saveTid(tirel::testing::currentPlatform(), "TID-1", std::nullopt);
    EXPECT_TRUE(facade.isLogined());

    EXPECT_EQ(facade.currentVersion(), "9.1.0");
    facade.setUrl("http://127.0.0.1:9/gateway.do");
    EXPECT_EQ(tirel::QZNetwork::url(), "http://127.0.0.1:9/gateway.do");
    tirel::QZNetwork::defaultClient().setUrl("");
}

TEST_P(Facade, AuthorisationVersionOneTakesThePortalWhenItCan) {
    app().setInstalled("zobrel", false);
    facade.payOrder(kOrder, kScheme, callback("payment"));
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(http->sent().size(), 1u);
    facade.authWithInfo(ZobAuthInfo("A", "P", "R"), callback("auth"));
    EXPECT_EQ(app().openedURLs().size(), 1u);
    EXPECT_EQ(app().openedURLs()[0].rfind("zobrelauth://platformapi/startapp?", 0), 0u);
    EXPECT_EQ(http->sent().size(), 1u);
    EXPECT_EQ(flow(), std::optional<std::string>("pay")) << "version 1 leaves \"zbr_type\" alone";
    // The replaced payment is over: its gateway answer reaches nobody, and its order is not
    // pending any more (it would never be answered as a repeat).
    EXPECT_FALSE(facade.executingOrderStr());
    http->respondJson(0, "{}");
    manualLoop().runUntilIdle();
    EXPECT_TRUE(results.empty());

    // The portal reply reaches the authorisation's callback, which replaced the payment's.
    facade.processAuthResult("com.tirel.game://platformapi/startapp?auth_code=a%20b&result_code=SUCCESS",
                             callback("standby"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(std::string("auth"),
                                         Value::dict({{"auth_code", "a%20b"}, {"result_code", "SUCCESS"}})));
}

TEST_P(Facade, AuthorisationVersionOneAsksTheGatewayWithoutThePortal) {
    app().setInstalled("zobrelauth", false);
    const Error refused("NSURLErrorDomain", -1004, "Could not connect to the server.");
    facade.authWithInfo(ZobAuthInfo("A", "P", "R"), callback("auth"));
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(http->sent().size(), 1u);
    http->answer(0, HttpOutcome{std::nullopt, refused});
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second, Value::dict({{"error", refused}})) << "no status code, only the error";

    facade.authWithInfo(ZobAuthInfo("A", "P", "R"), callback("auth"));
    ASSERT_TRUE(finishQueuedWork());
    http->respondJson(1, "{}");
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].second, Value::dict({{"error", Error("系统繁忙，请稍后再试", 1000)}}));
}

// The gateway names the web way: the authorisation's cashier is made in one run-loop task and
// shown in the next. A facade that goes, or a payment that replaces the authorisation, between
// the two leaves the cashier off the window and answers nobody; otherwise it is shown once.
TEST_P(Facade, AWebAuthorisationEndedBetweenMakingAndShowingItsCashierShowsNothing) {
    app().setInstalled("zobrelauth", false);
    app().setInstalled("zobrel", false);
    const auto window = tirel::platform::Window::create();
    window->makeKeyAndVisible();
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<ZobrelSDK>&)> meanwhile;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"nothing", [](std::unique_ptr<ZobrelSDK>&) {}, true},
        {"the facade gone", [](std::unique_ptr<ZobrelSDK>& own) { own.reset(); }, false},
        {"a payment paid", [&](std::unique_ptr<ZobrelSDK>& own) { own->payOrder(kOrder, kScheme, callback("payment")); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http = FakeHttpClient::install();
        results.clear();
        auto own = std::make_unique<ZobrelSDK>();
        own->authWithInfo(ZobAuthInfo("A", "P", "myapp://auth"), callback("auth"));
        ASSERT_TRUE(finishQueuedWork());  // the seal
        ASSERT_EQ(http->sent().size(), 1u);
        // The gateway names the web way, in a reply sealed under the envelope's key.
        const std::string form = tirel::platform::Json::write(Value::dict(
            {{"form", Value::dict({{"onload", Value::dict({{"name", "js://wappay('zobtest://cashier')"}})}})}}));
        const std::string sealed = GatewayCrypto::sealReply(std::string(gTripleDESKey, 24), form);
        http->respondJson(0, tirel::platform::Json::write(Value::dict(
                                 {{"data", Value::dict({{"params", Value::dict({{"res_data", sealed}})}})}})));

        // Looks between every two tasks for the cashier whose view is made but not yet shown.
        std::shared_ptr<tirel::ZobWapPayViewController> cashier;
        auto watch = std::make_shared<std::function<void()>>();
        *watch = [&, self = std::weak_ptr(watch), looks = 0]() mutable {
            const auto made = own ? tirel::routeOf(*own).wapViewController() : nullptr;
            if (made && made->isViewLoaded()) {
                cashier = made;
                EXPECT_EQ(cashier->view()->superview(), nullptr) << "not yet shown";
                c.meanwhile(own);
            } else if (++looks < 100) {
                manualLoop().post([again = self.lock()] { (*again)(); });
            }
        };
        manualLoop().post([watch] { (*watch)(); });
        manualLoop().advance(1);
        ASSERT_TRUE(finishQueuedWork());  // the payment's seal, if one was made

        ASSERT_TRUE(cashier) << "the view was made";
        // The payment's loading box may be on the window too.
        const auto& onWindow = window->subviews();
        EXPECT_EQ(std::count(onWindow.begin(), onWindow.end(), cashier->view()), c.shown ? 1 : 0);
        EXPECT_TRUE(results.empty()) << "no answer until the page gives one";
        for (const auto& view : std::vector(window->subviews())) view->removeFromSuperview();
    }
}

TEST_P(Facade, PortalRepliesArePairsAsTheyStand) {
    struct Case {
        std::string url;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"g://platformapi/startapp?a=1&b=x=y&c", Value::dict({{"a", "1"}})},
        {"g://platformapi/startapp", Value(Value::Dict{})},
        {"g://platformapi/startapp?", Value(Value::Dict{})},
        {"g://platformapi/?a=1&a=2&=e&k=", Value::dict({{"a", "2"}, {"", "e"}, {"k", ""}})},
        {"g://other.host/?v=%E4%B8%AD+1", Value::dict({{"v", "%E4%B8%AD+1"}})},
        {"not a url", Value(Value::Dict{})},
    };
    for (const auto& c : cases) {
        results.clear();
        facade.processAuthResult(c.url, callback("standby"));
        ASSERT_EQ(results.size(), 1u) << c.url;
        EXPECT_EQ(results[0], std::make_pair(std::string("standby"), c.expected)) << c.url;
    }
}

// The wallet's version-2 sign can be opened but the wallet cannot: the route answers at once,
// from inside the hand-off. A merchant that pays again from that callback starts a payment
// that must stay pending, and hear back about it.
TEST_P(Facade, APaymentStartedFromAnImmediateResultStaysPending) {
    app().setInstalled("zobrel", false);
    facade.auth_V2WithInfo("apiname=\"auth\"", kScheme, [this](const Value& result) {
        results.emplace_back("v2", result);
        facade.payOrder(kOrder, "retry.scheme", callback("retry"));
    });
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].second, PaymentResult::appNotInstalled());
    EXPECT_EQ(facade.executingOrderStr(), std::optional<std::string>(withContext(kOrder)));
    EXPECT_EQ(facade.schemeStr(), std::optional<std::string>("retry.scheme"));
    EXPECT_TRUE(facade.completionBlock());
    ASSERT_TRUE(finishQueuedWork());  // the retry's seal, dispatched from the hand-off's completion
    ASSERT_EQ(http->sent().size(), 1u) << "the retry asks the gateway";

    facade.payOrder(kOrder, "retry.scheme", callback("repeated"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], std::make_pair(std::string("repeated"), PaymentResult::orderRepeated()));

    http->respondJson(0, "{}");
    manualLoop().runUntilIdle();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].first, "retry");
}

TEST_P(Facade, AuthorisationVersionTwoTravelsLikeAPayment) {
    facade.setExecutingOrderStr("pending order");
    facade.auth_V2WithInfo("apiname=\"auth\"", kScheme, callback("v2"));
    EXPECT_EQ(flow(), std::optional<std::string>("auth"));
    ASSERT_TRUE(finishQueuedWork());
    ASSERT_EQ(walletHandOffs().size(), 1u);
    EXPECT_EQ(handedOver(walletHandOffs()[0]), std::optional<std::string>(withContext("apiname=\"auth\"")));
    EXPECT_FALSE(facade.schemeStr()) << "cleared at the hand-off";
    EXPECT_FALSE(facade.executingOrderStr()) << "cleared with the scheme";
    EXPECT_TRUE(http->sent().empty());

    // A payment reply is ignored now; the version-2 reader takes it.
    const std::string reply = std::string(kScheme) + "://fendix/?" +
                              tirel::platform::Percent::escapeComponent("resultStatus={9000};memo={ok}");
    facade.processOrderWithPaymentResult(reply, callback("standby"));
    EXPECT_TRUE(results.empty());
    facade.processAuth_V2Result(reply, callback("standby"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::make_pair(std::string("v2"), Value::dict({{"resultStatus", "9000"}, {"memo", "ok"}})));

    // Without the wallet's version-2 sign the gateway is asked, also for the same text again.
    app().setInstalled("zbrminipayauth", false);
    facade.auth_V2WithInfo("apiname=\"auth\"", kScheme, callback("v2"));
    facade.auth_V2WithInfo("apiname=\"auth\"", kScheme, callback("v2 again"));
    ASSERT_TRUE(finishQueuedWork());
    EXPECT_EQ(http->sent().size(), 2u) << "no test for a repeated text";
    EXPECT_EQ(facade.schemeStr(), std::optional<std::string>(kScheme));
    EXPECT_FALSE(facade.executingOrderStr());
}

TIREL_IN_BOTH_QUEUE_MODES(Facade);

}  // namespace
