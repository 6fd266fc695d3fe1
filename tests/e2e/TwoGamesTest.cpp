// Two games in one process, each a manager on a platform of its own with real HTTP, against the
// sandbox operator and payment gateway on 127.0.0.1: each logs in, stores and is told on its
// own platform, and the platform the host installed is left alone.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "sdk/gateway/QZNetwork.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "sdk/gateway/QZSecurity.h"
#include "tests/support/TestPlatform.h"

namespace {

namespace platform = tirel::platform;
using tirel::sandbox::OperatorServer;
using tirel::sandbox::PaymentGateway;

// The fixture registers this pair with the sandbox operator and the games pass the same pair to
// openLogin(), so both uses have to change together.
constexpr const char* kAppId = "1001";
constexpr const char* kAppKey = "app-key-1001";
// Upper bound for pumping the paying game's loop until the alert is up; reaching it fails the
// test.
constexpr double kWait = 20.0;  // real seconds

// One game: its own in-memory platform with real HTTP on its own manual run loop, a window
// with the game's view controller, a saved account that is due to log in by itself, and the
// logins it was told of.
struct Game {
    // The account goes into the stores before initSDK() and long before openLogin(), so the
    // manager finds it saved whenever it looks. The key has to be the one the operator holds for
    // this openId: "u1" goes with "LK1_secret".
    Game(const std::string& base, const std::string& openId, const std::string& loginKey) {
        platform::Platform& host = *platform;
        host.userDefaults().setObject("open_id", platform::Value(openId));
        host.userDefaults().setObject("auto_login", platform::Value("1"));
        host.keychain().setString("login_key", loginKey);
        window->setRootViewController(parent);
        window->makeKeyAndVisible();
        parent->setPlatform(platform::PlatformBinding(platform).held());
        manager.initSDK();
        manager.setServer_url(base);
        manager.setCdn_server_url(base);
        // The game's own address is the observer's identity, and the callback captures it too, so
        // the object must stay where it was built.
        host.notificationCenter().addObserver(this, tirel::tirelLoginNotification, nullptr,
                                              [this](const platform::Notification&) { ++logins; });
    }
    // The platform is shared and may outlive the game; without this, a later notification would
    // count into a destroyed object. The pointer has to be the one given to addObserver().
    ~Game() { platform->notificationCenter().removeObserver(static_cast<const void*>(this)); }
    // Deleting the copies also leaves the class without moves, which keeps the registered address
    // valid.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Members are initialised in the order declared, and later ones use earlier ones: loop, then
    // platform, then window and manager. Destruction runs the other way, so the manager goes
    // before this game's hold on its platform. Keep the order when adding members.
    std::shared_ptr<platform::ManualRunLoop> loop = std::make_shared<platform::ManualRunLoop>();
    // The member hides the namespace of the same name, but a name before :: is looked up among
    // namespaces and types only, so platform::Platform still means the type.
    std::shared_ptr<platform::Platform> platform =
        std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory(loop));
    std::shared_ptr<platform::Window> window = platform::Window::create(platform::PlatformBinding(platform));
    std::shared_ptr<platform::ViewController> parent = std::make_shared<platform::ViewController>();
    tirel::TirelSDKMgr manager{platform::PlatformBinding(platform)};
    // A count and not a flag, so a login announced twice fails the test as well.
    int logins = 0;
};

class TwoGames : public ::testing::Test {
protected:
    // A constructor can't use ASSERT_ macros, so the outcome of start() is kept for SetUp(), where
    // a failure keeps the test body from running.
    TwoGames() {
        server.addApp(kAppId, kAppKey);
        server.addAccount("u1", "LK1_secret", "tok1_secret", true);
        server.addAccount("u3", "LK3_secret", "tok3_secret", true);
        started = server.start();
    }
    void SetUp() override {
        ASSERT_TRUE(started) << "the sandbox operator did not start";
        // This record is shared by the whole process; clearing it keeps an ID left by an earlier
        // test from failing the check that the games did not write there.
        tirel::TirelLoginInfo::getInstance().setOpenId(std::nullopt);
    }

    OperatorServer server;
    bool started = false;
};

TEST_F(TwoGames, EachLogsInOnItsOwnPlatform) {
    Game first(server.baseUrl(), "u1", "LK1_secret");
    Game second(server.baseUrl(), "u3", "LK3_secret");

    first.manager.openLogin(kAppId, kAppKey, first.parent);
    // Both logins come before any check, so a second login that overwrote the first game's state
    // would show. Nothing here pumps the loops: the checks need each login finished when
    // openLogin() returns.
    second.manager.openLogin(kAppId, kAppKey, second.parent);

    struct Expected {
        // A reference, since a Game can't be copied.
        const Game& game;
        const char* openId;
        const char* token;
    };
    for (const Expected& e : {Expected{first, "u1", "tok1_secret"}, Expected{second, "u3", "tok3_secret"}}) {
        SCOPED_TRACE(e.openId);
        EXPECT_EQ(e.game.logins, 1) << "the login notification, on the game's own centre";
        EXPECT_EQ(e.game.manager.loginInfo().openId(), e.openId);
        EXPECT_EQ(e.game.manager.loginInfo().token(), e.token);
        EXPECT_EQ(e.game.platform->userDefaults().stringForKey("open_id"), e.openId);
        EXPECT_TRUE(e.game.platform->userDefaults().stringForKey("last_open_time"));
        EXPECT_TRUE(e.game.parent->childViewControllers().empty()) << "logged in without a page";
    }
    EXPECT_FALSE(tirel::TirelLoginInfo::getInstance().openId()) << "the shared record is not the games'";
    auto& installed = *platform::Platform::current();
    EXPECT_FALSE(installed.userDefaults().stringForKey("open_id"));
    EXPECT_FALSE(installed.userDefaults().stringForKey("last_open_time"));
    EXPECT_TRUE(server.refusedRequests().empty());
}

// The gateway offers the wallet's download: the alert goes up on the paying game's platform.
TEST_F(TwoGames, TheDownloadOfferIsShownOnThePayingGamesPlatform) {
    PaymentGateway gateway;
    ASSERT_TRUE(gateway.ready() && gateway.start()) << "the sandbox gateway did not start";
    // Set before payOrder(), so that the gateway has the offer ready when the order arrives.
    gateway.setCommand(PaymentGateway::confirmCommand("提示", "请安装钱包", "下载", "取消", "https://apps.test/wallet"));
    Game paying(server.baseUrl(), "u1", "LK1_secret");
    Game other(server.baseUrl(), "u3", "LK3_secret");
    tirel::QZSecurity(platform::PlatformBinding(paying.platform)).savePublicKey(gateway.publicKeyText());
    tirel::ZobrelSDK& facade = paying.manager.paymentService();
    std::optional<platform::Value> result;
    // The client is one for the process, not one per game, so the test's last line replaces this
    // address before the gateway goes away.
    tirel::QZNetwork::defaultClient().setUrl(gateway.gatewayUrl());

    facade.payOrder(std::string("partner=\"p\"&out_trade_no=\"1\"&total_fee=\"0.01\""),
                    std::string("com.example.game"), [&result](const platform::Value& r) { result = r; });
    // Only the paying game's loop is run. A time-out leaves the test here, so alerts()[0] below is
    // not read from an empty list.
    ASSERT_TRUE(paying.loop->waitFor([&] { return !paying.platform->application().alerts().empty(); }, kWait));

    EXPECT_EQ(paying.platform->application().alerts()[0]->title(), "提示");
    EXPECT_TRUE(other.platform->application().alerts().empty());
    EXPECT_TRUE(platform::Platform::current()->application().alerts().empty());
    // No alert button is pressed in this test, so a result can't have come from the player's
    // choice.
    EXPECT_TRUE(result) << "the offer is answered to the game at once";
    tirel::QZNetwork::defaultClient().setUrl("");
}

}  // namespace
