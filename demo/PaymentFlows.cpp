/*
 * Plays five payments from the game's call to the SDK through to the notification that ends them.
 * A flow first sets the stage (which apps are installed, what the gateway answers), then
 * startPayment() opens the page and gets the order handed over, and finishPayment() checks the
 * result and goes back to the game. What happens in between is what sets the flows apart. The
 * wallet, the gateway and the notifications belong to the game and outlast a flow, so checks
 * compare counts taken beforehand. A missing step ends the flow early, its problem already
 * recorded.
 */
#include "PaymentFlows.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include "DemoGame.h"
#include "FlowRun.h"
#include "Player.h"
#include "PlayerScripts.h"
#include "RecordingGateway.h"
#include "SdkScreen.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/sandbox/OperatorPages.h>
#include <tirel/sandbox/WalletApp.h>
#include <tirel/sdk/settings.h>

namespace tirel::demo {

namespace {

using sandbox::PaymentGateway;

constexpr const char* kAmount = "6";
constexpr const char* kCallback = "demo-callback";

// Opens the pay page and hands its order to the SDK through the page's zobrel command;
// `beforeHandOver` runs once the order is known, before the page hands it over. The page's web
// view, or nothing.
std::shared_ptr<platform::WebView> startPayment(
    FlowRun& run, Player& player, const std::function<void(const std::string& order)>& beforeHandOver = {}) {
    auto& game = run.game();
    run.call(std::string("openPay(\"") + DemoGame::kServerId + "\", \"" + DemoGame::kRoleName + "\", \"" + kAmount +
             "\", \"" + kCallback + "\", root controller)");
    // These are the same values as in the line just recorded, so a change to the arguments has to
    // be made in both places.
    TirelSDKMgr::getInstance().openPay(DemoGame::kServerId, DemoGame::kRoleName, kAmount, kCallback,
                                       game.rootController());
    game.observe();
    // The Player's steps record their own problems, so an empty result needs no further report
    // from here or from the caller.
    const auto page = player.waitForPage("pay.html");
    if (!page || !player.verifyList(*page)) return nullptr;
    if (!player.payWithService(*page, beforeHandOver)) return nullptr;
    return page;
}

// The result in the page, whose message `expected` describes and `acceptable` tests, then the
// page's own way back to the game: its pay command with that message.
void finishPayment(FlowRun& run, Player& player, platform::WebView& page, const std::string& expected,
                   const std::function<bool(const std::string& message)>& acceptable) {
    auto& game = run.game();
    const auto result = player.waitForResult(page);
    // waitForResult() has recorded the time-out; without a message there is nothing to send back
    // to the game.
    if (!result) return;
    game.snapshot("pay-result");
    run.expect(acceptable(result->message), "the page's result to be " + expected + ", not \"" + result->message + "\"");
    // Counted before the player goes back, so that a TirelPay left by an earlier payment can't
    // pass for this one.
    const size_t before = game.notifications().size();
    player.backToGame(page, result->message);
    // The game receives the command's value as the page wrote it into the address: escaped.
    const std::string value = sandbox::OperatorPages::encodeUriComponent(result->message);
    // The count is compared first: it proves the list isn't empty before back() is read.
    const bool notified = game.notifications().size() > before &&
                          game.notifications().back().name == tirelPaytNotification &&
                          game.notifications().back().object == value;
    run.expect(notified, "the notification TirelPay with the page's message, as the page escaped it");
    // Closing the page is part of the pay command's work, so this is checked only after the player
    // went back.
    run.expect(SdkScreen::pages(*game.rootController()).empty(), "the pay page to have closed");
}

// The plain case, in which the message must equal `memo` exactly. The lambda may hold `memo` by
// reference, as it is used only during this call.
void finishPayment(FlowRun& run, Player& player, platform::WebView& page, const std::string& memo) {
    finishPayment(run, player, page, "\"" + memo + "\"", [&memo](const std::string& message) { return message == memo; });
}

// The trade number of a sandbox order: the value of trade_no="...".
std::string tradeOf(const std::string& order) {
    // The key includes the opening quote, so the value starts right behind it: trade_no="T1" gives
    // T1. An order without the key gives "unknown", and a value with no closing quote runs to the
    // end of the order.
    const std::string key = "trade_no=\"";
    const size_t start = order.find(key);
    if (start == std::string::npos) return "unknown";
    const size_t end = order.find('"', start + key.size());
    return order.substr(start + key.size(), end == std::string::npos ? std::string::npos : end - start - key.size());
}

// Waits for the next hand-off the wallet (or Fendix) app reads and checks it.
bool expectHandOff(FlowRun& run, size_t before, const std::string& app) {
    // `before` is the number of hand-offs seen before the payment started, since the list grows
    // over the whole run. One wallet object stands for both apps, so the scheme tells which of
    // them was opened.
    auto& game = run.game();
    auto& wallet = game.wallet();
    if (!run.waitFor([&] { return wallet.handOffs().size() > before; }, "the hand-off to the " + app + " app"))
        return false;
    const auto& handOff = wallet.handOffs().back();
    run.expect(handOff.appScheme == app, "the hand-off to go to " + app + "://");
    run.expect(handOff.problems.empty(), "a hand-off the " + app + " app can read in full");
    run.expect(handOff.screenshotDecoded && handOff.pasteboardScheme == handOff.fromAppUrlScheme,
               "the screenshot item on the pasteboard, with a PNG and the game's scheme");
    run.expect(handOff.fromAppUrlScheme == std::optional<std::string>(game.bundleIdentifier()),
               "the game's bundle identifier as the scheme to reopen it with");
    // True means that a hand-off arrived, even if a check above failed: those problems are
    // recorded, and the payment can still be followed to its end.
    return true;
}

// The gateway is shared by the flows, so a fault set by one of them is taken off before the next
// command is put in place.
void resetGateway(DemoGame& game, const std::string& command) {
    game.gateway().setFault(PaymentGateway::Fault::None);
    game.gateway().setCommand(command);
}

}  // namespace

void PaymentFlows::payWallet(FlowRun& run) {
    auto& game = run.game();
    game.installApps({.wallet = true});
    game.wallet().setReply({});
    // Both counts have to be read before the payment starts; read later, they could already
    // include what the flow waits for.
    const size_t gatewayRequests = game.gateway().requestCount();
    const size_t handOffs = game.wallet().handOffs().size();

    Player player(run);
    auto page = startPayment(run, player);
    if (!page) return;
    if (!expectHandOff(run, handOffs, sandbox::WalletApp::kWalletScheme)) return;
    finishPayment(run, player, *page, "支付成功");
    // With the wallet installed the order goes straight to the app. An unchanged count is the
    // proof that the gateway was left out.
    run.expect(game.gateway().requestCount() == gatewayRequests, "no gateway request: the phone has the wallet app");
}

void PaymentFlows::payFendix(FlowRun& run) {
    auto& game = run.game();
    // The wallet app is left out on purpose: with it installed the payment would go there directly
    // and the gateway's command would have no part in it.
    game.installApps({.fendix = true});
    game.wallet().setReply({});
    resetGateway(game, PaymentGateway::fendixCommand());
    run.note("the gateway is set to answer js://qel_app: pay in the Fendix app");
    const size_t gatewayRequests = game.gateway().requestCount();
    const size_t handOffs = game.wallet().handOffs().size();

    Player player(run);
    auto page = startPayment(run, player);
    if (!page) return;
    if (!expectHandOff(run, handOffs, sandbox::WalletApp::kFendixScheme)) return;
    finishPayment(run, player, *page, "支付成功");
    // The counterpart of the wallet flow's check: here the count must have grown.
    run.expect(game.gateway().requestCount() > gatewayRequests, "the gateway asked which way to go");
}

void PaymentFlows::payWeb(FlowRun& run) {
    auto& game = run.game();
    // With neither app on the phone, the gateway's answer decides how the payment goes on.
    game.installApps({});
    // A starting value until the order exists; the callback below replaces it with the cashier
    // command.
    resetGateway(game, PaymentGateway::walletCommand());
    // Set where the order is made (with the engine, on the operator's thread).
    std::mutex tradeMutex;
    std::string trade;
    // Declared after the mutex and the trade, and so destroyed before them: its destructor takes
    // off the order listener, which refers to both.
    Player player(run);
    // The gateway's answer names its cashier page for the order's trade, so it is set once the
    // order is made.
    auto page = startPayment(run, player, [&](const std::string& order) {
        // Held while the command is set as well, so the trade and the cashier address made from it
        // belong together.
        std::lock_guard lock(tradeMutex);
        trade = tradeOf(order);
        game.gateway().setCommand(PaymentGateway::wappayCommand(game.gateway().cashierUrlFor(trade), std::nullopt));
    });
    if (!page) return;
    const auto cashier = player.waitForCashierPage();
    if (!cashier) return;
    std::string paying;
    {
        // Copied under the lock, so the rest of the flow can use the trade without holding it.
        std::lock_guard lock(tradeMutex);
        paying = trade;
    }
    run.note("the gateway was set to answer js://wappay('<its cashier page for trade " + paying +
             ">'): pay in the web cashier");
    game.runFor(0.4);  // the slide-in takes 0.3 s
    game.snapshot("web-cashier");
    player.payInCashier(*cashier, paying);
    // The message is the memo the cashier passes on when it quits, not the wallet app's text.
    finishPayment(run, player, *page, "paid");
}

void PaymentFlows::downloadOffer(FlowRun& run) {
    auto& game = run.game();
    game.installApps({});
    // The same address goes into the gateway's command and into the check below, so the flow holds
    // whatever the settings name.
    const std::string download = Settings::shared().walletStorePage;
    resetGateway(game, PaymentGateway::confirmCommand("需要钱包", "请先安装钱包再付款", "下载", "取消", download));
    run.note("the gateway is set to answer js://confirm(...): offer the wallet download");
    auto& application = platform::Platform::current()->application();
    // The list covers the whole run; only addresses added from this index on can come from the
    // alert.
    const size_t opened = application.openedURLs().size();

    Player player(run);
    auto page = startPayment(run, player);
    if (!page) return;
    // Nothing after this can be checked without the alert, and back() below needs the list not to
    // be empty.
    if (!run.waitFor([&] { return !application.alerts().empty(); }, "the download alert")) return;
    const auto alert = application.alerts().back();
    run.expect(alert->title() == std::optional<std::string>("需要钱包"), "the alert titled as the gateway asked");
    game.timeline().record(EventKind::Page, "the player taps \"下载\" in the alert");
    // Button 1 is "下载", the one that the line just recorded names.
    alert->tap(1);
    game.observe();
    // Looks through all the addresses opened since, not just the last, so another one opened after
    // it doesn't hide the download.
    bool downloadOpened = false;
    for (size_t i = opened; i < application.openedURLs().size(); ++i)
        downloadOpened = downloadOpened || application.openedURLs()[i] == download;
    run.expect(downloadOpened, "the download address opened by the system");
    finishPayment(run, player, *page, "需要下载钱包");
}

void PaymentFlows::gatewayFailure(FlowRun& run) {
    auto& game = run.game();
    game.installApps({});
    resetGateway(game, PaymentGateway::walletCommand());
    // Has to come after resetGateway(), which clears the fault.
    game.gateway().setFault(PaymentGateway::Fault::ServerError);
    run.note("the gateway is set to fail with status 500");

    Player player(run);
    auto page = startPayment(run, player);
    // A failure of the transport ends the payment with status 6002 and the error's description
    // as the message, which names the client's code for a bad status: the page shows a
    // sentence instead, and the game receives the description.
    if (page)
        finishPayment(run, player, *page, "a message naming the error code -1011 (status 500)",
                      [&run, &page](const std::string& message) {
                          // With the engine the sentence is read from the page itself; without it,
                          // the sandbox's own function gives the text that the page would show for
                          // this message.
                          const std::string shown = run.game().usesEngine()
                                                        ? PlayerScripts::run(
                                                              *page, "document.getElementById('result-message').textContent")
                                                        : sandbox::OperatorPages::shownResult(message);
                          // A second expectation inside the test: it concerns the text on the
                          // page, while the returned value concerns the message sent to the game.
                          run.expect(shown.find("Error Domain") == std::string::npos,
                                     "the page to show a sentence, not \"" + shown + "\"");
                          return message.find("-1011") != std::string::npos;
                      });
    // Reached even when the page never came, which is why the step above is wrapped in an if and
    // doesn't return early. Otherwise the fault would stay on the shared gateway.
    game.gateway().setFault(PaymentGateway::Fault::None);
}

}  // namespace tirel::demo
