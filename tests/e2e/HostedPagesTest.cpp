// The center, pay and share pages against the sandbox operator: their addresses, the signed
// lists the operator accepts, the removal of the last login time and the ignored pay calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include "tests/support/OperatorFixture.h"
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::Value;
using namespace tirel::testing;

// Each test calls one of the manager's page openers, cuts the requested address into its page part
// and its signed list, and checks the list entry by entry as well as with the operator's verifier.
// SetUp gives the manager the application's id and key first, because none of the openers used
// here takes them as arguments. The game member reads server.baseUrl() while the fixture is
// constructed, so before SetUp runs. A session is saved by the single test, since some tests need
// it to be missing.
class HostedPages : public OperatorFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OperatorFixture::SetUp());
        game.manager.setCredentials(kAppId, kAppKey, std::nullopt);
    }

    // Only the presence of the entry is looked at in this file, so the number itself has no
    // influence on a result.
    static void setLastOpenTime() { currentPlatform().userDefaults().setObject("last_open_time", Value(1.7e9)); }
    static bool lastOpenTimeSaved() {
        return currentPlatform().userDefaults().objectForKey("last_open_time").has_value();
    }

    OperatorGame game{server.baseUrl()};
};

// The two characters are six bytes in UTF-8, E5 8B 87 and E8 80 85, which gives the six escapes
// expected in the list.
TEST_F(HostedPages, PayPageSignsTheRoleNameRawAndSendsItEscaped) {
    saveSession();
    game.manager.openPay("s1", "勇者", "cb", game.parent);

    ASSERT_EQ(game.pageCount(), 1u);
    const auto address = splitPageAddress(game.lastPage());
    EXPECT_EQ(address.page, server.baseUrl() + "/static/sdk/pay.html?201504211");
    EXPECT_EQ(game.manager.serverId(), "s1");
    const auto entries = listEntries(address.list);
    // Whole entries are compared, so open_id=u12 would not pass for open_id=u1. Their order is
    // left open here.
    for (const std::string expected :
         {"server_id=s1", "role_name=%E5%8B%87%E8%80%85", "callback=cb", "open_id=u1", "login_key=LK1_secret"}) {
        EXPECT_NE(std::find(entries.begin(), entries.end(), expected), entries.end())
            << expected << " in " << address.list;
    }
    EXPECT_EQ(server.checkSignedList(address.list), tirel::sandbox::SignedListVerifier::Outcome::Valid);

    // The page itself comes from the sandbox's CDN.
    const auto webView = webViewOf(*sdkPages(*game.parent).back());
    ASSERT_TRUE(webView);
    // The checks below read the loaded document and the server's request log, so the test stops
    // here if the load does not finish.
    ASSERT_TRUE(manualLoop().waitFor([&] { return webView->documentUrl().has_value() && !webView->isLoading(); }));
    EXPECT_FALSE(webView->documentHtml().empty());
    bool served = false;
    // The status is required along with the path, because a document that is not empty could also
    // be an error page.
    for (const auto& request : server.requests())
        served = served || (request.path == "/static/sdk/pay.html" && request.status == 200);
    EXPECT_TRUE(served);
}

TEST_F(HostedPages, PayPageWithAmountSortsAmoutFirst) {
    saveSession();
    game.manager.openPay("s1", "hero", "6", "cb", game.parent);
    const std::string list = splitPageAddress(game.lastPage()).list;
    // The key is amout, letter for letter. In key order it comes before callback, login_key,
    // open_id, role_name and server_id.
    EXPECT_EQ(listEntries(list).front(), "amout=6") << list;
    EXPECT_NE(list.find("&role_name=hero&"), std::string::npos) << list;
    EXPECT_TRUE(server.verifySignedList(list)) << list;
}

TEST_F(HostedPages, EveryOpenerCarriesTheSessionAndRemovesTheLastLoginTime) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::string page;
        std::vector<std::string> keys;  // besides the session's and the standard ones
    };
    // The entries only hold the calls. Nothing opens until the loop runs one, after the time is
    // set and the pages are counted.
    const std::vector<Case> cases = {
        {"center", [&] { game.manager.openCenter(game.parent); }, "center.html", {}},
        {"share", [&] { game.manager.openShare(game.parent); }, "share.html", {}},
        {"pay", [&] { game.manager.openPay("s1", "r", "cb", game.parent); }, "pay.html",
         {"server_id", "role_name", "callback"}},
        {"pay with amount", [&] { game.manager.openPay("s1", "r", "6", "cb", game.parent); }, "pay.html",
         {"server_id", "role_name", "amout", "callback"}},
    };
    saveSession();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener of the previous case removed the time, so without setting it again the check
        // for its removal would pass by itself.
        setLastOpenTime();
        // The cases share one game and its pages stay open, so each case is judged by the growth
        // of the count.
        const size_t before = game.pageCount();
        c.open();
        EXPECT_FALSE(lastOpenTimeSaved());
        ASSERT_EQ(game.pageCount(), before + 1);
        const auto address = splitPageAddress(game.lastPage());
        EXPECT_EQ(address.page, server.baseUrl() + "/static/sdk/" + c.page + "?201504211");
        EXPECT_TRUE(server.verifySignedList(address.list)) << address.list;
        EXPECT_NE(address.list.find("&open_id=u1&"), std::string::npos) << address.list;
        EXPECT_NE(address.list.find("&login_key=LK1_secret&"), std::string::npos) << address.list;
        for (const auto& key : c.keys) EXPECT_TRUE(hasKey(address.list, key)) << key;
    }
}

TEST_F(HostedPages, PayCallWithoutServerIdOrRoleNameDoesNothing) {
    struct Case {
        const char* name;
        std::string serverId, roleName;
        bool withAmount;
    };
    const std::vector<Case> cases = {
        {"empty server id", "", "勇者", false},
        {"empty role name", "s2", "", false},
        {"empty server id, with amount", "", "勇者", true},
        {"empty role name, with amount", "s2", "", true},
    };
    // Both values are planted to show a call that went too far: it would replace "old" with the
    // case's server id or remove the saved time.
    game.manager.setServerId("old");
    setLastOpenTime();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The longer overload takes the amount between the role name and the callback.
        if (c.withAmount) {
            game.manager.openPay(c.serverId, c.roleName, "6", "cb", game.parent);
        } else {
            game.manager.openPay(c.serverId, c.roleName, "cb", game.parent);
        }
        EXPECT_EQ(game.pageCount(), 0u);
        EXPECT_EQ(game.manager.serverId(), "old");
        EXPECT_TRUE(lastOpenTimeSaved());
    }
}

// A missing value does not drop its entry: the text (null) stands in the list, and the operator
// verifies the list with that text in it.
TEST_F(HostedPages, WithoutASavedSessionTheEntriesCarryTheMissingValue) {
    game.manager.openCenter(game.parent);
    const std::string list = splitPageAddress(game.lastPage()).list;
    EXPECT_NE(list.find("&login_key=(null)&"), std::string::npos) << list;
    EXPECT_NE(list.find("&open_id=(null)&"), std::string::npos) << list;
    EXPECT_TRUE(server.verifySignedList(list)) << list;
}

TEST_F(HostedPages, ASecondPageGoesOnTopOfTheFirst) {
    game.manager.openCenter(game.parent);
    game.manager.openShare(game.parent);
    const auto pages = sdkPages(*game.parent);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(requestedAddress(*pages[1]).find("/share.html?"), std::string::npos);
    // The parent's last subview is the frontmost one. The check for emptiness comes first because
    // back() needs at least one element.
    ASSERT_FALSE(game.parent->view()->subviews().empty());
    EXPECT_EQ(game.parent->view()->subviews().back(), pages[1]->view());
}

}  // namespace
