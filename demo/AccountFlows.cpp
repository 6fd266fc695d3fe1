/*
 * Plays four account scenarios against the sandbox operator: announce the SDK call in the run,
 * make it, let the game sample the screen, wait for what should arrive, then check notifications,
 * stored values and the operator's request lists. Where a page is involved, a Player acts on it.
 * The scenarios share the game's user defaults, its keychain and the SDK's login record, so their
 * order matters: autoLogin() and eventLog() build on the account that login() saved, and center()
 * expects the stored time of the last login call to be gone afterwards.
 */
#include "AccountFlows.h"

#include <chrono>
#include <memory>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "DemoGame.h"
#include "FlowRun.h"
#include "Player.h"
#include "RecordingOperator.h"
#include "SdkScreen.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/sandbox/OperatorPages.h>

namespace tirel::demo {

namespace {

using platform::Value;

// Asks for the current platform at each use, so it needs an installed one: DemoGame installs its
// platform when constructed and takes it away when destroyed.
platform::UserDefaults& defaults() { return platform::Platform::current()->userDefaults(); }

// Seconds since the epoch with their fraction, the scale on which autoLogin() writes and compares
// "last_open_time".
double wallClockNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

size_t countOf(const DemoGame& game, const char* notification) {
    size_t count = 0;
    for (const auto& received : game.notifications())
        if (received.name == notification) ++count;
    return count;
}

// Whether the last notification named `name` carried `object`.
bool lastNotificationIs(const DemoGame& game, const char* name, const std::string& object) {
    // Searches from the newest entry and lets the first one with this name decide, so an older
    // notification that carried the right object cannot satisfy the check.
    for (auto it = game.notifications().rbegin(); it != game.notifications().rend(); ++it)
        if (it->name == name) return it->object == object;
    return false;
}

// Path and status must both match: a request to the same path that was answered with another
// status is not counted.
size_t requestsTo(RecordingOperator& server, const std::string& path, int status) {
    size_t count = 0;
    for (const auto& request : server.requests())
        if (request.path == path && request.status == status) ++count;
    return count;
}

}  // namespace

void AccountFlows::login(FlowRun& run) {
    auto& game = run.game();
    // Counted before the call, because the list may hold logins of earlier flows. With 2 in it,
    // the wait below ends at the third.
    const size_t logins = countOf(game, tirelLoginNotification);
    run.call(std::string("openLogin(\"") + DemoGame::kAppId +
             "\", <application key>, root controller): no inviter code given, so the bundle's Tirel_SDK_IVC goes "
             "with the list");
    TirelSDKMgr::getInstance().openLogin(DemoGame::kAppId, DemoGame::kAppKey, game.rootController());
    game.observe();

    Player player(run);
    const auto page = player.waitForPage("login.html");
    // Without a page there is nothing to dereference, and without a verified list no login is
    // tried: the flow ends here and the checks below are not reached.
    if (!page || !player.verifyList(*page)) return;
    // The operator's login page offers to keep the player logged in; the player ticks it, and the
    // page stores the choice with its set command.
    player.keepLoggedIn(*page);
    player.logIn(*page, DemoGame::kUserName, DemoGame::kPassword);

    run.waitFor([&] { return countOf(game, tirelLoginNotification) > logins; }, "the notification TirelLogin");
    // Compared as optionals, so a record without an open id fails the check like a wrong one does.
    run.expect(TirelLoginInfo::getInstance().openId() == std::optional<std::string>(DemoGame::kOpenId),
               std::string("the login record to hold the open id ") + DemoGame::kOpenId);
    run.expect(defaults().stringForKey("open_id") == std::optional<std::string>(DemoGame::kOpenId),
               "the open id saved in the user defaults");
    run.expect(platform::Platform::current()->keychain().stringForKey("login_key").value_or("") != "",
               "the login key saved in the keychain");
    run.expect(defaults().stringForKey("auto_login") == std::optional<std::string>("1"),
               "\"auto_login\" saved as 1 by the page's set command");
    run.expect(SdkScreen::pages(*game.rootController()).empty(), "the login page to have closed");
    run.expect(game.operatorServer().refusedRequests().empty(), "every signed list accepted by the operator");
}

void AccountFlows::autoLogin(FlowRun& run) {
    auto& game = run.game();
    const size_t logins = countOf(game, tirelLoginNotification);
    // The baseline for the check of exactly one more request. Together with the 200 it catches
    // both a login that sent nothing and one that asked twice.
    const size_t requests = requestsTo(game.operatorServer(), "/sdk/login/json", 200);
    // A second login call within ten minutes of the first shows the login page again; the demo
    // does not want to wait, so it makes the last login call look 11 minutes old.
    const double moved = wallClockNow() - 11 * 60;
    // Overwrites what the earlier login call stored; this has to happen before openLogin(), which
    // would otherwise find a time less than ten minutes old.
    defaults().setObject("last_open_time", Value(moved));
    defaults().synchronize();
    run.note("the demo moves the stored \"last_open_time\" back by 11 minutes (more than the ten minutes the "
             "SDK waits before it logs a saved account in by itself)");

    run.call(std::string("openLogin(\"") + DemoGame::kAppId +
             "\", <application key>, root controller): the saved account has \"auto_login\" = 1");
    TirelSDKMgr::getInstance().openLogin(DemoGame::kAppId, DemoGame::kAppKey, game.rootController());
    game.observe();

    run.waitFor([&] { return countOf(game, tirelLoginNotification) > logins; }, "the notification TirelLogin");
    run.expect(requestsTo(game.operatorServer(), "/sdk/login/json", 200) == requests + 1,
               "one automatic-login request answered 200");
    run.expect(SdkScreen::pages(*game.rootController()).empty(), "no login page");
    run.expect(TirelLoginInfo::getInstance().openId() == std::optional<std::string>(DemoGame::kOpenId),
               std::string("the login record to hold the open id ") + DemoGame::kOpenId);
    run.expect(defaults().stringForKey("auto_login") == std::optional<std::string>("1"),
               "\"auto_login\" still 1 after the operator's reply");
    // Shows that the call replaced the moved time. If the clock reads 100000, the moved value is
    // 99340 and the limit 99400: a value left alone fails, a newly saved one of about 100000
    // passes.
    run.expect(defaults().doubleForKey("last_open_time") > moved + 60, "the login call's own time saved");
    // The next automatic login sends what the reply left in the keychain.
    run.expect(platform::Platform::current()->keychain().stringForKey("login_key") ==
                   std::optional<std::string>(DemoGame::kLoginKey),
               "the login key of the operator's reply saved whole");
}

void AccountFlows::center(FlowRun& run) {
    auto& game = run.game();
    run.call("openCenter(root controller)");
    TirelSDKMgr::getInstance().openCenter(game.rootController());
    game.observe();

    Player player(run);
    const auto page = player.waitForPage("center.html");
    if (!page || !player.verifyList(*page)) return;
    // The checks that follow have no wait of their own, so the notification must have arrived and
    // the page must be gone by the time closeCenter() returns.
    player.closeCenter(*page);
    run.expect(lastNotificationIs(game, tirelCenterNotification, sandbox::OperatorPages::kCenterMessage),
               "the notification TirelCenter with \"closed\"");
    run.expect(SdkScreen::pages(*game.rootController()).empty(), "the user centre to have closed");
    run.expect(!defaults().objectForKey("last_open_time").has_value(),
               "\"last_open_time\" removed, so that the next login call may log in automatically at once");
}

void AccountFlows::eventLog(FlowRun& run) {
    auto& game = run.game();
    // Reports of earlier flows may be in the list already, so the wait is for growth and not for a
    // list that holds something.
    const size_t before = game.operatorServer().events().size();
    run.call(std::string("log(\"") + DemoGame::kServerId + "\", \"level_up\", 12, \"reached-level-12\")");
    TirelSDKMgr::getInstance().log(DemoGame::kServerId, "level_up", 12, "reached-level-12");
    game.observe();

    // On a timeout the flow stops here: the list may still be empty, and back() must not be called
    // on an empty list.
    if (!run.waitFor([&] { return game.operatorServer().events().size() > before; },
                     "the event report at the operator"))
        return;
    // A copy, so that the checks below, and the lambda that refers to it, do not depend on the
    // server's list staying unchanged.
    const auto event = game.operatorServer().events().back();
    // A key that the report lacks gives "(missing)", which equals none of the expected values, so
    // the check fails without a special case.
    auto entry = [&event](const char* key) {
        const auto found = event.entries.find(key);
        return found == event.entries.end() ? std::string("(missing)") : found->second;
    };
    run.expect(event.method == "POST" && event.body == "type=focus-c", "a POST with the body type=focus-c");
    run.expect(entry("log_key") == "level_up" && entry("log_data") == "12" && entry("log_remark") == "reached-level-12" &&
                   entry("log_server") == DemoGame::kServerId,
               "the report to carry log_key, log_data, log_remark and log_server as given");
    run.expect(entry("open_id") == DemoGame::kOpenId, "the report to carry the saved open id");
}

}  // namespace tirel::demo
