// The login call against the sandbox operator over real HTTP: when the saved account is
// logged in automatically and when the login page opens, what the list carries, what a reply
// leaves in the stores, and how every failure falls back to the login page.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/platform/foundation/Keychain.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sdk/settings.h>
#include "tests/support/OperatorFixture.h"
#include "tests/support/SdkPages.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::Settings;
using tirel::TirelLoginInfo;
using tirel::platform::Value;
using tirel::sandbox::OperatorServer;
using namespace tirel::testing;

// The tests put a session, an auto_login flag and a last login time into the stores, build a Game,
// call openLogin and then compare the server's request log, the received notifications, the open
// pages and the stores. They read the outcome straight after the call without turning a run loop,
// so they rely on openLogin having settled the automatic request when it returns. Tests with a
// table of cases install a fresh platform for each case before they save anything or build the
// Game. The server and its request log live on through all the cases, so requests are counted as
// differences there.
double wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

tirel::platform::UserDefaults& defaults() { return currentPlatform().userDefaults(); }
tirel::platform::Keychain& keychain() { return currentPlatform().keychain(); }

// The game against the sandbox, with the login notifications it received. Built after the
// platform it runs on.
struct Game : OperatorGame {
    // Holds the object of each login notification in the order of arrival, so its size is the
    // number of logins the game was told of.
    std::vector<Value> logins;

    explicit Game(const std::string& base) : OperatorGame(base) {
        currentPlatform().notificationCenter().addObserver(
            this, tirel::tirelLoginNotification, nullptr,
            [this](const tirel::platform::Notification& n) { logins.push_back(n.object); });
    }
    // The registered callback holds this object's address and must not outlive it. The observer is
    // removed from the platform that is current at this moment, so the platform must not be
    // exchanged while a Game is alive.
    ~Game() { currentPlatform().notificationCenter().removeObserver(static_cast<const void*>(this)); }
    // The callback writes into the object it was registered with, so a copy would never receive a
    // notification.
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
};

// The entry is in seconds: 11 minutes gives the present time minus 660. The tests use 5 and 11 to
// fall on either side of the ten-minute limit for automatic login.
void setLastLoginMinutesAgo(double minutes) {
    defaults().setObject("last_open_time", Value(wallClockNow() - minutes * 60));
}

class LoginSession : public OperatorFixture {
protected:
    void SetUp() override {
        // A copy is kept because Settings::shared() is changed in place, as the time-out test does
        // with autoLoginTimeout. Without the copy that change would carry over into later tests.
        saved_ = Settings::shared();
        // The last argument comes back in the login reply as auto_login: "1" for u1 and "0" for
        // u2.
        server.addAccount("u1", "LK1_secret", "tok1_secret", true);
        server.addAccount("u2", "LK2_secret", "tok2_secret", false);
        // The user belongs to u2 while most tests save a session of u1, so the open id after a
        // login tells which of the two was used.
        server.addUser("alice", "s3cret_pw", "u2");
        OperatorFixture::SetUp();
    }
    void TearDown() override { Settings::shared() = saved_; }

    // The automatic-login requests the sandbox received, as lists (the query decoded once).
    std::vector<std::string> autoLoginLists() const {
        // The request log is not emptied between the cases of a loop, so this list keeps growing
        // and callers compare it with its earlier size.
        std::vector<std::string> lists;
        // A query that cannot be decoded is listed as a marker text, so it still counts as a
        // request instead of vanishing.
        for (const auto& request : server.requests())
            if (request.path == "/sdk/login/json")
                lists.push_back(tirel::platform::Percent::decodeUtf8(request.query).value_or("<not decodable>"));
        return lists;
    }

private:
    Settings saved_;
};

TEST_F(LoginSession, SessionStateDecidesBetweenAutomaticLoginAndPage) {
    struct Case {
        const char* name;
        std::optional<std::string> openId;     // saved with login key "LK1_secret"
        std::optional<std::string> autoLogin;  // saved "auto_login"
        std::optional<double> minutesAgo;      // saved "last_open_time"; none: not saved
        bool automatic;                        // the request is sent and logs in
        bool listCarriesSession;
    };
    // Automatic login needs auto_login to be exactly "1", and a last login that is either more
    // than ten minutes old or not saved at all. The saved session goes into the page's list in any
    // case, also when automatic login is off or too early.
    const std::vector<Case> cases = {
        {"first login ever", {}, {}, {}, false, false},
        {"saved account, automatic login off", "u1", {}, 11, false, true},
        {"saved account, auto_login not exactly 1", "u1", "true", 11, false, true},
        {"saved account, automatic login on, 5 minutes", "u1", "1", 5, false, true},
        {"saved account, automatic login on, 11 minutes", "u1", "1", 11, true, true},
        {"saved account, automatic login on, time removed", "u1", "1", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with empty stores. Otherwise the session, flag and time left by the
        // case before would decide this one.
        installFreshPlatform();
        // The server is not renewed with the platform. The last case, for example, starts with the
        // one request of the case before it and must end with two.
        const size_t requestsBefore = autoLoginLists().size();
        if (c.openId) saveSession(*c.openId, "LK1_secret");
        if (c.autoLogin) defaults().setObject("auto_login", Value(*c.autoLogin));
        if (c.minutesAgo) setLastLoginMinutesAgo(*c.minutesAgo);
        Game game(server.baseUrl());

        const double before = wallClockNow();
        game.manager.openLogin(kAppId, kAppKey, game.parent);

        // The time is saved on every call, whatever it decides.
        const double saved = defaults().doubleForKey("last_open_time");
        // The time planted by a case lies 300 or 660 seconds back, so it cannot pass for the newly
        // saved one.
        EXPECT_GE(saved, before - 1);
        EXPECT_LE(saved, wallClockNow() + 1);

        EXPECT_EQ(autoLoginLists().size() - requestsBefore, c.automatic ? 1u : 0u);
        EXPECT_EQ(game.logins.size(), c.automatic ? 1u : 0u);
        EXPECT_EQ(game.pageCount(), c.automatic ? 0u : 1u);
        // An automatic login opens no page, so the address checks further down would have nothing
        // to read.
        if (c.automatic) {
            EXPECT_TRUE(hasKey(autoLoginLists().back(), "open_id"));
            continue;
        }
        const auto address = splitPageAddress(game.lastPage());
        EXPECT_EQ(address.page, server.baseUrl() + "/static/sdk/login.html?201504211");
        EXPECT_TRUE(server.verifySignedList(address.list)) << address.list;
        EXPECT_EQ(hasKey(address.list, "open_id"), c.listCarriesSession);
        EXPECT_EQ(hasKey(address.list, "login_key"), c.listCarriesSession);
        EXPECT_FALSE(hasKey(address.list, "username"));
        if (c.listCarriesSession) {
            EXPECT_NE(address.list.find("&login_key=LK1_secret&"), std::string::npos) << address.list;
            EXPECT_NE(address.list.find("&open_id=u1&"), std::string::npos) << address.list;
        }
    }
}

// An empty open id counts as no session, so the login key is left out as well although it is
// saved.
TEST_F(LoginSession, EmptySavedOpenIdSendsNoSessionEntries) {
    saveSession("", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());
    game.manager.openLogin(kAppId, kAppKey, game.parent);

    // The request goes out without an account; the operator knows none, so the page opens.
    ASSERT_EQ(autoLoginLists().size(), 1u);
    EXPECT_FALSE(hasKey(autoLoginLists()[0], "open_id"));
    EXPECT_FALSE(hasKey(autoLoginLists()[0], "login_key"));
    EXPECT_EQ(game.pageCount(), 1u);
    // The page receives the very list the request carried, compared after the request's query has
    // been decoded once.
    EXPECT_EQ(game.lastList(), autoLoginLists()[0]);
}

TEST_F(LoginSession, AutomaticLoginSavesTheReplyAndPostsLogin) {
    server.setTimestamp(1712345678);
    saveSession("u1", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    // With old values in place, being overwritten by an empty text can be told from not being
    // written at all.
    defaults().setObject("new_server", Value("old-server"));
    defaults().setObject("cdn_version", Value("old-version"));
    // The login info is one shared object. Values left in it by an earlier login could satisfy the
    // checks below.
    TirelLoginInfo::getInstance().setOpenId(std::nullopt);
    TirelLoginInfo::getInstance().setToken(std::nullopt);
    TirelLoginInfo::getInstance().setTimestamp(std::nullopt);
    Game game(server.baseUrl());

    game.manager.openLogin(kAppId, kAppKey, game.parent);

    ASSERT_EQ(game.logins.size(), 1u);
    // The notification carries a text that is empty, not a missing one. The pointer is checked
    // first because the next line dereferences it.
    ASSERT_NE(game.logins[0].text(), nullptr);
    EXPECT_EQ(*game.logins[0].text(), "");
    EXPECT_EQ(game.pageCount(), 0u);
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), "u1");
    EXPECT_EQ(TirelLoginInfo::getInstance().token(), "tok1_secret");
    EXPECT_EQ(TirelLoginInfo::getInstance().timestamp(), "1712345678");
    EXPECT_EQ(defaults().stringForKey("open_id"), "u1");
    EXPECT_EQ(keychain().stringForKey("login_key"), "LK1_secret");
    EXPECT_EQ(defaults().stringForKey("auto_login"), "1");
    // Values the reply did not carry are saved as empty texts.
    EXPECT_EQ(defaults().stringForKey("new_server"), "");
    EXPECT_EQ(defaults().stringForKey("cdn_version"), "");
    // The signed request reached the server escaped once more and verified.
    EXPECT_TRUE(server.refusedRequests().empty());
}

// A successful reply that does not say whether to log in by itself next time: the account is
// logged in, and "auto_login" is saved as the empty text, which turns automatic login off.
TEST_F(LoginSession, AReplyWithoutAutoLoginLogsInAndTurnsAutomaticLoginOff) {
    server.setLoginFault(OperatorServer::LoginFault::NoAutoLogin);
    saveSession("u1", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());

    game.manager.openLogin(kAppId, kAppKey, game.parent);
    ASSERT_EQ(game.logins.size(), 1u);
    EXPECT_EQ(game.pageCount(), 0u);
    EXPECT_EQ(TirelLoginInfo::getInstance().openId(), "u1");
    EXPECT_EQ(keychain().stringForKey("login_key"), "LK1_secret");
    EXPECT_EQ(defaults().stringForKey("auto_login"), "");

    // The last login is now old enough, so only the empty auto_login can hold back a second
    // request.
    setLastLoginMinutesAgo(11);
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 1u) << "no second automatic login";
    EXPECT_EQ(game.logins.size(), 1u);
    EXPECT_EQ(game.pageCount(), 1u);
}

TEST_F(LoginSession, ReplyValuesTakeEffect) {
    // u2's reply turns automatic login off and brings a CDN version and a server.
    server.setLoginReplyExtra("cdn_version", "20160102");
    server.setLoginReplyExtra("new_server", "http://sdk2.example:8080/base");
    saveSession("u2", "LK2_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());

    game.manager.openLogin(kAppId, kAppKey, game.parent);
    ASSERT_EQ(game.logins.size(), 1u);
    EXPECT_EQ(defaults().stringForKey("auto_login"), "0");
    EXPECT_EQ(defaults().stringForKey("new_server"), "http://sdk2.example:8080/base");
    EXPECT_EQ(defaults().stringForKey("cdn_version"), "20160102");
    // The CDN version holds at once for the pages opened from now on.
    EXPECT_EQ(game.manager.cdn_version(), "20160102");
    game.manager.openCenter(game.parent);
    // The address still begins with the sandbox's own base: the new_server of the reply is saved,
    // but it does not move the pages this manager opens now.
    EXPECT_EQ(splitPageAddress(game.lastPage()).page, server.baseUrl() + "/static/sdk/center.html?20160102");

    // Automatic login is off now: after another 11 minutes the page opens.
    setLastLoginMinutesAgo(11);
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 1u);
    EXPECT_EQ(game.logins.size(), 1u);
    // One is the center page opened above, the other the login page of the last call.
    EXPECT_EQ(game.pageCount(), 2u);
}

TEST_F(LoginSession, EveryFailureOpensTheLoginPageWithTheSameList) {
    // A port on which nothing listens.
    std::string closedBase;
    {
        // The server is destroyed at the end of the block while closedBase keeps the address it
        // had, so a later connection there finds no listener.
        OperatorServer gone;
        ASSERT_TRUE(gone.start());
        closedBase = gone.baseUrl();
    }
    struct Case {
        const char* name;
        OperatorServer::LoginFault fault;
        std::string loginKey;  // the saved one
        bool reachable;
    };
    // The unknown account needs no fault in the server, since "wrong-key" does not match the key
    // that u1 was registered with.
    const std::vector<Case> cases = {
        {"server error", OperatorServer::LoginFault::ServerError, "LK1_secret", true},
        {"reply without open id", OperatorServer::LoginFault::NoOpenId, "LK1_secret", true},
        {"empty open id", OperatorServer::LoginFault::EmptyOpenId, "LK1_secret", true},
        {"unknown account", OperatorServer::LoginFault::None, "wrong-key", true},
        {"transport failure", OperatorServer::LoginFault::None, "LK1_secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installFreshPlatform();
        server.setLoginFault(c.fault);
        saveSession("u1", c.loginKey);
        defaults().setObject("auto_login", Value("1"));
        const size_t requestsBefore = autoLoginLists().size();
        // A marker is set because a failed login must leave the login info alone: any write of the
        // open id would replace it.
        TirelLoginInfo::getInstance().setOpenId("before");
        Game game(server.baseUrl());
        // Only the manager's address changes. The sandbox server keeps running and still verifies
        // the list the page receives.
        if (!c.reachable) game.manager.setServer_url(closedBase);

        game.manager.openLogin(kAppId, kAppKey, game.parent, "alice", "");

        EXPECT_TRUE(game.logins.empty());
        EXPECT_EQ(TirelLoginInfo::getInstance().openId(), "before");
        ASSERT_EQ(game.pageCount(), 1u);
        const std::string list = game.lastList();
        EXPECT_TRUE(server.verifySignedList(list)) << list;
        // A user name without a password counts as none: the saved account is used.
        EXPECT_TRUE(list.find("open_id=u1&") != std::string::npos) << list;
        EXPECT_FALSE(hasKey(list, "username"));
        // The page must get the same list as the failed request, character for character. In the
        // unreachable case the request never came to this server, so its log must not grow.
        const auto lists = autoLoginLists();
        if (c.reachable) {
            ASSERT_EQ(lists.size(), requestsBefore + 1);
            EXPECT_EQ(lists.back(), list);
        } else {
            EXPECT_EQ(lists.size(), requestsBefore);
        }
        // Nothing was saved from a failed reply.
        EXPECT_EQ(defaults().stringForKey("new_server"), std::nullopt);
        EXPECT_EQ(defaults().stringForKey("auto_login"), "1");
        // Diagnostics explain the fallback without any secret.
        EXPECT_FALSE(logLines().empty());
        // Both login keys are searched for in every case, whichever of them was saved, together
        // with the application key and the user name.
        for (const auto& line : logLines())
            for (const std::string secret : {kAppKey, "LK1_secret", "wrong-key", "alice"})
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST_F(LoginSession, CdnVersionOfAFailedReplyStillApplies) {
    server.setLoginFault(OperatorServer::LoginFault::EmptyOpenId);
    server.setLoginReplyExtra("cdn_version", "20160303");
    saveSession("u1", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());

    game.manager.openLogin(kAppId, kAppKey, game.parent);

    // The login page was addressed before the reply came; later pages use the new version.
    EXPECT_EQ(splitPageAddress(game.lastPage()).page, server.baseUrl() + "/static/sdk/login.html?201504211");
    EXPECT_EQ(game.manager.cdn_version(), "20160303");
    // The defaults have no version, so the new one is held by the manager alone: a failed reply
    // changes the running game but not the stores.
    EXPECT_EQ(defaults().stringForKey("cdn_version"), std::nullopt);
}

TEST_F(LoginSession, UserNameAndPasswordGoIntoTheListAndTheRequest) {
    saveSession("u1", "LK1_secret");
    Game game(server.baseUrl());
    game.manager.openLogin(kAppId, kAppKey, game.parent, "alice", "s3cret_pw");
    const std::string list = game.lastList();
    EXPECT_TRUE(server.verifySignedList(list)) << list;
    EXPECT_NE(list.find("password=s3cret_pw&"), std::string::npos) << list;
    EXPECT_NE(list.find("username=alice&"), std::string::npos) << list;
    // Given credentials take the place of the saved account, so u1's open id must not be sent next
    // to the user name.
    EXPECT_FALSE(hasKey(list, "open_id"));

    // With automatic login on, the credentials log in without a page.
    defaults().setObject("auto_login", Value("1"));
    // The call above saved the present time. Without moving it back, the second call would fall
    // within ten minutes and open a page.
    setLastLoginMinutesAgo(11);
    game.manager.openLogin(kAppId, kAppKey, game.parent, "alice", "s3cret_pw");
    ASSERT_EQ(autoLoginLists().size(), 1u);
    EXPECT_TRUE(hasKey(autoLoginLists()[0], "password"));
    EXPECT_EQ(game.logins.size(), 1u);
    // The saved u1 has been replaced by alice's account u2, which shows that the credentials
    // logged in and not the old session.
    EXPECT_EQ(defaults().stringForKey("open_id"), "u2");
    // This is still the page of the first call; the second call added none.
    EXPECT_EQ(game.pageCount(), 1u);
}

// A user name or password the page's address cannot carry as typed (a space, "%", characters
// outside ASCII) travels escaped in the page's list and is signed as typed; the automatic
// login's request carries it as typed, the whole address escaped once more.
TEST_F(LoginSession, CredentialsTheAddressCannotCarryTravelEscapedAndAreSignedAsTyped) {
    server.addUser("player one", "50%off 玩家", "u2");
    Game game(server.baseUrl());
    game.manager.openLogin(kAppId, kAppKey, game.parent, "player one", "50%off 玩家");
    ASSERT_EQ(game.pageCount(), 1u);
    EXPECT_TRUE(tirel::platform::Url::parse(game.lastPage())) << "the page's address is a valid one";
    const std::string list = game.lastList();
    EXPECT_TRUE(hasKey(list, "username"));
    EXPECT_NE(list.find("username=player%20one&"), std::string::npos) << list;
    // The percent sign becomes %25 and the space %20. The two characters at the end are six bytes
    // in UTF-8, E7 8E A9 and E5 AE B6.
    EXPECT_NE(list.find("password=50%25off%20%E7%8E%A9%E5%AE%B6&"), std::string::npos) << list;
    EXPECT_TRUE(server.verifySignedList(list)) << list;

    defaults().setObject("auto_login", Value("1"));
    setLastLoginMinutesAgo(11);
    game.manager.openLogin(kAppId, kAppKey, game.parent, "player one", "50%off 玩家");
    ASSERT_EQ(autoLoginLists().size(), 1u);
    // The logged query is decoded exactly once, so a name that had been escaped twice would still
    // read player%20one here.
    EXPECT_NE(autoLoginLists()[0].find("username=player one&"), std::string::npos) << autoLoginLists()[0];
    EXPECT_EQ(game.logins.size(), 1u) << "the server knew the account by its name as typed";
}

TEST_F(LoginSession, PageOpenersLetTheNextLoginLogInAtOnce) {
    saveSession("u1", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());

    // No last login time is saved yet, so this first call logs in automatically and then saves the
    // time that stops the second one.
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 1u);
    // A second call within ten minutes shows the page.
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 1u);
    EXPECT_EQ(game.pageCount(), 1u);

    game.manager.openPay("s1", "勇者", "cb", game.parent);
    EXPECT_EQ(defaults().objectForKey("last_open_time"), std::nullopt);
    // The pay page removed the saved time, so this login goes out at once, as if none had come
    // before.
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 2u);

    game.manager.openCenter(game.parent);
    // The login before had saved a new time. The center page removes it again, which makes this
    // the third request.
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_EQ(autoLoginLists().size(), 3u);
    EXPECT_EQ(game.logins.size(), 3u);
}

TEST_F(LoginSession, InviterCodeFromArgumentOrBundle) {
    struct Case {
        const char* name;
        int form;  // 3: openLogin:::, 4: openLogin::::, 6: openLogin::::::
        std::optional<std::string> argument;
        std::optional<std::string> bundleCode;
        std::optional<std::string> expected;  // the ivc entry; none: no entry
    };
    // An empty argument and an absent one differ: "" asks for the bundle's code, while no value
    // leaves the entry out even though the bundle has B77. The space in "B 77" shows that the code
    // is escaped, as ivc=B%2077.
    const std::vector<Case> cases = {
        {"empty argument reads the bundle", 4, "", "B 77", "ivc=B%2077"},
        {"empty argument, no bundle key", 4, "", {}, {}},
        {"argument given", 6, "X1", "B77", "ivc=X1"},
        {"absent argument", 4, {}, "B77", {}},
        {"three-argument form reads the bundle", 3, {}, "B77", "ivc=B77"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installFreshPlatform();
        auto bundle = std::make_shared<tirel::platform::MemoryBundle>();
        if (c.bundleCode) bundle->setInfoString("Tirel_SDK_IVC", *c.bundleCode);
        // The bundle is put in place before the Game is built, because the Game registers its
        // observer with the platform that is current at that moment.
        replaceServices([&](tirel::platform::Platform::Services& s) { s.bundle = bundle; });
        Game game(server.baseUrl());
        if (c.form == 3) game.manager.openLogin(kAppId, kAppKey, game.parent);
        if (c.form == 4) game.manager.openLogin(kAppId, kAppKey, game.parent, c.argument);
        if (c.form == 6) game.manager.openLogin(kAppId, kAppKey, game.parent, c.argument, "", "");
        const std::string list = game.lastList();
        EXPECT_TRUE(server.verifySignedList(list)) << list;
        // It stays without a value when no entry starts with "ivc=", which is what the cases
        // without an expected entry compare with. Searching with rfind from position 0 can match
        // only at the start of an entry, so it works as a test for the prefix.
        std::optional<std::string> ivc;
        for (const auto& entry : listEntries(list))
            if (entry.rfind("ivc=", 0) == 0) ivc = entry;
        EXPECT_EQ(ivc, c.expected) << list;
    }
}

TEST_F(LoginSession, EachCallReplacesTheApplicationKey) {
    Game game(server.baseUrl());
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_TRUE(server.verifySignedList(game.lastList()));
    // The server knows the application only with kAppKey, so a list signed with another key must
    // fail its check.
    game.manager.openLogin(kAppId, "another-key", game.parent);
    EXPECT_FALSE(server.verifySignedList(game.lastList()));
    // This opener takes no key. Its list fails too, which shows that the manager keeps the key of
    // the last login call for later pages.
    game.manager.openCenter(game.parent);
    EXPECT_FALSE(server.verifySignedList(game.lastList()));
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    EXPECT_TRUE(server.verifySignedList(game.lastList()));
}

// A keychain that takes nothing.
class RefusingKeychain : public tirel::platform::Keychain {
public:
    std::optional<std::string> stringForKey(const std::string&) const override { return std::nullopt; }
    // The result false tells the caller that nothing was stored, so the only copy of a login key
    // must not be deleted after it.
    bool setString(const std::string&, const std::string&) override { return false; }
    bool removeKey(const std::string&) override { return false; }
};

TEST_F(LoginSession, LoginKeyOfAnEarlierInstallationMovesToTheKeychain) {
    struct Case {
        const char* name;
        bool refusingKeychain;
        std::optional<std::string> inKeychain;
        std::string expectedInList;
        std::optional<std::string> keychainAfter;
        std::optional<std::string> defaultsAfter;
    };
    // Only a successful move empties the entry in the defaults. In the second row nothing is moved
    // and in the third the write is refused, so OLD-KEY-1 stays there in both. The third row still
    // sends the old key.
    const std::vector<Case> cases = {
        {"moved", false, {}, "login_key=OLD-KEY-1", "OLD-KEY-1", {}},
        {"the keychain's own key wins", false, "NEW-KEY-2", "login_key=NEW-KEY-2", "NEW-KEY-2", "OLD-KEY-1"},
        {"a refusing keychain loses nothing", true, {}, "login_key=OLD-KEY-1", {}, "OLD-KEY-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installFreshPlatform();
        if (c.refusingKeychain)
            replaceServices([](tirel::platform::Platform::Services& s) { s.keychain = std::make_shared<RefusingKeychain>(); });
        // The account is written entry by entry instead of with saveSession, because the old login
        // key has to lie in the defaults here.
        defaults().setObject("open_id", Value("u1"));
        defaults().setObject("login_key", Value("OLD-KEY-1"));
        if (c.inKeychain) keychain().setString("login_key", *c.inKeychain);
        Game game(server.baseUrl());

        game.manager.openLogin(kAppId, kAppKey, game.parent);

        EXPECT_NE(game.lastList().find(c.expectedInList + "&"), std::string::npos) << game.lastList();
        EXPECT_EQ(keychain().stringForKey("login_key"), c.keychainAfter);
        EXPECT_EQ(defaults().stringForKey("login_key"), c.defaultsAfter);
        for (const auto& line : logLines()) EXPECT_EQ(line.find("OLD-KEY-1"), std::string::npos) << line;
    }
}

// A listening socket that never answers: connections are made but nothing comes back.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port is left at zero, which asks the system to choose a free one. Afterwards
        // getsockname writes the chosen port into this same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // If one of the calls fails, port_ stays 0, which the test checks before it goes on. A
        // socket opened before the failure is still closed by the destructor. No accept is needed,
        // since the system completes connections to a listening socket by itself.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        // The structure holds the port in network byte order, while the address text needs the
        // ordinary number.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor. A copy would close the same number a second time, perhaps
    // after it had been given to something else.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

private:
    // The value -1 stands for no socket, since 0 is a valid descriptor.
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(LoginSession, AutomaticLoginGivesUpAfterItsTimeOut) {
    SilentListener silent;
    ASSERT_NE(silent.port(), 0);
    // The limit is in seconds and must be set before the login call; TearDown puts the former
    // value back.
    Settings::shared().autoLoginTimeout = 0.3;
    saveSession("u1", "LK1_secret");
    defaults().setObject("auto_login", Value("1"));
    Game game(server.baseUrl());
    game.manager.setServer_url("http://127.0.0.1:" + std::to_string(silent.port()));

    const auto start = std::chrono::steady_clock::now();
    game.manager.openLogin(kAppId, kAppKey, game.parent);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The bound lies far above the 0.3 seconds, so a slow machine still passes while a login that
    // waits on and on does not.
    EXPECT_LT(waited, 10.0);
    EXPECT_EQ(game.pageCount(), 1u);
    EXPECT_TRUE(game.logins.empty());
    bool timedOut = false;
    // A refused connection would open the page as well. Only the code in the log shows that the
    // time-out was the cause.
    for (const auto& line : logLines()) timedOut = timedOut || line.find("-1001") != std::string::npos;
    EXPECT_TRUE(timedOut);
}

}  // namespace
