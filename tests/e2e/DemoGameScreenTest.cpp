// The demo game's own screen as a person meets it: the player's name after a login, a coin
// balance that grows with each payment the sandbox reports as paid (and not with one that
// failed), and a log-out after which the next login shows the login page for any account.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include "demo/DemoGame.h"
#include "demo/FlowCatalog.h"
#include "demo/FlowRunner.h"
#include "demo/GameScreen.h"
#include "demo/Timeline.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Label.h>
#include "tests/support/TempFolder.h"

namespace {

using namespace tirel;
using namespace tirel::demo;

TEST(DemoGameScreen, ShowsThePlayerAndTheCoinsAndForgetsTheSessionOnLogOut) {
    tirel::testing::TempFolder folder("tirel-game-screen");
    Timeline timeline;
    DemoGame game(timeline, folder.path() / "data", std::filesystem::path(TIREL_SOURCE_DIR) / "demo/bundle", false);
    ASSERT_EQ(game.start(), std::nullopt);
    FlowRunner runner(game, [](const std::string&) {});
    const auto play = [&](const char* flow) { return runner.run({FlowCatalog::find(flow)}).front(); };
    auto& screen = game.screen();
    EXPECT_EQ(screen.playerLabel()->text(), "not logged in");

    ASSERT_TRUE(play("pay-wallet").passed());  // logs in first
    EXPECT_EQ(screen.playerLabel()->text(), std::string("player ") + DemoGame::kOpenId);
    EXPECT_EQ(game.coins(), 60);
    EXPECT_EQ(screen.coinsLabel()->text(), "60 coins");
    ASSERT_TRUE(play("gateway-error").passed());
    EXPECT_EQ(game.coins(), 60) << "a failed payment credits nothing";
    ASSERT_TRUE(play("pay-web").passed());
    EXPECT_EQ(screen.coinsLabel()->text(), "120 coins");

    game.logOut();
    EXPECT_FALSE(game.hasLoggedIn());
    EXPECT_EQ(screen.playerLabel()->text(), "not logged in");
    EXPECT_EQ(screen.coinsLabel()->text(), "0 coins");
    auto& platform = *platform::Platform::current();
    EXPECT_FALSE(platform.userDefaults().stringForKey("open_id"));
    EXPECT_FALSE(platform.userDefaults().stringForKey("auto_login"));
    EXPECT_FALSE(platform.keychain().stringForKey("login_key"));
    EXPECT_FALSE(TirelLoginInfo::getInstance().openId());

    // The next flow that needs a player logs in again through the page, and the same account
    // finds its coins.
    const size_t before = timeline.events().size();
    ASSERT_TRUE(play("event-log").passed());
    const auto events = timeline.events();
    bool page = false;
    for (size_t i = before; i < events.size(); ++i) page = page || events[i].text.find("login.html opens") != std::string::npos;
    EXPECT_TRUE(page) << "the login page, not an automatic login";
    EXPECT_EQ(game.coins(), 120);
}

}  // namespace
