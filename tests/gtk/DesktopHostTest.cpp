// The one-call desktop host on a real X display (Xvfb in the test run): the platform it
// installs shows the SDK's pages in the real web engine on the game's key window, and the
// operator's login page, its own scripts running, logs the player in.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/gtk/DesktopHost.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/platform/webkit/WebKitWebView.h>
#include <tirel/sandbox.h>
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>

#include "tests/support/TempFolder.h"

namespace {

using namespace tirel;

TEST(DesktopHost, ShowsTheLoginPageInTheEngineAndThePageLogsThePlayerIn) {
    tirel::testing::TempFolder folder("tirel-desktop-host");
    ASSERT_FALSE(folder.path().empty());
    std::string why;
    auto host = platform::DesktopHost::start({folder.path() / "data", TIREL_SOURCE_DIR "/examples/login/bundle", "test"},
                                             &why);
    if (!host) GTEST_SKIP() << why << "; run the test under xvfb-run -a";
    EXPECT_EQ(host->storeProblem(), "");
    ASSERT_EQ(platform::Platform::currentShared(), host->platform());
    auto& application = host->platform()->application();
    ASSERT_FALSE(application.windows().empty());
    EXPECT_EQ(application.windows().back()->rootViewController(), host->rootViewController());
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::WebKitWebView>(host->platform()->makeWebView()));

    const auto sandbox = sandbox::Sandbox::start("com.example.mygame");
    ASSERT_TRUE(sandbox);
    bool loggedIn = false;
    host->platform()->notificationCenter().addObserver(&loggedIn, tirelLoginNotification, nullptr,
                                                       [&](const platform::Notification&) { loggedIn = true; });
    const auto root = host->rootViewController();
    TirelSDKMgr::getInstance().openLogin(sandbox->account().appId, sandbox->account().appKey, root);
    // The person types into the page's form, once the page has checked its list, and sends it.
    bool typed = false;
    auto player = host->runLoop().every(0.1, [&] {
        const auto page = sandbox::HostedPagePlayer::shownPage(*root, "login.html");
        if (typed || !page || page->evaluateJavaScript("String(!document.getElementById('main').hidden)") != "true")
            return;
        page->evaluateJavaScript("document.getElementById('username').value = 'player';"
                                 "document.getElementById('password').value = 'secret';"
                                 "document.getElementById('main').requestSubmit();");
        typed = true;
    });
    EXPECT_TRUE(host->runUntil([&] { return loggedIn; }, 60.0));
    player.invalidate();
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), std::optional<std::string>(sandbox->account().openId));
    EXPECT_FALSE(host->isClosed());
    host->platform()->notificationCenter().removeObserver(&loggedIn);
}

}  // namespace
