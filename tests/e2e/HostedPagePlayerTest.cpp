// The sandbox's page player driven the way examples/pay drives it: the login page is played
// once, the pay page once, so that the wallet app gets exactly one hand-off and each callback
// of whenShown runs once, also when the run loop's clock goes on past every time-out.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sandbox/HostedPagePlayer.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/Sandbox.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/pay/ZobrelSDK.h>

#include "platform/foundation/MemoryBundle.h"
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel;
using tirel::sandbox::HostedPagePlayer;
using tirel::testing::manualLoop;

constexpr const char* kScheme = "com.example.mygame";
constexpr double kWait = 20.0;  // real seconds; the sandbox answers in milliseconds

size_t orderRequests(sandbox::Sandbox& sandbox) {
    size_t count = 0;
    for (const auto& request : sandbox.operatorServer().requests()) count += request.path == "/sdk/pay/order";
    return count;
}

// The player looks for a page every 50 ms of the run loop's clock: a few looks while the page
// is on show, before any answer of the network has been taken in.
void looksWhileShown() {
    for (int look = 0; look < 3; ++look) manualLoop().advance(0.05);
}

TEST(HostedPagePlayer, AGameShapedLikeThePayExampleHandsOverToTheWalletOnce) {
    auto bundle = std::make_shared<platform::MemoryBundle>();
    bundle->setInfoString("CFBundleIdentifier", kScheme);
    tirel::testing::replaceServices([&](platform::Platform::Services& s) { s.bundle = bundle; });
    const auto platform = platform::Platform::currentShared();

    auto window = platform::Window::create();
    auto root = std::make_shared<platform::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    const auto sandbox = sandbox::Sandbox::start(kScheme);
    ASSERT_TRUE(sandbox);
    platform->application().setOwnSchemes({kScheme});
    platform->application().setOpenedURLHandler(
        [root](const std::string& url) { TirelSDKMgr::getInstance().checkZorbel(url, root); });

    auto& sdk = TirelSDKMgr::getInstance();
    HostedPagePlayer player(platform);
    std::vector<bool> loginShown;  // whether each call had a page
    std::vector<bool> payShown;
    std::vector<std::string> paid;
    auto& center = platform->notificationCenter();
    center.addObserver(root.get(), tirelLoginNotification, nullptr, [&](const platform::Notification&) {
        sdk.openPay("s1", "hero", "6", "my-callback", root);
        player.whenShown(root, "pay.html", 5.0, [&](std::shared_ptr<platform::WebView> page) {
            payShown.push_back(page != nullptr);
            if (!page) return;
            player.payWithWallet(page);
            player.returnWhenPaid(page, 5.0, [](auto) {});
        });
    });
    center.addObserver(root.get(), tirelPaytNotification, nullptr, [&](const platform::Notification& n) {
        paid.push_back(n.object.textValue().value_or(""));
    });

    sdk.openLogin(sandbox->account().appId, sandbox->account().appKey, root);
    player.whenShown(root, "login.html", 5.0, [&](std::shared_ptr<platform::WebView> page) {
        loginShown.push_back(page != nullptr);
        if (page) player.submitLogin(page, sandbox->account().userName, sandbox->account().password);
    });

    ASSERT_TRUE(manualLoop().waitFor([&] { return HostedPagePlayer::shownPage(*root, "login.html") != nullptr; }, kWait));
    looksWhileShown();
    ASSERT_TRUE(manualLoop().waitFor([&] { return HostedPagePlayer::shownPage(*root, "pay.html") != nullptr; }, kWait));
    looksWhileShown();
    // Every order the page fetched reaches the wallet while the page stays open.
    ASSERT_TRUE(manualLoop().waitFor(
        [&] {
            const auto handOffs = sandbox->wallet().handOffs().size();
            return handOffs > 0 && handOffs == orderRequests(*sandbox);
        },
        kWait));
    // The wallet's reply shows the result in the page; the player then taps "Back to the game".
    ASSERT_TRUE(manualLoop().waitFor(
        [&] {
            manualLoop().advance(0.05);
            return !paid.empty();
        },
        kWait));
    // Past every time-out of the player.
    manualLoop().advance(6.0);
    manualLoop().runUntilIdle();

    EXPECT_EQ(loginShown, std::vector<bool>{true});
    EXPECT_EQ(payShown, std::vector<bool>{true});
    EXPECT_EQ(sandbox->wallet().handOffs().size(), 1u);
    EXPECT_EQ(paid.size(), 1u);
    platform->application().removeWindow(window);
}

}  // namespace
