// Whole payments over real HTTP on 127.0.0.1: the operator's pay page sends the zobrel
// command, the payment facade hands the order to the sandbox wallet app or asks the sandbox
// gateway, and the result comes back to the same page, through the wallet's reply URL or the
// web cashier. Also the Fendix app, the download offer, gateway and transport errors, a
// restart between hand-off and reply, refused orders, and orders that cross: a reply while the
// gateway is asked, a second tap or order during a hand-off, an authorisation that finds no
// wallet while a payment is pending. Each with the inline and with the threaded work queue.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include "sdk/gateway/QZNetwork.h"
#include <tirel/sdk/pay/PayResult.h>
#include "sdk/gateway/QZSecurity.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/WorkQueueModes.h"

namespace {

using tirel::TirelSDKMgr;
using tirel::TirelViewController;
using tirel::ZobrelSDK;
using tirel::platform::Value;
using tirel::sandbox::OperatorServer;
using tirel::sandbox::PaymentGateway;
using tirel::sandbox::WalletApp;
using tirel::testing::currentPlatform;
using tirel::testing::QueueMode;
using tirel::testing::manualLoop;

constexpr double kWait = 20.0;  // real seconds; answers come in milliseconds
constexpr const char* kBundleId = "com.tirel.game";

tirel::platform::Application& app() { return currentPlatform().application(); }

struct PayFlow : ::testing::TestWithParam<QueueMode> {
    OperatorServer server;
    PaymentGateway gateway;
    std::unique_ptr<WalletApp> wallet;
    TirelSDKMgr manager;
    std::shared_ptr<tirel::platform::Window> window;
    std::shared_ptr<tirel::platform::ViewController> game;

    void SetUp() override {
        tirel::testing::useWorkQueue(GetParam());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(gateway.ready());
        ASSERT_TRUE(gateway.start());
        auto bundle = std::make_shared<tirel::platform::MemoryBundle>();
        bundle->setInfoString("CFBundleIdentifier", kBundleId);
        tirel::testing::replaceServices([&](tirel::platform::Platform::Services& s) { s.bundle = bundle; });

        // The game declares its bundle identifier as a URL scheme and passes every address it
        // is opened with to the manager.
        app().setOwnSchemes({kBundleId});
        app().setOpenedURLHandler([this](const std::string& url) { manager.checkZorbel(url, game); });
        wallet = std::make_unique<WalletApp>();
        openGame();

        manager.setCdn_server_url(server.baseUrl());
        manager.setServer_url(server.baseUrl());
        manager.setStyle_name("sdk");
        manager.setCdn_version("201504211");
        manager.initControll();
        manager.setCredentials("app-1", "app-key-0123456789", std::nullopt);

        ZobrelSDK::defaultService().cleanData();
        ZobrelSDK::defaultService().setUrl(gateway.gatewayUrl());
    }

    void TearDown() override {
        tirel::QZNetwork::defaultClient().setUrl("");
        ZobrelSDK::defaultService().cleanData();
        routeOf(ZobrelSDK::defaultService()).setWapViewController(nullptr);
        // The pages go with the fixture, while this test's platform is still installed.
        app().removeWindow(window);
    }

    // The game's screen: a window with the game's view controller.
    void openGame() {
        if (window) app().removeWindow(window);
        window = tirel::platform::Window::create();
        game = std::make_shared<tirel::platform::ViewController>();
        window->setRootViewController(game);
        window->makeKeyAndVisible();
    }

    // The pay page, loaded from the sandbox operator.
    std::shared_ptr<TirelViewController> openPayPage() {
        manager.openPay("s1", "hero", "6", "cb", game);
        auto page = tirel::testing::sdkPages(*game).back();
        const auto webView = tirel::testing::webViewOf(*page);
        EXPECT_TRUE(manualLoop().waitFor([&] { return !webView->isHidden(); }, kWait)) << "the page loads";
        return page;
    }

    // The page's payment-service button, with a new order of the operator.
    static void pay(TirelViewController& page, const std::string& order) {
        EXPECT_FALSE(tirel::testing::webViewOf(page)->navigate(OperatorServer::zobrelCommandFor(order)));
    }

    static const std::vector<std::string>& scriptsOf(TirelViewController& page) {
        return tirel::testing::webViewOf(page)->scripts();
    }
    static std::vector<std::string> shown(std::initializer_list<std::string> messages) {
        std::vector<std::string> scripts;
        for (const auto& m : messages) scripts.push_back(TirelViewController::successScript(m));
        return scripts;
    }

    bool waitForScripts(TirelViewController& page, size_t count) {
        const bool done = manualLoop().waitFor([&] { return scriptsOf(page).size() >= count; }, kWait);
        manualLoop().runUntilIdle();
        return done;
    }

    // The result the facade hands over for an order paid straight through it.
    std::optional<Value> payDirectly(const std::string& order) {
        auto received = std::make_shared<std::optional<Value>>();
        ZobrelSDK::defaultService().payOrder(order, kBundleId, [received](const Value& r) { *received = r; });
        EXPECT_TRUE(manualLoop().waitFor([&] { return received->has_value(); }, kWait));
        return *received;
    }
};

TEST_P(PayFlow, ThroughTheWalletTheResultIsShownInTheSamePage) {
    auto page = openPayPage();
    const std::string order = server.orderFor("6");
    pay(*page, order);
    ASSERT_TRUE(waitForScripts(*page, 1));
    EXPECT_EQ(scriptsOf(*page), shown({"支付成功"}));

    ASSERT_EQ(wallet->handOffs().size(), 1u);
    const auto& handOff = wallet->handOffs()[0];
    EXPECT_TRUE(handOff.problems.empty()) << handOff.problems.front();
    EXPECT_EQ(handOff.appScheme, "zobrel");
    EXPECT_EQ(handOff.dataString->rfind(order + "&bizcontext=\"{", 0), 0u) << *handOff.dataString;
    EXPECT_EQ(handOff.fromAppUrlScheme, std::optional<std::string>(kBundleId));
    EXPECT_TRUE(handOff.screenshotDecoded);
    EXPECT_EQ(gateway.requestCount(), 0u) << "a phone with the wallet goes straight to it";

    // The page stays until it sends its pay command.
    EXPECT_FALSE(page->isClosed());
    tirel::testing::webViewOf(*page)->navigate(tirel::sandbox::OperatorPages::payCommand("paid"));
    EXPECT_TRUE(page->isClosed());
}

TEST_P(PayFlow, WalletRepliesReachTheCallbackWithTheirStatus) {
    struct Case {
        const char* name;
        WalletApp::Reply reply;
        Value expected;
    };
    const std::string order = server.orderFor("1");
    const std::vector<Case> cases = {
        {"success in the pair form", {"9000", "支付成功", "paid", WalletApp::ReplyForm::Pairs},
         Value::dict({{"resultStatus", "9000"}, {"memo", "支付成功"}, {"result", "paid"}})},
        {"cancelled in the JSON form", {"6001", "用户中途取消", "", WalletApp::ReplyForm::Json},
         Value::dict({{"resultStatus", "6001"}, {"memo", "用户中途取消"}, {"result", ""}})},
        {"a status the SDK does not know is passed on", {"8000", "处理中", "r", WalletApp::ReplyForm::Json},
         Value::dict({{"resultStatus", "8000"}, {"memo", "处理中"}, {"result", "r"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wallet->setReply(c.reply);
        EXPECT_EQ(payDirectly(order), c.expected);
    }
}

TEST_P(PayFlow, AfterARestartTheReplyReachesThePageThroughTheStandbyCallback) {
    auto before = openPayPage();
    wallet->setReply({"9000", "支付成功（重启后）", std::nullopt, WalletApp::ReplyForm::Json});
    wallet->setHoldReplies(true);
    pay(*before, server.orderFor("6"));
    ASSERT_TRUE(manualLoop().waitFor([&] { return !wallet->handOffs().empty(); }, kWait));
    ASSERT_EQ(wallet->handOffs().size(), 1u);

    // The game is ended while the wallet pays: the pending callback is gone with the process,
    // "zbr_type" stays in the user defaults, and the restarted game opens its pay page again.
    ZobrelSDK::defaultService().cleanData();
    openGame();
    auto after = openPayPage();

    EXPECT_EQ(wallet->sendHeldReplies(), 1u);
    ASSERT_TRUE(waitForScripts(*after, 1));
    EXPECT_EQ(scriptsOf(*after), shown({"支付成功（重启后）"}));
    EXPECT_TRUE(scriptsOf(*before).empty());
}

TEST_P(PayFlow, TheGameReceivesEachResultTypedBesideThePage) {
    std::vector<tirel::PayResult> received;
    manager.setPayResultHandler([&received](const tirel::PayResult& result) { received.push_back(result); });

    auto page = openPayPage();
    EXPECT_FALSE(tirel::testing::webViewOf(*page)->navigate("sdk://zobrel??"));
    pay(*page, server.orderFor("6"));
    ASSERT_TRUE(waitForScripts(*page, 2));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].status(), tirel::PayStatus::Failed);
    EXPECT_EQ(received[0].memo(), "订单缺失");
    EXPECT_EQ(received[1].status(), tirel::PayStatus::Reported);
    EXPECT_EQ(received[1].statusCode(), "9000");
    EXPECT_EQ(received[1].memo(), "支付成功");
    EXPECT_FALSE(received[1].result().empty()) << "the wallet reports the order it paid";

    // After a restart the reply comes through the standby callback, once.
    wallet->setReply({"6001", "用户中途取消", "", WalletApp::ReplyForm::Json});
    wallet->setHoldReplies(true);
    pay(*page, server.orderFor("6"));
    ASSERT_TRUE(manualLoop().waitFor([&] { return wallet->handOffs().size() == 2; }, kWait));
    ZobrelSDK::defaultService().cleanData();
    openGame();
    auto after = openPayPage();
    EXPECT_EQ(wallet->sendHeldReplies(), 1u);
    ASSERT_TRUE(waitForScripts(*after, 1));
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].status(), tirel::PayStatus::UserQuit);
    EXPECT_EQ(received[2].memo(), "用户中途取消");

    // The facade gives the same value to a game that pays through it.
    std::optional<tirel::PayResult> direct;
    ZobrelSDK::defaultService().payOrder(std::nullopt, kBundleId, [&direct](const tirel::PayResult& r) { direct = r; });
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->statusCode(), "4000");
}

TEST_P(PayFlow, AtDebugLevelTheLogTellsEachStepOfTheWalletPayment) {
    currentPlatform().log().setLevel(tirel::platform::Log::Level::Debug);
    auto page = openPayPage();
    const std::string order = server.orderFor("6");
    pay(*page, order);
    ASSERT_TRUE(waitForScripts(*page, 1));

    const std::vector<std::string> steps = {
        "page: presenting http://127.0.0.1:",
        "http: GET http://127.0.0.1:",
        "TirelViewController: loaded a document of",
        "TirelViewController: the page sent the command \"zobrel\"",
        "pay page: the order goes to the payment facade; the wallet app is to reopen com.tirel.game",
        "payment: order accepted; straight to the wallet app",
        "ZobRoute: the way of code 0",
        "ZobRoute: zobrel: handing over to the app",
        "application: opening zobrel://zobrelclient/?…",
        "application: opened with com.tirel.game://fendix/?…",
        "checkZorbel: com.tirel.game://fendix/?…: a payment reply",
        "payment: a reply URL, for the pending callback",
        "payment: result 9000 delivered",
    };
    const auto& lines = tirel::testing::logLines();
    size_t at = 0;
    for (const auto& step : steps) {
        while (at < lines.size() && lines[at].find(step) == std::string::npos) ++at;
        ASSERT_LT(at, lines.size()) << "no line, in order, with: " << step;
    }
    // The addresses go without their queries: no signed list, order or reply is written.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("sign="), std::string::npos) << line;
        EXPECT_EQ(line.find("out_trade_no"), std::string::npos) << line;
        EXPECT_EQ(line.find("resultStatus"), std::string::npos) << line;
    }
}

TEST_P(PayFlow, TheGatewayRoutesToTheFendixApp) {
    app().setInstalled("zobrel", false);
    gateway.setCommand(PaymentGateway::fendixCommand());
    auto page = openPayPage();
    pay(*page, server.orderFor("6"));
    ASSERT_TRUE(waitForScripts(*page, 1));
    EXPECT_EQ(scriptsOf(*page), shown({"支付成功"}));
    ASSERT_EQ(wallet->handOffs().size(), 1u);
    EXPECT_EQ(wallet->handOffs()[0].appScheme, "fendix");
    EXPECT_TRUE(wallet->handOffs()[0].problems.empty()) << wallet->handOffs()[0].problems.front();
    const auto requests = gateway.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().envelopeOpened);
    EXPECT_TRUE(requests.back().problems.empty()) << requests.back().problems.front();
}

TEST_P(PayFlow, TheGatewayRoutesToTheWebCashier) {
    app().setInstalled("zobrel", false);
    struct Case {
        const char* name;
        bool payButton;  // else the cancel button
        std::string message;
    };
    const std::vector<Case> cases = {
        {"paid in the cashier", true, "paid"},
        {"cancelled in the cashier", false, "session超时或者界面加载异常，用户点击退出"},
    };
    auto page = openPayPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string trade = std::string("T-") + (c.payButton ? "pay" : "cancel");
        gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor(trade), std::nullopt));
        const size_t before = scriptsOf(*page).size();
        pay(*page, server.orderFor("6"));

        ASSERT_TRUE(manualLoop().waitFor([] { return routeOf(ZobrelSDK::defaultService()).wapViewController() != nullptr; },
                                         kWait));
        const auto cashier = routeOf(ZobrelSDK::defaultService()).wapViewController();
        EXPECT_EQ(cashier->view()->superview(), window) << "on the first window";
        ASSERT_TRUE(manualLoop().waitFor(
            [&] { return cashier->wapPayView()->documentUrl() == gateway.cashierUrlFor(trade); }, kWait))
            << "the cashier page is served by the gateway";
        manualLoop().advance(0.3);  // slid in

        // Act as the cashier page's button.
        EXPECT_FALSE(cashier->wapPayView()->navigate(c.payButton ? PaymentGateway::cashierPayAddressFor(trade)
                                                                 : gateway.cashierCancelAddress()));
        EXPECT_EQ(scriptsOf(*page).size(), before) << "delivered after the slide-out";
        manualLoop().advance(0.2);
        ASSERT_EQ(scriptsOf(*page).size(), before + 1);
        EXPECT_EQ(scriptsOf(*page).back(), TirelViewController::successScript(c.message));
        EXPECT_EQ(cashier->view()->superview(), nullptr);
        routeOf(ZobrelSDK::defaultService()).setWapViewController(nullptr);
    }

    // What the merchant's callback receives from the cashier.
    gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor("T-9"), std::nullopt));
    auto received = std::make_shared<std::optional<Value>>();
    ZobrelSDK::defaultService().payOrder(server.orderFor("2"), kBundleId, [received](const Value& r) { *received = r; });
    ASSERT_TRUE(manualLoop().waitFor([] { return routeOf(ZobrelSDK::defaultService()).wapViewController() != nullptr; },
                                     kWait));
    routeOf(ZobrelSDK::defaultService()).wapViewController()->wapPayView()->navigate(
        PaymentGateway::cashierPayAddressFor("T-9"));
    manualLoop().advance(1);
    ASSERT_TRUE(received->has_value());
    EXPECT_EQ(**received, Value::dict({{"resultStatus", "9000"},
                                       {"memo", "paid"},
                                       {"result", "trade_no=\"T-9\"&success=\"true\""}}));
}

TEST_P(PayFlow, TheGatewayOffersTheWalletDownload) {
    app().setInstalled("zobrel", false);
    const std::string download = "https://apps.test/zobrel-wallet";
    gateway.setCommand(PaymentGateway::confirmCommand("提示", "请先安装钱包", "下载", "取消", download));
    struct Case {
        const char* name;
        long tap;
        bool opens;
    };
    const std::vector<Case> cases = {{"OK opens the download address", 1, true}, {"cancel does nothing", 0, false}};
    auto page = openPayPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t scripts = scriptsOf(*page).size();
        pay(*page, server.orderFor("6"));
        ASSERT_TRUE(waitForScripts(*page, scripts + 1));
        EXPECT_EQ(scriptsOf(*page).back(), TirelViewController::successScript("需要下载钱包"));

        ASSERT_EQ(app().alerts().size(), 1u) << "the alert stays on screen after the result";
        const auto alert = app().alerts()[0];
        EXPECT_EQ(alert->title(), std::optional<std::string>("提示"));
        EXPECT_EQ(alert->message(), std::optional<std::string>("请先安装钱包"));
        EXPECT_EQ(alert->buttonTitleAtIndex(0), std::optional<std::string>("取消"));
        EXPECT_EQ(alert->buttonTitleAtIndex(1), std::optional<std::string>("下载"));
        const size_t opened = app().openedURLs().size();
        EXPECT_TRUE(alert->tap(c.tap));
        EXPECT_EQ(app().openedURLs().size(), opened + (c.opens ? 1 : 0));
        if (c.opens) {
            EXPECT_EQ(app().openedURLs().back(), download);
        }
        EXPECT_TRUE(app().alerts().empty());
    }
}

TEST_P(PayFlow, GatewayAndTransportErrorsEndThePayment) {
    app().setInstalled("zobrel", false);
    // A reply without a routing command: the gateway's own error, code 1000.
    gateway.setCommand("js://exit");
    const std::string busy = tirel::platform::Error("系统繁忙，请稍后再试", 1000).description();
    EXPECT_EQ(payDirectly(server.orderFor("6")), Value::dict({{"resultStatus", "4000"}, {"memo", busy}, {"result", ""}}));

    auto page = openPayPage();
    pay(*page, server.orderFor("6"));
    ASSERT_TRUE(waitForScripts(*page, 1));
    EXPECT_EQ(scriptsOf(*page), shown({busy}));

    // The connection drops in the middle of the answer: a transport error.
    gateway.setFault(PaymentGateway::Fault::ClosedConnection);
    const auto result = payDirectly(server.orderFor("6"));
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["resultStatus"], Value("6002"));
    EXPECT_NE((*result)["memo"].text()->find("Code="), std::string::npos) << "the error's description";
    EXPECT_EQ((*result)["result"], Value(""));
}

TEST_P(PayFlow, MissingAndRepeatedOrdersAreAnsweredAtOnce) {
    app().setInstalled("zobrel", false);
    gateway.setCommand(PaymentGateway::fendixCommand());
    auto page = openPayPage();

    EXPECT_FALSE(tirel::testing::webViewOf(*page)->navigate("sdk://zobrel??"));
    EXPECT_EQ(scriptsOf(*page), shown({"订单缺失"}));

    gateway.setDelay(0.3);  // the first order is still with the gateway when it is sent again
    const std::string order = server.orderFor("6");
    pay(*page, order);
    pay(*page, order);
    EXPECT_EQ(scriptsOf(*page), shown({"订单缺失", "订单重复"}));
    ASSERT_TRUE(waitForScripts(*page, 3));
    EXPECT_EQ(scriptsOf(*page), shown({"订单缺失", "订单重复", "支付成功"}));
    EXPECT_EQ(wallet->handOffs().size(), 1u);
}

// The wallet's reply may come while the gateway is still being asked (the player paid in the
// wallet some other way, say): the order has its result, and the gateway's later answer shows
// no cashier and hands nothing to the Fendix app.
TEST_P(PayFlow, AReplyWhileTheGatewayIsAskedEndsTheOrder) {
    app().setInstalled("zobrel", false);
    struct Case {
        const char* name;
        std::string command;
    };
    const std::vector<Case> cases = {
        {"the web cashier", PaymentGateway::wappayCommand(gateway.cashierUrlFor("T-late"), std::nullopt)},
        {"the Fendix app", PaymentGateway::fendixCommand()},
    };
    auto page = openPayPage();
    // As after an earlier key update, so that each question is one request.
    tirel::QZSecurity::sharedSecurity().savePublicKey(gateway.publicKeyText());
    gateway.setDelay(0.3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.setCommand(c.command);
        const size_t scripts = scriptsOf(*page).size(), requests = gateway.requestCount();
        const size_t opened = app().openedURLs().size();
        pay(*page, server.orderFor("6"));
        app().openURL(WalletApp::replyUrl(kBundleId, {"9000", "钱包已付", std::nullopt, WalletApp::ReplyForm::Pairs}, ""));
        ASSERT_TRUE(waitForScripts(*page, scripts + 1));
        EXPECT_EQ(scriptsOf(*page).back(), TirelViewController::successScript("钱包已付"));

        // The gateway's answer, once it has been handled: the loading box comes down.
        ASSERT_TRUE(manualLoop().waitFor(
            [&] { return gateway.requestCount() > requests && !tirel::UIViewQZEX::isLoadingShown(tirel::testing::currentPlatform()); }, kWait));
        manualLoop().runUntilIdle();
        ASSERT_TRUE(tirel::testing::finishQueuedWork());
        EXPECT_FALSE(routeOf(ZobrelSDK::defaultService()).wapViewController());
        EXPECT_TRUE(wallet->handOffs().empty());
        EXPECT_EQ(app().openedURLs().size(), opened + 1) << "only the reply: no app, no store page";
        EXPECT_EQ(scriptsOf(*page).size(), scripts + 1) << "one result";
    }
}

// Only the threaded queue leaves time between the tap and the hand-off; with the inline one
// the hand-off is made inside the tap, and the facade's tests cover what follows then.
TEST_P(PayFlow, ASecondTapOrOrderDuringAHandOffLeavesOneWalletSwitch) {
    if (GetParam() == QueueMode::inlined) GTEST_SKIP() << "the inline work queue hands over inside the call";
    auto page = openPayPage();
    const std::string order = server.orderFor("6");
    pay(*page, order);
    pay(*page, order);
    EXPECT_EQ(scriptsOf(*page), shown({"订单重复"})) << "the second tap is refused at once";
    ASSERT_TRUE(waitForScripts(*page, 2));
    EXPECT_EQ(scriptsOf(*page), shown({"订单重复", "支付成功"}));
    EXPECT_EQ(wallet->handOffs().size(), 1u);

    // A second order before the first one's hand-off: only the second goes to the wallet and
    // gets the reply; the first page hears nothing more.
    wallet->setReply({"9000", "第二笔已付", std::nullopt, WalletApp::ReplyForm::Pairs});
    pay(*page, server.orderFor("6"));
    const std::string secondOrder = server.orderFor("7");
    const auto second = payDirectly(secondOrder);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["memo"], Value("第二笔已付"));
    manualLoop().runUntilIdle();
    ASSERT_EQ(wallet->handOffs().size(), 2u);
    EXPECT_EQ(wallet->handOffs().back().dataString->rfind(secondOrder + "&bizcontext=", 0), 0u);
    EXPECT_EQ(scriptsOf(*page).size(), 2u);
}

// An authorisation (version 2) whose wallet hand-off finds no wallet, while the player pays an
// order after it: the missing-app answer is the authorisation's, never the payment's, which
// gets its own result through the gateway and the Fendix app.
TEST_P(PayFlow, AnAuthorisationWithoutTheWalletLeavesThePaymentAfterItAlone) {
    app().setInstalled("zobrel", false);
    gateway.setCommand(PaymentGateway::fendixCommand());
    auto page = openPayPage();
    std::vector<Value> authorisation;
    ZobrelSDK::defaultService().auth_V2WithInfo("apiname=\"com.zobrel.account.auth\"", kBundleId,
                                                [&](const Value& r) { authorisation.push_back(r); });
    pay(*page, server.orderFor("6"));
    ASSERT_TRUE(waitForScripts(*page, 1));
    EXPECT_EQ(scriptsOf(*page), shown({"支付成功"}));
    ASSERT_EQ(wallet->handOffs().size(), 1u);
    EXPECT_EQ(wallet->handOffs()[0].appScheme, "fendix");
    // With the inline queue the authorisation learnt of the missing wallet before the payment.
    const bool inlined = GetParam() == QueueMode::inlined;
    EXPECT_EQ(authorisation, inlined ? std::vector<Value>{tirel::PaymentResult::appNotInstalled()} : std::vector<Value>{});
}

TIREL_IN_BOTH_QUEUE_MODES(PayFlow);

}  // namespace
