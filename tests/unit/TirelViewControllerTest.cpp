// The SDK's web view controller: how a page is presented, what the page's command addresses
// do, which documents may send them, the failure page, and the scripts the game and the
// wallet hand-off run in the page.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/headless/HeadlessWebView.h>
#include <tirel/platform/uikit/NavigationController.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/OperatorServer.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::TirelLoginInfo;
using tirel::TirelSDKMgr;
using tirel::TirelViewController;
using tirel::platform::ActivityIndicatorView;
using tirel::platform::HeadlessWebView;
using tirel::platform::Platform;
using tirel::platform::Rect;
using tirel::platform::Value;
using tirel::platform::ViewController;
using tirel::testing::manualLoop;

const std::string kCdn = "http://cdn.op.example";
const std::string kServer = "http://sdk.op.example";
const std::string kPayPage = kCdn + "/static/sdk/pay.html?201504211";

using Posted = std::vector<std::pair<std::string, std::string>>;
using Texts = std::map<std::string, std::string>;

// Keys the commands below may touch; every one not expected must stay absent.
const std::vector<std::string> kWatchedDefaults = {"server_url", "cdn_version", "style_name", "open_id", "auto_login",
                                                   "login_key",  "a",           "b",          "a=b",     "x"};

std::vector<std::shared_ptr<ActivityIndicatorView>> spinnersIn(const tirel::platform::View& view) {
    std::vector<std::shared_ptr<ActivityIndicatorView>> found;
    for (const auto& subview : view.subviews())
        if (auto spinner = std::dynamic_pointer_cast<ActivityIndicatorView>(subview)) found.push_back(spinner);
    return found;
}

// A game view controller with the manager's pages opened on it. The platform's web views are
// headless; the test acts as the page through navigate(). A page's document is shown from an
// HTML text at the page's address, so that no server is needed.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
    void TearDown() override { Platform::current()->notificationCenter().removeObserver(this); }

    // A fresh platform, manager, parent and login record; used again by table tests per case.
    void prepare() {
        tirel::testing::installFreshPlatform();
        webViews_ = std::make_shared<std::vector<std::shared_ptr<HeadlessWebView>>>();
        auto made = webViews_;
        tirel::testing::replaceServices([made](Platform::Services& services) {
            services.makeWebView = [made] {
                made->push_back(HeadlessWebView::create());
                return made->back();
            };
        });
        manager_ = std::make_unique<TirelSDKMgr>();
        manager_->setCdn_server_url(kCdn);
        manager_->setServer_url(kServer);
        manager_->setStyle_name("sdk");
        manager_->setCdn_version("201504211");
        setGeometry(320, 320, 320, 568);
        parent_ = std::make_shared<ViewController>();
        parent_->view();

        TirelLoginInfo& record = TirelLoginInfo::getInstance();
        record.setOpenId(std::nullopt);
        record.setToken(std::nullopt);
        record.setTimestamp(std::nullopt);

        posted_.clear();
        openAtDelivery_.clear();
        for (const char* name : {tirel::tirelLoginNotification, tirel::tirelPaytNotification,
                                 tirel::tirelCenterNotification, tirel::tirelShareNotification,
                                 tirel::tirelErrorNotification, tirel::tirelExitNotification}) {
            Platform::current()->notificationCenter().addObserver(
                this, name, nullptr, [this](const tirel::platform::Notification& n) {
                    posted_.emplace_back(n.name, n.object.textValue().value_or("(not a text)"));
                    openAtDelivery_.push_back(!parent_->childViewControllers().empty());
                });
        }
    }

    void setGeometry(int webWidth, int webHeight, int screenWidth, int screenHeight) {
        manager_->setWebViewWidth(webWidth);
        manager_->setWebViewHeight(webHeight);
        manager_->setScreenWidth(screenWidth);
        manager_->setScreenHeight(screenHeight);
    }

    // Opens the pay page (with a signed list after "#") and lets `document` be on show.
    std::shared_ptr<TirelViewController> openPage(const std::optional<std::string>& document = kPayPage) {
        manager_->openUrl(parent_, kPayPage + "#open_id=o1&login_key=k1&sign=0123");
        auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers().back());
        webView_ = webViews_->back();
        if (document) show(*document);
        return controller;
    }

    void show(const std::string& document, const std::string& html = "<html>page</html>") {
        webView_->loadHTMLString(html, document);
        manualLoop().runUntilIdle();
    }

    bool isOpen(const std::shared_ptr<TirelViewController>& controller) const {
        const auto& children = parent_->childViewControllers();
        return !controller->isClosed() && std::find(children.begin(), children.end(), controller) != children.end();
    }

    static tirel::platform::UserDefaults& defaults() { return Platform::current()->userDefaults(); }
    static tirel::platform::Keychain& keychain() { return Platform::current()->keychain(); }

    static void expectStores(const Texts& expectDefaults, const Texts& expectKeychain) {
        for (const auto& key : kWatchedDefaults) {
            const auto it = expectDefaults.find(key);
            const auto stored = defaults().stringForKey(key);
            if (it == expectDefaults.end()) {
                EXPECT_FALSE(stored) << "user defaults " << key << " = " << stored.value_or("");
            } else {
                EXPECT_EQ(stored, it->second) << "user defaults " << key;
            }
        }
        const auto it = expectKeychain.find("login_key");
        const auto stored = keychain().stringForKey("login_key");
        if (it == expectKeychain.end()) {
            EXPECT_FALSE(stored) << "keychain login_key = " << stored.value_or("");
        } else {
            EXPECT_EQ(stored, it->second) << "keychain login_key";
        }
    }

    std::shared_ptr<std::vector<std::shared_ptr<HeadlessWebView>>> webViews_;
    std::unique_ptr<TirelSDKMgr> manager_;
    std::shared_ptr<ViewController> parent_;
    std::shared_ptr<HeadlessWebView> webView_;
    Posted posted_;
    std::vector<bool> openAtDelivery_;
};

TEST_F(PageTest, PresentingBuildsBackdropAndCentredWebView) {
    struct Case {
        int webWidth, webHeight, screenWidth, screenHeight;
        Rect webFrame;
    };
    const std::vector<Case> cases = {
        {320, 320, 320, 568, Rect(0, 124, 320, 320)},
        // Taller than the screen: overhangs by half the difference at top and bottom.
        {521, 326, 568, 320, Rect(23, -3, 521, 326)},
        // Odd differences are truncated toward zero, not rounded down.
        {520, 327, 567, 320, Rect(23, -3, 520, 327)},
        {844, 528, 1024, 768, Rect(90, 120, 844, 528)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.webWidth) + "x" + std::to_string(c.webHeight));
        prepare();
        auto below = tirel::platform::View::create();
        parent_->view()->addSubview(below);
        setGeometry(c.webWidth, c.webHeight, c.screenWidth, c.screenHeight);
        manager_->openUrl(parent_, kPayPage);

        ASSERT_EQ(parent_->childViewControllers().size(), 1u);
        auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers()[0]);
        ASSERT_TRUE(controller);
        auto root = controller->view();
        EXPECT_EQ(root->tag(), TirelViewController::kViewTag);
        EXPECT_EQ(parent_->view()->subviews().back(), root);  // on top of the game's views
        EXPECT_EQ(root->frame(), Rect(0, 0, c.screenWidth, c.screenHeight));

        ASSERT_EQ(root->subviews().size(), 2u);
        const auto& backdrop = root->subviews()[0];
        EXPECT_EQ(backdrop->frame(), Rect(0, 0, c.screenWidth, c.screenHeight));
        EXPECT_EQ(backdrop->backgroundColor(), tirel::platform::Color::black(0.3));
        ASSERT_EQ(backdrop->subviews().size(), 1u);
        auto shield = std::dynamic_pointer_cast<tirel::platform::Button>(backdrop->subviews()[0]);
        ASSERT_TRUE(shield);
        EXPECT_EQ(shield->frame(), Rect(0, 0, c.screenWidth, c.screenHeight));

        ASSERT_EQ(webViews_->size(), 1u);
        auto webView = webViews_->back();
        EXPECT_EQ(root->subviews()[1], webView);
        EXPECT_EQ(webView->frame(), c.webFrame);
        EXPECT_EQ(webView->delegate(), std::static_pointer_cast<tirel::platform::WebViewDelegate>(controller));
        EXPECT_TRUE(webView->scalesPageToFit());
        EXPECT_TRUE(webView->isUserInteractionEnabled());
        EXPECT_TRUE(webView->isHidden());  // until its first load has finished
        ASSERT_TRUE(webView->request());
        EXPECT_EQ(webView->request()->url, kPayPage);
    }
}

TEST_F(PageTest, SpinnerWhileLoadingAndPageShownOnceLoaded) {
    manager_->openUrl(parent_, kPayPage);
    auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers().back());
    webView_ = webViews_->back();
    auto root = controller->view();

    // Two starts in a row (an interrupted load) leave one spinner.
    controller->webViewDidStartLoad(*webView_);
    controller->webViewDidStartLoad(*webView_);
    auto spinners = spinnersIn(*root);
    ASSERT_EQ(spinners.size(), 1u);
    EXPECT_EQ(spinners[0]->style(), ActivityIndicatorView::Style::white);
    EXPECT_TRUE(spinners[0]->isAnimating());
    EXPECT_EQ(spinners[0]->bounds().size, (tirel::platform::Size{32, 32}));
    EXPECT_EQ(spinners[0]->center(), webView_->center());
    EXPECT_TRUE(webView_->isHidden());

    controller->webViewDidFinishLoad(*webView_);
    EXPECT_TRUE(spinnersIn(*root).empty());
    EXPECT_FALSE(spinners[0]->isAnimating());
    EXPECT_FALSE(webView_->isHidden());

    // The real sequence: the load is replaced by the page's document.
    show(kPayPage);
    EXPECT_TRUE(spinnersIn(*root).empty());
    EXPECT_FALSE(webView_->isHidden());
}

TEST_F(PageTest, TurnedThePageFillsTheTurnedScreenWithItsWebViewCentred) {
    manager_->openUrl(parent_, kPayPage);
    auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers().back());
    webView_ = webViews_->back();
    controller->webViewDidStartLoad(*webView_);  // a spinner on the page while it loads
    auto root = controller->view();
    for (const auto& [size, web] : {std::pair{tirel::platform::Size{568, 320}, Rect(124, 0, 320, 320)},
                                    std::pair{tirel::platform::Size{320, 568}, Rect(0, 124, 320, 320)},
                                    std::pair{tirel::platform::Size{300, 301}, Rect(-10, -9, 320, 320)}}) {
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
        controller->viewWillTransitionToSize(size);
        const Rect screen(0, 0, size.width, size.height);
        EXPECT_EQ(root->frame(), screen) << what;
        EXPECT_EQ(root->subviews()[0]->frame(), screen) << what << ": the backdrop";
        EXPECT_EQ(root->subviews()[0]->subviews()[0]->frame(), screen) << what << ": its button";
        EXPECT_EQ(webView_->frame(), web) << what;
        ASSERT_EQ(spinnersIn(*root).size(), 1u);
        EXPECT_EQ(spinnersIn(*root)[0]->center(), webView_->center()) << what;
    }
}

TEST_F(PageTest, NavigationControllerBarIsHidden) {
    auto navigation = tirel::platform::NavigationController::create(parent_);
    navigation->view();
    manager_->openUrl(parent_, kPayPage);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
}

// What each command of the operator's page does. Values are taken raw except in set pairs.
TEST_F(PageTest, CommandsFromTheOperatorPage) {
    struct Case {
        std::string address;
        Posted posted;
        bool closes = false;
        Texts defaults;  // the watched keys afterwards
        Texts keychain;
        Texts presetDefaults = {};
        Texts presetKeychain = {};
        bool allowed = false;
    };
    const std::vector<Case> cases = {
        {"sdk://pay?status=ok&msg=done", {{"TirelPay", "done"}}, true, {}, {}},
        {"sdk://pay", {{"TirelPay", ""}}, true, {}, {}},
        {"sdk://pay?msg=a=b", {{"TirelPay", "a=b"}}, true, {}, {}},
        {"sdk://pay?msg=%E4%B8%AD", {{"TirelPay", "%E4%B8%AD"}}, true, {}, {}},
        {"sdk://center?msg=closed", {{"TirelCenter", "closed"}}, true, {}, {}},
        {"sdk://share?msg=shared", {{"TirelShare", "shared"}}, true, {}, {}},
        {"sdk://error?msg=network_error", {{"TirelError", "network_error"}}, true, {}, {}},
        {"sdk://exit", {{"TirelExit", ""}}, true, {}, {}},
        // Unknown names are refused and ignored; the page stays.
        {"sdk://somethingelse?a=1", {}, false, {}, {}},
        {"sdk://Pay?msg=x", {}, false, {}, {}},
        {"sdk://applePay?amount=6", {}, false, {}, {}},
        // Settings for the next start, stored as written.
        {"sdk://changeStyleName=night", {}, false, {{"style_name", "night"}}, {}},
        {"sdk://changeServer=http://a.b:8080", {}, false, {{"server_url", "http://a.b:8080"}}, {}},
        {"sdk://changeServer=games.example.org", {}, false, {{"server_url", "games.example.org"}}, {}},
        {"sdk://changeCdnVersion=2%2F0", {}, false, {{"cdn_version", "2%2F0"}}, {}},
        {"sdk://changeServer", {}, false, {}, {}},
        // Set pairs: the value is decoded, the key is not; login_key goes to the keychain.
        {"sdk://set?a=1&b=%E4%B8%AD", {}, false, {{"a", "1"}, {"b", "中"}}, {}},
        {"sdk://set?a=b=c", {}, false, {{"a=b", "c"}}, {}},
        {"sdk://set?a=%20x+y", {}, false, {{"a", " x+y"}}, {}},
        {"sdk://set?login_key=k%2B1&open_id=o", {}, false, {{"open_id", "o"}}, {{"login_key", "k+1"}}},
        {"sdk://set?server_url=games.example.org&auto_login=1", {}, false,
         {{"server_url", "games.example.org"}, {"auto_login", "1"}}, {}},
        {"sdk://set", {}, false, {{"x", "old"}}, {}, {{"x", "old"}}},
        // A value that does not decode removes its key.
        {"sdk://set?x=%FF&a=1", {}, false, {{"a", "1"}}, {}, {{"x", "old"}}},
        {"sdk://set?x=%zz", {}, false, {}, {}, {{"x", "old"}}},
        {"sdk://set?login_key=%FF", {}, false, {}, {}, {}, {{"login_key", "old"}}},
        // Ordinary addresses load; the scheme is compared exactly.
        {"SDK://login?open_id=x", {}, false, {}, {}, {}, {}, true},
        {kCdn + "/static/sdk/center.html", {}, false, {}, {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prepare();
        for (const auto& [key, value] : c.presetDefaults) defaults().setObject(key, Value(value));
        for (const auto& [key, value] : c.presetKeychain) keychain().setString(key, value);
        auto controller = openPage();

        EXPECT_EQ(webView_->navigate(c.address), c.allowed);
        EXPECT_EQ(posted_, c.posted);
        EXPECT_EQ(isOpen(controller), !c.closes);
        expectStores(c.defaults, c.keychain);
        EXPECT_EQ(manager_->style_name(), "sdk");  // stored settings wait for the next configuration
        EXPECT_EQ(TirelLoginInfo::getInstance().openId(), std::nullopt);
    }
}

TEST_F(PageTest, LoginCommandFillsRecordAndSavesSession) {
    struct Case {
        std::string address;
        std::string openId, token, timestamp, loginKey;
    };
    const std::vector<Case> cases = {
        {"sdk://login?open_id=o-1234&token=tok-5678&timestamp=1700000000&login_key=key-9012", "o-1234", "tok-5678",
         "1700000000", "key-9012"},
        {"sdk://login", "", "", "", ""},
        {"sdk://login?open_id=a%20b", "a%20b", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prepare();
        keychain().setString("login_key", "older-key");
        auto controller = openPage();

        EXPECT_FALSE(webView_->navigate(c.address));
        const TirelLoginInfo& record = TirelLoginInfo::getInstance();
        EXPECT_EQ(record.openId(), c.openId);
        EXPECT_EQ(record.token(), c.token);
        EXPECT_EQ(record.timestamp(), c.timestamp);
        expectStores({{"open_id", c.openId}}, {{"login_key", c.loginKey}});
        EXPECT_EQ(posted_, (Posted{{"TirelLogin", ""}}));
        EXPECT_FALSE(isOpen(controller));
        // The login key and the token reach no diagnostic.
        if (!c.loginKey.empty()) {
            const std::string line = Platform::current()->log().redact("values " + c.loginKey + " " + c.token);
            EXPECT_EQ(line.find(c.loginKey), std::string::npos);
            EXPECT_EQ(line.find(c.token), std::string::npos);
        }
    }
}

// A keychain that takes nothing.
class RefusingKeychain : public tirel::platform::Keychain {
public:
    std::optional<std::string> stringForKey(const std::string&) const override { return std::nullopt; }
    bool setString(const std::string&, const std::string&) override { return false; }
    bool removeKey(const std::string&) override { return false; }
};

TEST_F(PageTest, LoginCommandLogsInEvenWhenTheKeychainRefusesTheKey) {
    tirel::testing::replaceServices([](Platform::Services& s) { s.keychain = std::make_shared<RefusingKeychain>(); });
    auto controller = openPage();

    EXPECT_FALSE(webView_->navigate("sdk://login?open_id=o-1234&token=tok-5678&login_key=key-9012"));
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), "o-1234");
    EXPECT_EQ(defaults().stringForKey("open_id"), "o-1234");
    EXPECT_EQ(posted_, (Posted{{"TirelLogin", ""}}));
    EXPECT_FALSE(isOpen(controller));
    // The refusal is reported, without the key.
    bool reported = false;
    for (const auto& line : tirel::testing::logLines()) {
        reported = reported || line.find("login key") != std::string::npos;
        EXPECT_EQ(line.find("key-9012"), std::string::npos) << line;
    }
    EXPECT_TRUE(reported);
}

// A game that reacts to a page's notification (by opening the next page, say) finds the page
// still in place, and for TirelLogin the login record already filled; the page closes after.
TEST_F(PageTest, EveryClosingCommandNotifiesWhileThePageIsStillOpen) {
    struct Case {
        std::string address;
        std::string notification;
        std::string object;
    };
    const std::vector<Case> cases = {
        {"sdk://login?open_id=o-77&token=t-77&timestamp=1700000000&login_key=k-77", "TirelLogin", ""},
        {"sdk://pay?msg=paid", "TirelPay", "paid"},
        {"sdk://center?msg=closed", "TirelCenter", "closed"},
        {"sdk://share?msg=shared", "TirelShare", "shared"},
        {"sdk://error?msg=oops", "TirelError", "oops"},
        {"sdk://exit", "TirelExit", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prepare();
        std::optional<std::string> openIdAtLogin;
        Platform::current()->notificationCenter().addObserver(
            &openIdAtLogin, tirel::tirelLoginNotification, nullptr,
            [&openIdAtLogin](const tirel::platform::Notification&) {
                openIdAtLogin = TirelLoginInfo::getInstance().openId();
            });
        auto controller = openPage();
        ASSERT_FALSE(webView_->navigate(c.address));
        ASSERT_EQ(posted_.size(), 1u);
        EXPECT_EQ(posted_[0].first, c.notification);
        EXPECT_EQ(posted_[0].second, c.object);
        EXPECT_EQ(openAtDelivery_, std::vector<bool>{true}) << "the page was closed before its notification";
        if (c.notification == "TirelLogin") {
            EXPECT_EQ(openIdAtLogin, std::optional<std::string>("o-77"));
        }
        EXPECT_TRUE(controller->isClosed());
        Platform::current()->notificationCenter().removeObserver(&openIdAtLogin);
    }
}

TEST_F(PageTest, NotificationsCarryTheirTextUnescapedBesideTheObject) {
    struct Case {
        std::string address;
        const char* name;
        std::string object;
        std::optional<std::string> unescaped;
    };
    const std::vector<Case> cases = {
        {"sdk://pay?msg=%E6%94%AF%E4%BB%98%E6%88%90%E5%8A%9F", tirel::tirelPaytNotification,
         "%E6%94%AF%E4%BB%98%E6%88%90%E5%8A%9F", "支付成功"},
        {"sdk://center?msg=a%20b+c", tirel::tirelCenterNotification, "a%20b+c", "a b+c"},
        {"sdk://error?msg=network_error", tirel::tirelErrorNotification, "network_error", "network_error"},
        // Bytes that are not UTF-8: the object as sent, and no text to read.
        {"sdk://exit?msg=%FF", tirel::tirelExitNotification, "%FF", std::nullopt},
        {"sdk://login?open_id=o1", tirel::tirelLoginNotification, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prepare();
        std::vector<tirel::platform::Notification> received;
        Platform::current()->notificationCenter().addObserver(
            &received, c.name, nullptr,
            [&received](const tirel::platform::Notification& n) { received.push_back(n); });
        openPage();
        ASSERT_FALSE(webView_->navigate(c.address));
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].object, tirel::platform::Value(c.object));
        EXPECT_EQ(received[0].unescapedText, c.unescaped);
        Platform::current()->notificationCenter().removeObserver(&received);
    }
}

TEST_F(PageTest, NotificationComesBeforeCloseAndCloseTakesEverythingDown) {
    auto controller = openPage();
    auto root = controller->view();
    ASSERT_FALSE(webView_->navigate("sdk://exit"));

    EXPECT_EQ(posted_, (Posted{{"TirelExit", ""}}));
    EXPECT_EQ(openAtDelivery_, std::vector<bool>{true});
    EXPECT_TRUE(controller->isClosed());
    EXPECT_TRUE(parent_->childViewControllers().empty());
    EXPECT_EQ(root->superview(), nullptr);
    EXPECT_EQ(webView_->superview(), nullptr);
    EXPECT_EQ(webView_->delegate(), nullptr);

    // No more notifications reach it.
    Platform::current()->notificationCenter().post(TirelViewController::kIapNotification, Value("buy()"));
    EXPECT_TRUE(webView_->scripts().empty());

    // The parent held it; once let go of, nothing keeps it alive.
    std::weak_ptr<TirelViewController> weak = controller;
    controller.reset();
    root.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PageTest, ZobrelHandsTheOrderToThePaymentSeamAndStaysOpen) {
    std::vector<std::pair<std::string, std::shared_ptr<TirelViewController>>> handed;
    manager_->setZobrelHandler([&handed](const std::string& order, const std::shared_ptr<TirelViewController>& c) {
        handed.emplace_back(order, c);
    });
    auto controller = openPage();

    EXPECT_FALSE(webView_->navigate(tirel::sandbox::OperatorPages::zobrelCommand(R"(partner="2088"&total_fee="6.00")")));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, R"(partner="2088"&total_fee="6.00")");
    EXPECT_EQ(handed[0].second, controller);
    EXPECT_TRUE(isOpen(controller));
    EXPECT_TRUE(posted_.empty());

    // Without any "?" there is no order: ignored, the page stays.
    EXPECT_FALSE(webView_->navigate("sdk://zobrel"));
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(isOpen(controller));

    // The hand-off later shows the result in that same controller.
    handed[0].second->loadWebPageWithJs(TirelViewController::successScript("done"));
    ASSERT_EQ(webView_->scripts().size(), 1u);
    EXPECT_EQ(webView_->scripts()[0], TirelViewController::successScript("done"));

    // With no payment layer connected the order is dropped, with a diagnostic.
    manager_->setZobrelHandler(nullptr);
    EXPECT_FALSE(webView_->navigate("sdk://zobrel?a%3D%221%22?"));
    EXPECT_TRUE(isOpen(controller));
    const auto& lines = tirel::testing::logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("order is dropped") != std::string::npos; }));
}

TEST_F(PageTest, OpenCommandAsksTheSystem) {
    struct Case {
        std::string address;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {"sdk://open=https://apps.example/app/id1?mt=8&ls=1", {"https://apps.example/app/id1?mt=8&ls=1"}},
        {"sdk://open=otherapp://launch", {"otherapp://launch"}},
        {"sdk://open=nohandler://launch", {}},  // no application opens it
        {"sdk://open=not an address", {}},
        {"sdk://open", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        prepare();
        Platform::current()->application().registerURLHandler("otherapp", [](const std::string&) {});
        auto controller = openPage();
        EXPECT_FALSE(webView_->navigate(c.address));
        EXPECT_EQ(Platform::current()->application().openedURLs(), c.opened);
        EXPECT_TRUE(posted_.empty());
        EXPECT_TRUE(isOpen(controller));
    }
}

// Which documents may send commands: those on the scheme, host and port of the CDN or of the
// SDK server, and the failure page.
TEST_F(PageTest, DocumentsThatMaySendCommands) {
    struct Case {
        std::string cdn;
        std::optional<std::string> document;  // nothing: the first load has not finished
        bool accepted;
    };
    const std::vector<Case> cases = {
        {kCdn, kPayPage + "#open_id=o1&sign=0123", true},
        {kCdn, "http://CDN.OP.example:80/static/sdk/center.html", true},
        {kCdn, "HTTP://cdn.op.example/x", true},
        {kCdn, kServer + "/anything?x=1", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/static/sdk/pay.html", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1/static/sdk/pay.html", false},
        {"https://cdn.op.example", "https://cdn.op.example:443/p", true},
        {kCdn, std::nullopt, true},  // nothing on show yet: a redirect of the SDK's own load of the CDN
        {kCdn, "http://ads.example/banner", false},
        {kCdn, "http://cdn.op.example.evil.example/static/sdk/pay.html", false},
        {kCdn, "http://evil.example/cdn.op.example", false},
        {kCdn, "http://evil.example/?http://cdn.op.example/", false},
        {kCdn, "http://cdn.op.example@evil.example/", false},
        {kCdn, "http://cdn.op.example:8080/static/sdk/pay.html", false},
        {kCdn, "https://cdn.op.example/static/sdk/pay.html", false},
        {kCdn, "about:blank", false},  // an empty document, not the failure page
        {kCdn, "file:///static/sdk/pay.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document.value_or("(no document)") + " with CDN " + c.cdn);
        prepare();
        manager_->setCdn_server_url(c.cdn);
        auto controller = openPage(std::nullopt);
        if (c.document) show(*c.document == "about:blank" ? "" : *c.document);
        EXPECT_FALSE(webView_->navigate("sdk://changeStyleName=night"));
        EXPECT_EQ(defaults().stringForKey("style_name"), c.accepted ? std::optional<std::string>("night") : std::nullopt);
    }
}

// The page's own load of the CDN may end on another address (an upgrade to https, another
// port): that document came from the SDK's request and may send commands; one the page went
// to by itself from there may not.
TEST_F(PageTest, ADocumentThatTheSdksOwnLoadReachedThroughRedirectsMaySendCommands) {
    for (const std::string landed : {"https://cdn.op.example/static/sdk/pay.html", "http://cdn.op.example:8443/pay.html"}) {
        SCOPED_TRACE(landed);
        prepare();
        auto http = tirel::testing::FakeHttpClient::install();
        auto controller = openPage(std::nullopt);
        manualLoop().runUntilIdle();
        ASSERT_EQ(http->sent().size(), 1u);
        tirel::platform::HttpResponse response;
        response.url = landed;
        response.body = "<html>pay</html>";
        http->answer(0, {response, std::nullopt});
        manualLoop().runUntilIdle();
        ASSERT_EQ(webView_->documentUrl(), landed);
        EXPECT_FALSE(webView_->navigate("sdk://changeStyleName=night"));
        EXPECT_EQ(defaults().stringForKey("style_name"), std::optional<std::string>("night"));

        EXPECT_TRUE(webView_->navigate(landed + "?next"));
        manualLoop().runUntilIdle();
        ASSERT_EQ(http->sent().size(), 2u);
        http->respond(1, 200, std::string("text/html"), "<html>next</html>");
        manualLoop().runUntilIdle();
        EXPECT_FALSE(webView_->navigate("sdk://changeStyleName=day"));
        EXPECT_EQ(defaults().stringForKey("style_name"), std::optional<std::string>("night"))
            << "a document the page went to by itself on that other address is not the operator's";
    }
}

// A page the player reached by a link can neither store settings, plant a login key, open
// addresses, nor end the page; nothing of its address reaches the log beyond the command name.
TEST_F(PageTest, CommandsFromAThirdPartyDocumentAreRefusedAndChangeNothing) {
    bool handedOver = false;
    manager_->setZobrelHandler([&handedOver](const std::string&, const std::shared_ptr<TirelViewController>&) {
        handedOver = true;
    });
    auto controller = openPage("http://ads.example/landing?from=game");
    const std::vector<std::string> commands = {
        "sdk://changeServer=http://evil.example/QUERYMARK",
        "sdk://set?server_url=evil.example&auto_login=QUERYMARK",
        "sdk://set?login_key=QUERYMARK",
        "sdk://login?open_id=QUERYMARK&login_key=QUERYMARK&token=t",
        "sdk://open=https://evil.example/QUERYMARK",
        "sdk://zobrel?QUERYMARK?",
        "sdk://pay?msg=QUERYMARK",
        "sdk://exit",
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(webView_->navigate(command));
    }
    expectStores({}, {});
    EXPECT_TRUE(posted_.empty());
    EXPECT_TRUE(isOpen(controller));
    EXPECT_FALSE(handedOver);
    EXPECT_TRUE(Platform::current()->application().openedURLs().empty());
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), std::nullopt);

    const auto& lines = tirel::testing::logLines();
    size_t refusals = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("QUERYMARK"), std::string::npos) << line;
        EXPECT_EQ(line.find("landing"), std::string::npos) << line;
        refusals += line.find("refused") != std::string::npos;
    }
    EXPECT_EQ(refusals, commands.size());

    // Back on the operator's page, commands work again.
    show(kPayPage);
    EXPECT_FALSE(webView_->navigate("sdk://pay?msg=ok"));
    EXPECT_EQ(posted_, (Posted{{"TirelPay", "ok"}}));
}

std::string expectedFailurePage(const std::string& retry) {
    // The template, with its two "%@" filled in.
    std::string page =
        "<html><head><meta name=\"viewport\" content=\"width=device-width,user-scalable=0\" /><style "
        "type=\"text/css\">\nbody{padding-top:50px;line-height:1.5em;font-size:14pt;text-align:center}\na{border:"
        "1px solid #ddd;padding:5px 10px;display:inline-block;margin:10px auto;text-decoration:none;}</style></"
        "head><body>网络连接异常,无法处理此请求!<br/><a href=\"%@\">重新尝试</a><br/><a "
        "href=\"%@\">返回游戏</a></body></html>";
    page.replace(page.find("%@"), 2, retry);
    page.replace(page.find("%@"), 2, "sdk://error?msg=network_error");
    return page;
}

TEST_F(PageTest, FailurePageReplacesAPageThatCannotLoad) {
    // No web view loads this scheme: the load fails at once, without a server.
    const std::string failing = "ftp://files.op.example/static/sdk/pay.html";
    manager_->openUrl(parent_, failing);
    auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers().back());
    webView_ = webViews_->back();
    manualLoop().runUntilIdle();

    EXPECT_EQ(webView_->documentUrl(), "about:blank");
    EXPECT_EQ(webView_->documentHtml(), expectedFailurePage(failing));
    EXPECT_FALSE(webView_->isHidden());
    EXPECT_TRUE(spinnersIn(*controller->view()).empty());

    // The link back to the game is a command from the SDK's own page.
    EXPECT_FALSE(webView_->navigate("sdk://error?msg=network_error"));
    EXPECT_EQ(posted_, (Posted{{"TirelError", "network_error"}}));
    EXPECT_FALSE(isOpen(controller));
}

TEST_F(PageTest, FailurePageKeepsTheRetryAddressInsideItsLink) {
    struct Case {
        std::string failing;
        std::string href;
    };
    const std::vector<Case> cases = {
        {"ftp://files.op.example/p?a=1&b=2", "ftp://files.op.example/p?a=1&amp;b=2"},
        {"http://x.example/a\"><script>location='sdk://set?server_url=evil'</script>",
         "http://x.example/a&quot;&gt;&lt;script&gt;location=&#39;sdk://set?server_url=evil&#39;&lt;/script&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        prepare();
        manager_->openUrl(parent_, c.failing);
        webView_ = webViews_->back();
        manualLoop().runUntilIdle();
        EXPECT_EQ(webView_->documentHtml(), expectedFailurePage(c.href));
    }
}

TEST_F(PageTest, CancelledLoadShowsNoFailurePage) {
    auto controller = openPage();
    ASSERT_TRUE(webView_->navigate(kCdn + "/static/sdk/center.html"));
    webView_->stopLoading();
    manualLoop().runUntilIdle();
    EXPECT_EQ(webView_->documentUrl(), kPayPage);
    EXPECT_EQ(webView_->documentHtml(), "<html>page</html>");
    EXPECT_TRUE(spinnersIn(*controller->view()).empty());
}

// The pay page's script reads the message back exactly, whatever it contains: run through a
// real JavaScript engine.
TEST(SuccessScript, MessageStaysInsideTheScriptString) {
    const std::vector<std::string> messages = {
        "支付成功",
        "it's paid",
        "back\\slash",
        "ends with a backslash\\",
        "\\'",
        "line\nbreak",
        "carriage\rreturn",
        "line\xE2\x80\xA8separator",
        "paragraph\xE2\x80\xA9separator",
        "';globalThis.leaked=1;'",
        "</script><script>globalThis.leaked=1</script>",
        "",
    };
    const std::string program = R"(
let s = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', d => s += d);
process.stdin.on('end', () => {
  const Core = {Data: {}};
  const window = {location: {hash: ''}};
  new Function('Core', 'window', s)(Core, window);
  process.stdout.write(JSON.stringify({msg: Core.Data.success_msg, hash: window.location.hash,
                                       leaked: typeof globalThis.leaked,
                                       // Older engines end a string at U+2028 and U+2029 too.
                                       oneLine: !/[\n\r\u2028\u2029]/.test(s)}));
});)";
    for (const auto& message : messages) {
        SCOPED_TRACE(message);
        const std::string script = TirelViewController::successScript(message);
        const auto run = tirel::testing::runCommand({"node", "-e", program}, script);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto out = nlohmann::json::parse(run.out);
        EXPECT_EQ(out["msg"], message);
        EXPECT_EQ(out["hash"], "#pay_result&force");
        EXPECT_EQ(out["leaked"], "undefined");
        EXPECT_EQ(out["oneLine"], true);
    }
}

TEST(SuccessScript, FollowsTheTemplate) {
    EXPECT_EQ(TirelViewController::successScript("ok"),
              "(function(){Core.Data.success_msg='ok';window.location.hash='#pay_result&force';})()");
    EXPECT_EQ(TirelViewController::successScript("a'b\\c\nd\re"),
              "(function(){Core.Data.success_msg='a\\'b\\\\c\\nd\\re';window.location.hash='#pay_result&force';})()");
}

TEST_F(PageTest, SuccessScriptReachesTheFirstOpenPage) {
    auto first = openPage();
    auto firstWebView = webView_;
    auto second = openPage();
    ASSERT_NE(firstWebView, webView_);

    // A load in progress is stopped first.
    ASSERT_TRUE(firstWebView->navigate(kCdn + "/static/sdk/pay.html?again"));
    manager_->openJSbyContent(parent_, "paid");
    EXPECT_FALSE(firstWebView->isLoading());
    EXPECT_EQ(firstWebView->scripts(), std::vector<std::string>{TirelViewController::successScript("paid")});
    EXPECT_TRUE(webView_->scripts().empty());

    // Once the first has closed, the second is the one found.
    manualLoop().runUntilIdle();
    ASSERT_FALSE(firstWebView->navigate("sdk://exit"));
    manager_->openJSbyContent(parent_, "again");
    EXPECT_EQ(firstWebView->scripts().size(), 1u);
    EXPECT_EQ(webView_->scripts(), std::vector<std::string>{TirelViewController::successScript("again")});

    // A parent without any SDK page gets nothing, and no view is loaded for it.
    ASSERT_FALSE(webView_->navigate("sdk://exit"));
    manager_->openJSbyContent(parent_, "late");
    EXPECT_EQ(webView_->scripts().size(), 1u);
    auto unloaded = std::make_shared<ViewController>();
    manager_->openJSbyContent(unloaded, "none");
    EXPECT_FALSE(unloaded->isViewLoaded());
}

TEST_F(PageTest, StorePurchaseScriptRunsInEveryOpenPage) {
    auto first = openPage();
    auto firstWebView = webView_;
    auto second = openPage();
    auto closedWebView = webView_;
    auto third = openPage();
    ASSERT_FALSE(closedWebView->navigate("sdk://exit"));

    auto& center = Platform::current()->notificationCenter();
    center.post(TirelViewController::kIapNotification, Value("Iap.done('r1')"), this);
    center.post(TirelViewController::kIapNotification, Value(int64_t{5}));  // not a script: ignored

    EXPECT_EQ(firstWebView->scripts(), std::vector<std::string>{"Iap.done('r1')"});
    EXPECT_EQ(webView_->scripts(), std::vector<std::string>{"Iap.done('r1')"});
    EXPECT_TRUE(closedWebView->scripts().empty());
}

// The real pay page, served over HTTP on 127.0.0.1 by the sandbox operator.
TEST_F(PageTest, OperatorServerPage) {
    tirel::sandbox::OperatorServer server;
    ASSERT_TRUE(server.start());
    manager_->setCdn_server_url(server.baseUrl());
    manager_->setServer_url(server.baseUrl());
    manager_->openUrl(parent_, server.baseUrl() + "/static/sdk/pay.html?201504211#open_id=o1&sign=0123");
    auto controller = std::dynamic_pointer_cast<TirelViewController>(parent_->childViewControllers().back());
    webView_ = webViews_->back();

    ASSERT_TRUE(manualLoop().waitFor([this] { return !webView_->isHidden(); }));
    EXPECT_NE(webView_->documentHtml().find("Core"), std::string::npos);
    EXPECT_FALSE(webView_->navigate(tirel::sandbox::OperatorPages::payCommand("paid 6.00")));
    EXPECT_EQ(posted_, (Posted{{"TirelPay", "paid%206.00"}}));
    EXPECT_FALSE(isOpen(controller));
    server.stop();
}

}  // namespace
