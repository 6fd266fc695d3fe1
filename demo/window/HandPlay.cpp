/*
 * Takes one flow through a person's play: it records how much the game and the sandbox have
 * already seen, opens the flow's first page, and waits for the screen to go empty before judging
 * what was added since. start() fills play_, poll() is called repeatedly and either leaves it in
 * place or empties it and passes the copy to judge(), and abandon() does the same without waiting
 * for the screen. A flow that needs a login passes through openLogin() first, and poll() opens its
 * own page afterwards. The baselines are counts into growing lists, so judging relies on those
 * lists not being cleared during play.
 */
#include "window/HandPlay.h"

#include <algorithm>

#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "DemoGame.h"
#include "Flow.h"
#include "RecordingGateway.h"
#include "RecordingOperator.h"
#include "SdkScreen.h"
#include "Timeline.h"
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>

namespace tirel::demo {

namespace {

using sandbox::PaymentGateway;

constexpr const char* kAmount = "6";
constexpr const char* kCallback = "demo-callback";
// The cashier page a person pays in; its trade number only names the page's result.
constexpr const char* kHandTrade = "TS-by-hand";

// Decides both which flows a person may play and, through playable(), which ones may reach the
// openPay() call at the end of openFirstPage().
bool isPayment(const std::string& flow) {
    return flow == "pay-wallet" || flow == "pay-fendix" || flow == "pay-web" || flow == "download" ||
           flow == "gateway-error";
}

platform::Application& application() { return platform::Platform::current()->application(); }

}  // namespace

HandPlay::HandPlay(DemoGame& game) : game_(game) {
    game_.operatorServer().addUser(kGuestUser, kGuestPassword, DemoGame::kOpenId);
}

bool HandPlay::playable(const std::string& flow) { return flow == "login" || flow == "center" || isPayment(flow); }

// Built from play_ each time, so the text changes once the login is done: pay-web first gives "log
// in as guest / guest first; then pay-web goes on", later the cashier instructions.
std::string HandPlay::hint() const {
    if (!play_) return {};
    const std::string& flow = play_->flow->name;
    if (flow == "login" || play_->waitingForLogin) {
        const std::string login = std::string("log in as ") + kGuestUser + " / " + kGuestPassword;
        return flow == "login" ? login : login + " first; then " + flow + " goes on";
    }
    if (flow == "center") return "close the user centre";
    if (flow == "pay-web") return "tap Pay with Zobrel, then Pay in the cashier (or close it)";
    if (flow == "download") return "tap Pay with Zobrel, answer the alert, then Back to the game";
    // Left for pay-wallet, pay-fendix and gateway-error.
    return "tap Pay with Zobrel, then Back to the game";
}

// A refusal happens before anything is touched, so the flow already in play keeps its baselines
// and the sandbox its setup.
bool HandPlay::start(const Flow& flow) {
    if (play_ || !playable(flow.name)) return false;
    Play play;
    play.flow = &flow;
    play.start = game_.timeline().elapsed();
    // Sizes, not copies: judge() looks only at entries from these positions on, so an earlier
    // flow's notification or hand-off cannot make this one pass.
    play.notifications = game_.notifications().size();
    play.handOffs = game_.wallet().handOffs().size();
    play.openedUrls = application().openedURLs().size();
    play.gatewayRequests = game_.gateway().requestCount();
    play.events = game_.timeline().events().size();
    game_.timeline().setFlow(flow.name);
    play.waitingForLogin = flow.needsLogin && !game_.hasLoggedIn();
    // Must come before the note below, because hint() reads play_ and returns an empty text
    // without it.
    play_ = play;
    game_.timeline().record(EventKind::Note, "a person plays " + flow.name + ": " + hint(),
                            {{"event", platform::Value("hand-play")}});
    if (play.waitingForLogin) {
        // Pages that need the player's session are opened for a logged-in player only.
        TirelSDKMgr::getInstance().openLogin(DemoGame::kAppId, DemoGame::kAppKey, game_.rootController());
        return true;
    }
    openFirstPage(flow);
    return true;
}

// Expects a playable flow: a name that matches no branch would still fall through to openPay().
void HandPlay::openFirstPage(const Flow& flow) {
    auto& manager = TirelSDKMgr::getInstance();
    auto& gateway = game_.gateway();
    if (flow.name == "login") {
        manager.openLogin(DemoGame::kAppId, DemoGame::kAppKey, game_.rootController());
        return;
    }
    if (flow.name == "center") {
        manager.openCenter(game_.rootController());
        return;
    }
    // Cleared before the branches, so that only gateway-error, which sets its fault further down,
    // meets a failing gateway.
    gateway.setFault(PaymentGateway::Fault::None);
    if (flow.name == "pay-wallet") {
        game_.installApps({.wallet = true});
        game_.wallet().setReply({});
    } else if (flow.name == "pay-fendix") {
        game_.installApps({.fendix = true});
        game_.wallet().setReply({});
        gateway.setCommand(PaymentGateway::fendixCommand());
    } else if (flow.name == "pay-web") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::wappayCommand(gateway.cashierUrlFor(kHandTrade), std::nullopt));
    } else if (flow.name == "download") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::confirmCommand("需要钱包", "请先安装钱包再付款", "下载", "取消",
                                                          Settings::shared().walletStorePage));
    } else if (flow.name == "gateway-error") {
        game_.installApps({});
        gateway.setCommand(PaymentGateway::walletCommand());
        gateway.setFault(PaymentGateway::Fault::ServerError);
    }
    manager.openPay(DemoGame::kServerId, DemoGame::kRoleName, kAmount, kCallback, game_.rootController());
}

// Covers the three places where something can be up: the SDK's pages, the alerts and the web
// cashier. The cashier is looked up separately, and counts only while its loaded view is in a
// window; the controller merely existing is not enough.
bool HandPlay::somethingOnScreen() const {
    if (!SdkScreen::pages(*game_.rootController()).empty() || !application().alerts().empty()) return true;
    const auto& cashier = ZobrelSDK::defaultService().cashierController();
    return cashier && cashier->isViewLoaded() && cashier->view()->window();
}

std::optional<FlowOutcome> HandPlay::poll() {
    if (!play_) return std::nullopt;
    if (somethingOnScreen()) {
        play_->sawScreen = true;
        return std::nullopt;
    }
    // Reached with an empty screen, so the login page has gone or never appeared. The flow
    // continues only if the login succeeded; otherwise the code below ends it.
    if (play_->waitingForLogin && game_.hasLoggedIn()) {
        play_->waitingForLogin = false;
        // The login page has set this flag; left true, an empty screen at the next poll would be
        // taken for the end of the flow whose page is only now being opened.
        play_->sawScreen = false;
        game_.timeline().record(EventKind::Note, "logged in: " + play_->flow->name + " goes on: " + hint());
        openFirstPage(*play_->flow);
        return std::nullopt;
    }
    // The SDK puts its pages up at once, so an empty screen after something was up is the end;
    // a login the saved account made by itself puts nothing up at all.
    const auto& received = game_.notifications();
    const bool loggedInMeanwhile =
        std::any_of(received.begin() + static_cast<std::ptrdiff_t>(play_->notifications), received.end(),
                    [](const DemoGame::Received& seen) { return seen.name == tirelLoginNotification; });
    // An empty screen alone is not an end: until something has been up, the flow stays in play,
    // except for a login whose notification has arrived since the start.
    if (!play_->sawScreen && !(play_->flow->name == "login" && loggedInMeanwhile)) return std::nullopt;
    // play_ is emptied before judging, so busy() is false and another flow can start once the
    // outcome is returned.
    const Play play = *std::exchange(play_, std::nullopt);
    std::vector<std::string> problems;
    if (play.waitingForLogin) problems.push_back("the player to log in before " + play.flow->name + " (the login page closed)");
    return judge(play, std::move(problems));
}

std::optional<FlowOutcome> HandPlay::abandon() {
    if (!play_) return std::nullopt;
    const Play play = *std::exchange(play_, std::nullopt);
    // The problem handed in makes judge() skip the flow's own checks, so the outcome names only
    // the interruption.
    return judge(play, {"the flow to be played to its end (the window was closed during it)"});
}

// Problems are worded as what was expected, since "expected " is put before them in the timeline.
// Ones passed in are recorded first and rule out the flow's checks, which would only add failures
// that follow from them.
FlowOutcome HandPlay::judge(const Play& play, std::vector<std::string> problems) const {
    const std::string& flow = play.flow->name;
    auto& timeline = game_.timeline();
    const auto check = [&](const std::string& what) {
        timeline.record(EventKind::Check, "expected " + what, {{"event", platform::Value("problem")}});
    };
    for (const auto& problem : problems) check(problem);
    // Collects every unmet expectation instead of stopping at the first.
    const auto expect = [&](bool holds, const std::string& what) {
        if (holds) return;
        problems.push_back(what);
        check(what);
    };
    // What arrived meanwhile: the last notification of a name, unescaped.
    const auto& received = game_.notifications();
    // Walks backwards with i one past the entry, so the unsigned index cannot wrap at zero: with 3
    // notifications at the start and 5 now, it looks at entries 4 and 3. Nothing means none
    // arrived, while an empty string means one came without text. Text that does not decode is
    // returned as received.
    const auto last = [&](const char* name) -> std::optional<std::string> {
        for (size_t i = received.size(); i > play.notifications; --i)
            if (received[i - 1].name == name)
                return platform::Percent::decodeUtf8(received[i - 1].object).value_or(received[i - 1].object);
        return std::nullopt;
    };
    const auto events = timeline.events();
    const auto happened = [&](const char* event) {
        return std::any_of(events.begin() + static_cast<std::ptrdiff_t>(std::min(play.events, events.size())),
                           events.end(), [event](const TimelineEvent& seen) {
                               const auto found = seen.fields.find("event");
                               return found != seen.fields.end() && found->second == platform::Value(event);
                           });
    };
    // One good hand-off is enough: right scheme, no problems, screenshot decoded. Faulty ones
    // beside it do not fail the flow.
    const auto handOff = [&](const char* app) {
        const auto& handOffs = game_.wallet().handOffs();
        for (size_t i = play.handOffs; i < handOffs.size(); ++i) {
            const auto& seen = handOffs[i];
            if (seen.appScheme == app && seen.problems.empty() && seen.screenshotDecoded) return true;
        }
        return false;
    };
    // rfind() from position 0 is a prefix test, so a URL that merely contains the game's scheme
    // further on does not count.
    const auto reopened = [&] {
        const auto& opened = application().openedURLs();
        const std::string own = game_.bundleIdentifier() + "://";
        for (size_t i = play.openedUrls; i < opened.size(); ++i)
            if (opened[i].rfind(own, 0) == 0) return true;
        return false;
    };

    if (problems.empty()) {
        if (flow == "login") {
            expect(last(tirelLoginNotification).has_value(), "the notification TirelLogin");
            expect(TirelLoginInfo::getInstance().openId().has_value(), "the login record to hold the open id");
            expect(platform::Platform::current()->userDefaults().stringForKey("open_id").has_value(),
                   "the open id saved in the user defaults");
            // A missing key and an empty one fail alike.
            expect(platform::Platform::current()->keychain().stringForKey("login_key").value_or("") != "",
                   "the login key saved in the keychain");
        } else if (flow == "center") {
            expect(last(tirelCenterNotification) == std::optional<std::string>("closed"),
                   "the notification TirelCenter with \"closed\"");
        } else {
            const auto pay = last(tirelPaytNotification);
            // Asked of every payment, gateway-error included: a failed payment must also report
            // back to the game.
            expect(pay.has_value(), "the notification TirelPay with the page's message (the player tapped Back to the "
                                    "game in the result view)");
            if (flow == "pay-wallet" || flow == "pay-fendix") {
                const char* app = flow == "pay-wallet" ? sandbox::WalletApp::kWalletScheme
                                                        : sandbox::WalletApp::kFendixScheme;
                expect(handOff(app), std::string("a hand-off the ") + app + " app reads in full, with the screenshot item");
                expect(reopened(), "the reply URL that reopens the game");
            }
            if (flow == "pay-fendix")
                expect(game_.gateway().requestCount() > play.gatewayRequests, "the gateway asked which way to go");
            if (flow == "pay-web") expect(happened("cashier-in"), "the web cashier on the screen");
            if (flow == "download") expect(happened("alert"), "the alert offering the download");
            // The test of pay comes first because the notification may be missing, which is then
            // reported as a second problem.
            if (flow == "gateway-error")
                expect(pay && pay->find("-1011") != std::string::npos, "a message naming the error code -1011 (status 500)");
        }
    }
    // Undoes what gateway-error set, so that the fault does not reach whatever plays next, by hand
    // or scripted.
    game_.gateway().setFault(PaymentGateway::Fault::None);
    // The time runs from start(), so it includes any login that came first.
    FlowOutcome outcome{flow, play.flow->title + " (played by hand)", play.flow->expectation, std::move(problems),
                        timeline.elapsed() - play.start};
    // Reset last, after the checks above have been recorded under this flow.
    timeline.setFlow("");
    return outcome;
}

}  // namespace tirel::demo
