// The game-service side of the wallet payment: the pay page's zobrel command reaches the
// payment facade with the game's bundle identifier, the result's message is shown in that
// same page, and the addresses that reopen the game are passed on by host.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/sandbox/OperatorPages.h>
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::TirelSDKMgr;
using tirel::TirelViewController;
using tirel::ZobrelSDK;
using tirel::platform::Percent;
using tirel::platform::Value;
using tirel::testing::currentPlatform;
using tirel::testing::manualLoop;

// Follows a wallet payment from the page that asks for it to the page that shows its result. A
// fixture plays the game: a manager opens pay pages on a parent controller, and a URL handler
// records what would reach the wallet. A reply enters through the manager's checkZorbel, which
// hands it to the callback pending in the shared payment facade or, when none is pending, to a
// page found under the parent. That facade is common to all tests, so the fixture clears it before
// and after each one.
constexpr const char* kCdn = "http://cdn.op.example";
constexpr const char* kBundleId = "com.tirel.game";

// Escapes the whole reply as one piece, so the braces, equals signs and semicolons inside it do
// not read as parts of the address. The scheme is the bundle identifier, the one the wallet is
// told to call back.
std::string paymentReply(const std::string& text) {
    return std::string(kBundleId) + "://fendix/?" + Percent::escapeComponent(text);
}

struct WalletHandOff : ::testing::Test {
    TirelSDKMgr manager;
    std::shared_ptr<tirel::platform::ViewController> parent = std::make_shared<tirel::platform::ViewController>();
    // The handler registered in SetUp appends here, in the order the addresses are opened.
    std::vector<std::string> handOffs;

    void SetUp() override {
        auto bundle = std::make_shared<tirel::platform::MemoryBundle>();
        bundle->setInfoString("CFBundleIdentifier", kBundleId);
        // The bundle goes in before any page opens, as its identifier becomes the scheme that the
        // facade sends along with an order.
        tirel::testing::replaceServices([&](tirel::platform::Platform::Services& s) { s.bundle = bundle; });
        currentPlatform().application().registerURLHandler(
            "zobrel", [this](const std::string& url) { handOffs.push_back(url); });
        // The shared facade outlives every test: start each with nothing pending.
        ZobrelSDK::defaultService().cleanData();
        manager.setCdn_server_url(kCdn);
        manager.setServer_url("http://sdk.op.example");
        manager.setWebViewWidth(320);
        manager.setWebViewHeight(320);
        manager.setScreenWidth(320);
        manager.setScreenHeight(568);
        parent->view();
    }
    // Callbacks and orders set by a test may refer to its local variables or pages, so they must
    // not stay in the facade.
    void TearDown() override { ZobrelSDK::defaultService().cleanData(); }

    // A pay page on the parent, showing an operator document, so that its commands count.
    std::shared_ptr<TirelViewController> openPayPage() {
        const std::string page = std::string(kCdn) + "/static/sdk/pay.html?201504211";
        manager.openUrl(parent, page + "#open_id=o1&sign=0123");
        // Pages are listed in the order they were opened, so the last one is the page just made.
        auto controller = tirel::testing::sdkPages(*parent).back();
        // Puts a document in place under the operator's address without fetching it. The loop then
        // runs so that the load has finished before a test sends a command.
        tirel::testing::webViewOf(*controller)->loadHTMLString("<html>pay</html>", page);
        manualLoop().runUntilIdle();
        return controller;
    }

    static const std::vector<std::string>& scriptsOf(TirelViewController& page) {
        return tirel::testing::webViewOf(page)->scripts();
    }
};

TEST_F(WalletHandOff, TheZobrelCommandPaysAndTheResultIsShownInThatPage) {
    // Opened first on purpose: a search under the parent would find this page, so a result in the
    // other one proves that the callback remembers its own page.
    auto other = openPayPage();
    auto page = openPayPage();
    const std::string order = R"(partner="2088"&subject="a&b"&total_fee="6.00")";
    // The navigation is refused because the address is a command: it is acted on, and the page
    // keeps its document.
    EXPECT_FALSE(tirel::testing::webViewOf(*page)->navigate(tirel::sandbox::OperatorPages::zobrelCommand(order)));

    ASSERT_EQ(handOffs.size(), 0u) << "the wallet is reached on a later task, as an app switch";
    manualLoop().runUntilIdle();
    ASSERT_EQ(handOffs.size(), 1u);
    // The hand-off carries its data as escaped JSON filling the whole query, so it is decoded once
    // and then parsed.
    const auto query = tirel::platform::Url::parse(handOffs[0])->query();
    const auto handOff = tirel::platform::Json::parse(*Percent::decodeUtf8(*query));
    ASSERT_TRUE(handOff);
    // A search that may match at position 0 alone is a test for a prefix. The order must come
    // through unchanged, with the extra field added after it.
    EXPECT_EQ((*handOff)["dataString"].text()->rfind(order + "&bizcontext=\"", 0), 0u)
        << "quotes and ampersands restored: " << *(*handOff)["dataString"].text();
    EXPECT_EQ((*handOff)["fromAppUrlScheme"], Value(kBundleId));
    EXPECT_FALSE(page->isClosed());

    // The reply reaches the callback held with the order: the script runs in that same page,
    // even though another page comes first under the parent.
    manager.checkZorbel(paymentReply("resultStatus={9000};memo={it's paid};result={ok}"), parent);
    EXPECT_EQ(scriptsOf(*page), std::vector<std::string>{TirelViewController::successScript("it's paid")});
    EXPECT_TRUE(scriptsOf(*other).empty());
    // The apostrophe must be escaped, or it would end the script's quoted text early.
    EXPECT_NE(scriptsOf(*page)[0].find("success_msg='it\\'s paid'"), std::string::npos);
}

TEST_F(WalletHandOff, ARestartedGameShowsTheReplyThroughThePageFoundUnderTheParent) {
    auto first = openPayPage();
    auto second = openPayPage();
    // Sets the flow entry by hand while the facade holds no callback, as after a restart in the
    // middle of a payment. The reply then has to go through the standby callback.
    currentPlatform().userDefaults().setObject(ZobrelSDK::kFlowKey, Value("pay"));
    struct Case {
        const char* name;
        std::string url;
        std::string shown;
    };
    // The first reply is in the pair form, the second is JSON without a memo, and the last has an
    // empty query, which yields a fixed message instead of a memo.
    const std::vector<Case> cases = {
        {"pair form", paymentReply("resultStatus={6001};memo={用户取消}"), "用户取消"},
        {"a reply without memo shows the empty text", paymentReply(R"({"result":"x"})"), ""},
        {"a reply that cannot be read", std::string(kBundleId) + "://fendix/", "结果返回错误"},
    };
    // The web view keeps earlier scripts, so the expected list grows by one with each case.
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.checkZorbel(c.url, parent);
        expected.push_back(TirelViewController::successScript(c.shown));
        EXPECT_EQ(scriptsOf(*first), expected) << "the first page opened on the parent";
        EXPECT_TRUE(scriptsOf(*second).empty());
    }

    // No page open: nothing is shown, and nothing breaks.
    auto empty = std::make_shared<tirel::platform::ViewController>();
    manager.checkZorbel(paymentReply("memo={x}"), empty);
    EXPECT_EQ(scriptsOf(*first).size(), cases.size());
}

TEST_F(WalletHandOff, ReopeningAddressesArePassedOnByTheirExactHost) {
    auto page = openPayPage();
    currentPlatform().userDefaults().setObject(ZobrelSDK::kFlowKey, Value("pay"));
    struct Case {
        const char* name;
        std::string url;
        std::optional<Value> pending;  // what the pending callback receives; nothing: not called
    };
    // The host decides both whether a reply is passed on and how it is read. For fendix the whole
    // query is unescaped and then split, giving m; for platformapi it is split as pairs and the
    // value keeps its escapes, giving %7Bm%7D. A different letter case counts as a different host.
    const std::vector<Case> cases = {
        {"payment reply", paymentReply("memo={m}"), Value::dict({{"memo", "m"}})},
        {"host in other letter case", std::string(kBundleId) + "://Fendix/?memo%3D%7Bm%7D", std::nullopt},
        {"portal reply: pairs, not the payment decoding", std::string(kBundleId) + "://platformapi/startapp?memo=%7Bm%7D",
         Value::dict({{"memo", "%7Bm%7D"}})},
        {"host PLATFORMAPI", std::string(kBundleId) + "://PLATFORMAPI/?a=1", std::nullopt},
        {"another host", std::string(kBundleId) + "://open/?memo%3D%7Bm%7D", std::nullopt},
        {"not a URL", "fendix reply", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Value> received;
        // The callback writes to a variable of this round, so cleanData at the end must drop it
        // before that variable goes. Cases that are not passed on leave it pending until then.
        ZobrelSDK::defaultService().setCompletionBlock([&received](const Value& r) { received = r; });
        manager.checkZorbel(c.url, parent);
        EXPECT_EQ(received, c.pending);
        EXPECT_TRUE(scriptsOf(*page).empty()) << "the standby callback is not used while one is pending";
        ZobrelSDK::defaultService().cleanData();
    }
}

TEST_F(WalletHandOff, TheStorePurchaseCallbackHasNoEffect) {
    auto page = openPayPage();
    // A pending order makes the check stronger: the purchase callback must neither use it up nor
    // replace it.
    ZobrelSDK::defaultService().setExecutingOrderStr("pending");
    manager.applePayCallBack(Value("receipt"), Value::dict({{"product", "p1"}}), Value());
    manualLoop().runUntilIdle();
    EXPECT_TRUE(scriptsOf(*page).empty());
    EXPECT_TRUE(currentPlatform().application().openedURLs().empty());
    EXPECT_EQ(ZobrelSDK::defaultService().executingOrderStr(), std::optional<std::string>("pending"));
    EXPECT_FALSE(page->isClosed());
}

}  // namespace
