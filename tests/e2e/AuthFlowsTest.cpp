// Authorisation with the payment service over real HTTP on 127.0.0.1 and the sandbox wallet:
// version 1 through the wallet's platform entry (portal) and through the web page the gateway
// names (web way), and version 2, which travels like a payment; and an authorisation that a
// payment replaces, whose page then shows nothing and answers nobody. Each with the inline and
// with the threaded work queue.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/QZSecurity.h"
#include <tirel/sdk/pay/BizContext.h>
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include "tests/support/TestPlatform.h"
#include "tests/support/WorkQueueModes.h"

namespace {

using tirel::PaymentResult;
using tirel::TirelSDKMgr;
using tirel::ZobAuthInfo;
using tirel::ZobrelSDK;
using tirel::platform::Error;
using tirel::platform::Value;
using tirel::sandbox::PaymentGateway;
using tirel::sandbox::WalletApp;
using tirel::testing::currentPlatform;
using tirel::testing::QueueMode;
using tirel::testing::manualLoop;

constexpr double kWait = 20.0;  // real seconds
constexpr const char* kScheme = "com.tirel.merchant";
constexpr const char* kRedirect = "tirelmerchant://auth/done";

tirel::platform::Application& app() { return currentPlatform().application(); }
// One service shared by the whole test program, so what a test leaves in it (address, callback,
// cashier page) would meet the next test. SetUp and TearDown both clean it for that reason.
ZobrelSDK& facade() { return ZobrelSDK::defaultService(); }

// Keeps two lists apart: results takes what the callbacks made by collect() receive, standby what
// the version-2 reader hands to the callback in the URL handler. An empty standby therefore shows
// that a reply was not passed on to that second callback.
struct AuthFlow : ::testing::TestWithParam<QueueMode> {
    PaymentGateway gateway;
    std::unique_ptr<WalletApp> wallet;
    TirelSDKMgr manager;
    std::shared_ptr<tirel::platform::Window> window;
    std::shared_ptr<tirel::platform::ViewController> merchant = std::make_shared<tirel::platform::ViewController>();
    std::vector<Value> results;
    std::vector<Value> standby;

    // A failed ASSERT here leaves SetUp at once; GoogleTest then skips the test body but still
    // runs TearDown. The queue mode is chosen first, before the gateway starts and the service is
    // used.
    void SetUp() override {
        tirel::testing::useWorkQueue(GetParam());
        ASSERT_TRUE(gateway.ready());
        ASSERT_TRUE(gateway.start());
        // The merchant's URL handler: the game's checkZorbel for payment and portal replies,
        // and the version-2 reader, which only a merchant using version 2 calls.
        app().setOwnSchemes({kScheme});
        // Both readers see each opened URL, checkZorbel first, so a test can tell from results and
        // standby which of them dealt with a reply.
        app().setOpenedURLHandler([this](const std::string& url) {
            manager.checkZorbel(url, merchant);
            facade().processAuth_V2Result(url, [this](const Value& r) { standby.push_back(r); });
        });
        wallet = std::make_unique<WalletApp>();
        wallet->setPortalReplyScheme(kScheme);
        window = tirel::platform::Window::create();
        window->setRootViewController(merchant);
        window->makeKeyAndVisible();
        facade().cleanData();
        facade().setUrl(gateway.gatewayUrl());
    }

    // The service and the network client outlive this fixture, while callbacks from collect() and
    // the local gateway belong to it. They are detached here, before the members are destroyed.
    void TearDown() override {
        tirel::QZNetwork::defaultClient().setUrl("");
        facade().cleanData();
        routeOf(facade()).setWapViewController(nullptr);
        app().removeWindow(window);
    }

    // The block captures this, so it must not be called once the fixture is gone. It appends
    // rather than overwrites, so a callback answered twice leaves two entries and fails the checks
    // for exactly one.
    ZobrelSDK::CompletionBlock collect() {
        return [this](const Value& result) { results.push_back(result); };
    }
    // Clear results before the call being tested, or the wait ends at once on an old entry. The
    // loop is drained after the first result so that a second, unwanted one would also be in the
    // list before the caller compares it.
    bool waitForResult() {
        const bool done = manualLoop().waitFor([this] { return !results.empty(); }, kWait);
        manualLoop().runUntilIdle();
        return done;
    }
    // The outcome of the wait is not reported: on a timeout the returned pointer is null, so
    // callers assert it before use.
    std::shared_ptr<tirel::ZobWapPayViewController> waitForCashier() {
        manualLoop().waitFor([] { return routeOf(facade()).wapViewController() != nullptr; }, kWait);
        manualLoop().runUntilIdle();  // shown on a later task
        return routeOf(facade()).wapViewController();
    }
};

// The portal way: the request goes to the wallet as a URL and the reply comes back through the URL
// handler, without a question to the gateway.
TEST_P(AuthFlow, VersionOneThroughTheWalletsPlatformEntry) {
    wallet->setPortalReplyPairs({{"result_code", "SUCCESS"}, {"auth_code", "a b"}, {"scope", "velko"}});
    facade().authWithInfo(ZobAuthInfo("2015A", "2088P", kRedirect), collect());
    manualLoop().runUntilIdle();

    ASSERT_EQ(wallet->portalRequests().size(), 1u);
    const auto& request = wallet->portalRequests()[0];
    // Compared character for character, so the order of the parameters, the spelling prodcutId and
    // the unescaped redirect address are all part of what is checked.
    EXPECT_EQ(request.url, std::string("zobrelauth://platformapi/startapp?appId=20000122&approveType=005&scope=velko&"
                                       "prodcutId=WAP_FAST_LOGIN&thirdpartyId=2015A&redirectUri=") +
                               kRedirect + "&pid=2088P");
    EXPECT_EQ(request.query.at("thirdpartyId"), "2015A");
    EXPECT_EQ(gateway.requestCount(), 0u);

    ASSERT_EQ(results.size(), 1u);
    // The values stay percent-encoded: the wallet is given "a b" and the callback receives
    // "a%20b", not the decoded text.
    EXPECT_EQ(results[0], Value::dict({{"result_code", "SUCCESS"}, {"auth_code", "a%20b"}, {"scope", "velko"}}))
        << "the reply's pairs as they stand";
    EXPECT_TRUE(standby.empty());
}

TEST_P(AuthFlow, VersionOneThroughTheWebPageTheGatewayNames) {
    // With nothing installed for this scheme the portal way is closed, and the authorisation asks
    // the gateway instead.
    app().setInstalled("zobrelauth", false);
    const ZobAuthInfo info("2015A", "2088P", kRedirect);
    gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor("AUTH-1"), std::nullopt));
    facade().authWithInfo(info, collect());

    const auto cashier = waitForCashier();
    ASSERT_TRUE(cashier);
    // The cashier carries the redirect address as its parameter; a navigation to that address is
    // what ends the authorisation below.
    EXPECT_EQ(cashier->paramsStr(), std::optional<std::string>(kRedirect));
    EXPECT_EQ(cashier->view()->superview(), window);
    ASSERT_TRUE(manualLoop().waitFor([&] { return cashier->wapPayView()->documentUrl().has_value(); }, kWait));

    // The page ends the authorisation at the redirect address.
    EXPECT_FALSE(cashier->wapPayView()->navigate(std::string(kRedirect) + "?auth_code=x%3D1"));
    manualLoop().advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], Value::dict({{"auth_code", "x%3D1"}}));

    const auto requests = gateway.requests();
    // No public key was saved beforehand here, so a key update may add a request of its own. The
    // last request is read, as that is the one carrying the authorisation.
    ASSERT_FALSE(requests.empty());
    const auto payload = tirel::platform::Json::parse(requests.back().payload);
    ASSERT_TRUE(payload);
    EXPECT_EQ((*payload)["external_info"],
              Value(info.wapDescription() + "&view=wap&scope=velko&login_goal=auth&prod_code=WAP_FAST_LOGIN"));
}

TEST_P(AuthFlow, VersionOneGatewayAnswersThatShowNoPage) {
    app().setInstalled("zobrelauth", false);
    // As after an earlier key update, so that each question is one request.
    tirel::QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText());
    struct Case {
        const char* name;
        std::string command;
        std::optional<Value> expected;  // nothing: the callback stays pending
    };
    const Error busy(PaymentResult::kSystemBusyDomain, PaymentResult::kSystemErrorCode);
    // The first two commands end the authorisation with the busy error, the confirmation even
    // though it carries a web address. The two app commands give no answer at all, so their cases
    // check that the callback is still waiting.
    const std::vector<Case> cases = {
        {"no routing command", "js://exit", Value::dict({{"error", busy}})},
        {"a confirmation has no page address",
         PaymentGateway::confirmCommand("t", "m", "ok", "cancel", "https://apps.test/w"), Value::dict({{"error", busy}})},
        {"the wallet app", PaymentGateway::walletCommand(), std::nullopt},
        {"the Fendix app", PaymentGateway::fendixCommand(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        gateway.setCommand(c.command);
        // The gateway counts requests across the cases, so this case's question is recognised by a
        // rise above the count taken here.
        const size_t before = gateway.requestCount();
        facade().authWithInfo(ZobAuthInfo("A", "P", kRedirect), collect());
        if (c.expected) {
            ASSERT_TRUE(waitForResult());
            EXPECT_EQ(results, std::vector<Value>{*c.expected});
        } else {
            // The loading box comes down once the answer has been handled; nothing follows from it.
            ASSERT_TRUE(manualLoop().waitFor(
                [&] { return gateway.requestCount() > before && !tirel::UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()); }, kWait));
            // Runs what is still queued, so that a late result or page would show up before the
            // checks that there is none.
            manualLoop().runUntilIdle();
            EXPECT_TRUE(results.empty());
            EXPECT_TRUE(facade().completionBlock()) << "still pending";
            EXPECT_FALSE(routeOf(facade()).wapViewController());
        }
        EXPECT_TRUE(app().alerts().empty());
        // Two of the cases end with a callback still pending; it must not be left for the next
        // case to answer.
        facade().cleanData();
    }
}

// Both routes must give the callback the same three fields, although the wallet replies as JSON in
// one case and as pairs in the other.
TEST_P(AuthFlow, VersionTwoTravelsLikeAPayment) {
    struct Case {
        const char* name;
        bool walletKnowsVersionTwo;
        WalletApp::ReplyForm form;
    };
    const std::vector<Case> cases = {
        {"straight to the wallet", true, WalletApp::ReplyForm::Json},
        {"through the gateway", false, WalletApp::ReplyForm::Pairs},
    };
    const std::string text = "apiname=\"com.zobrel.account.auth\"&app_id=\"2015A\"&target_id=\"T1\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // This scheme decides the route: when it is installed the text goes straight to the
        // wallet, otherwise the gateway is asked first and its command leads there.
        app().setInstalled("zbrminipayauth", c.walletKnowsVersionTwo);
        gateway.setCommand(PaymentGateway::walletCommand());
        wallet->setReply({"9000", "授权成功", "auth_code=\"A1\"", c.form});
        // Hand-offs and requests add up over both cases, so the checks below compare with these
        // starting counts.
        const size_t handOffs = wallet->handOffs().size();
        const size_t requests = gateway.requestCount();

        facade().auth_V2WithInfo(text, kScheme, collect());
        // The mark is set by the call itself, before a reply arrives. The last check of this test
        // depends on it still being there.
        EXPECT_EQ(currentPlatform().userDefaults().stringForKey("zbr_type"), std::optional<std::string>("auth"));
        ASSERT_TRUE(waitForResult());
        EXPECT_EQ(results, std::vector<Value>{Value::dict(
                               {{"resultStatus", "9000"}, {"memo", "授权成功"}, {"result", "auth_code=\"A1\""}})});
        EXPECT_TRUE(standby.empty()) << "the reply reached the pending callback";

        ASSERT_EQ(wallet->handOffs().size(), handOffs + 1);
        const auto& handOff = wallet->handOffs().back();
        // GoogleTest evaluates the message only when the check fails, which is when problems has a
        // first entry to show.
        EXPECT_TRUE(handOff.problems.empty()) << handOff.problems.front();
        // The merchant's own scheme travels in fromAppUrlScheme, while appScheme holds this fixed
        // name.
        EXPECT_EQ(handOff.appScheme, "zobrel");
        EXPECT_EQ(handOff.dataString, std::optional<std::string>(
                                          text + "&bizcontext=\"" + tirel::BizContext().description() + "\""));
        EXPECT_EQ(handOff.fromAppUrlScheme, std::optional<std::string>(kScheme));
        // Reads as "the gateway was asked exactly when the wallet lacks version 2": true expects
        // no new request, false expects at least one. It does not ask for exactly one, since a key
        // update may add another.
        EXPECT_EQ(gateway.requestCount() > requests, !c.walletKnowsVersionTwo);
    }

    // While "zbr_type" holds "auth", a payment reply through checkZorbel is ignored; the
    // version-2 reader takes it.
    results.clear();
    // A callback has to be pending here, or the empty results below would prove nothing.
    // checkZorbel is then called directly, not through the URL handler, so the version-2 reader
    // has no part in it.
    facade().setCompletionBlock(collect());
    manager.checkZorbel(WalletApp::replyUrl(kScheme, {}, "x"), merchant);
    EXPECT_TRUE(results.empty());
}

// A payment paid while the web way of an authorisation is under way replaces it: the gateway's
// later answer shows no page, and a page already shown closes with a result for nobody; the
// payment gets its own reply.
TEST_P(AuthFlow, AnAuthorisationThatAPaymentReplacedShowsNothingAndAnswersNobody) {
    app().setInstalled("zobrelauth", false);
    // With the key already saved, the first request counted below is the authorisation's question
    // and not a key update.
    tirel::QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText());
    gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor("AUTH-2"), std::nullopt));
    // Payments answer into their own list, so a result that went to the wrong callback shows in
    // results or in the size of paid.
    std::vector<Value> paid;
    const auto payment = [&paid](const Value& r) { paid.push_back(r); };
    wallet->setReply({"9000", "支付成功", std::nullopt, WalletApp::ReplyForm::Pairs});

    // Replaced while the gateway is asked.
    gateway.setDelay(0.3);
    facade().authWithInfo(ZobAuthInfo("A", "P", kRedirect), collect());
    facade().payOrder("partner=\"2088\"&out_trade_no=\"T-1\"", kScheme, payment);
    ASSERT_TRUE(manualLoop().waitFor([&] { return !paid.empty(); }, kWait));
    // Both conditions are needed: the count rises before the answer has been handled, and the
    // loading box is also absent before it first appears.
    ASSERT_TRUE(manualLoop().waitFor(
        [&] { return gateway.requestCount() > 0 && !tirel::UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()); }, kWait));
    // The cashier is shown on a later task, so the loop is moved on before its absence is checked.
    manualLoop().advance(1);
    EXPECT_FALSE(routeOf(facade()).wapViewController()) << "no page for the replaced authorisation";

    // Replaced while its page is shown.
    gateway.setDelay(0);
    facade().authWithInfo(ZobAuthInfo("A", "P", kRedirect), collect());
    const auto cashier = waitForCashier();
    ASSERT_TRUE(cashier);
    facade().payOrder("partner=\"2088\"&out_trade_no=\"T-2\"", kScheme, payment);
    ASSERT_TRUE(manualLoop().waitFor([&] { return paid.size() == 2; }, kWait));
    // The replaced page still stops at the redirect address and closes, but its auth_code "late"
    // must reach neither results nor paid.
    EXPECT_FALSE(cashier->wapPayView()->navigate(std::string(kRedirect) + "?auth_code=late"));
    manualLoop().advance(1);
    EXPECT_EQ(cashier->view()->superview(), nullptr) << "the page closes";

    EXPECT_TRUE(results.empty()) << "the authorisations answer nobody";
    ASSERT_EQ(paid.size(), 2u);
    for (const auto& result : paid)
        EXPECT_EQ(result["resultStatus"], Value("9000")) << tirel::platform::Json::write(result);
    EXPECT_TRUE(standby.empty());
}

// TEST_P bodies run through an instantiation such as this one, which gives each test above both
// queue modes.
TIREL_IN_BOTH_QUEUE_MODES(AuthFlow);

}  // namespace
