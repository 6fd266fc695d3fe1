/*
 * Runs three authorisations through the payment SDK, each with a callback that stores the result
 * in a shared optional and writes it to the timeline. A flow first sets up the surroundings, that
 * is the apps on the phone and, where needed, the gateway's command or the wallet's reply, because
 * these must be in place when the SDK call is made. It then calls the SDK, waits until the
 * optional is filled and checks the pairs in it. In web() a Player plays the person who agrees on
 * the page.
 */
#include "AuthorisationFlows.h"

#include <memory>
#include <optional>
#include <string>

#include "DemoGame.h"
#include "FlowRun.h"
#include "Player.h"
#include "RecordingGateway.h"
#include "Timeline.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/sandbox/WalletApp.h>

namespace tirel::demo {

namespace {

using platform::Value;

// The merchant's identity at the payment service, and where its authorisation page ends.
constexpr const char* kMerchantAppId = "2021000000000001";
constexpr const char* kPartnerId = "2088000000000002";
// web() sends the page to this same address with the result pairs appended, so the value given to
// the SDK and the one navigated to cannot differ.
constexpr const char* kRedirectUri = "https://merchant.tirelgames.example/auth/back";

ZobAuthInfo merchantInfo() { return ZobAuthInfo(kMerchantAppId, kPartnerId, kRedirectUri); }

// The pairs of a result dictionary as "key=value, ...". A "result" carries what the wallet
// handed back (the authorisation text with the business context, which holds the payment
// SDK's application key), so only its size is shown.
std::string pairsOf(const Value& result) {
    // A result that is no dictionary and an empty dictionary both end as "(nothing)". With app_id
    // "2021" and a result of 812 characters the text is "app_id=2021, result=<812 characters>".
    std::string text;
    if (const auto* dict = result.dict())
        for (const auto& [key, value] : *dict) {
            const auto shown = value.textValue();
            text += (text.empty() ? "" : ", ") + key + "=" +
                    (!shown ? "(not a text)" : key == "result" ? "<" + std::to_string(shown->size()) + " characters>" : *shown);
        }
    return text.empty() ? "(nothing)" : text;
}

// A callback that keeps what it receives and says so in the timeline.
ZobrelSDK::CompletionBlock keeping(DemoGame& game, std::shared_ptr<std::optional<Value>> received) {
    // The shared pointer is captured by value, so a callback that comes after its flow gave up
    // still has a place to write to. The game is captured by reference and must outlive the
    // callback.
    return [&game, received](const Value& result) {
        *received = result;
        game.observe();  // what led here (the cashier leaving, the reply) comes first
        game.timeline().record(EventKind::Received, "the authorisation callback receives " + pairsOf(result),
                               {{"event", Value("callback")}});
    };
}

}  // namespace

void AuthorisationFlows::portal(FlowRun& run) {
    auto& game = run.game();
    // installApps() sets the four wallet entries together; those not named here take their default
    // values, whatever an earlier flow had chosen.
    game.installApps({.wallet = true, .authEntry = true});
    auto received = std::make_shared<std::optional<Value>>();
    run.call(std::string("ZobrelSDK authWithInfo({appID ") + kMerchantAppId + ", pid " + kPartnerId +
             ", redirectUri " + kRedirectUri + "}, callback)");
    ZobrelSDK::defaultService().authWithInfo(merchantInfo(), keeping(game, received));
    game.observe();

    // The outer pointer is set from the start, the optional only once the callback has run.
    // Leaving on a timeout keeps the double dereference below from reading an empty optional.
    if (!run.waitFor([&] { return received->has_value(); }, "the authorisation callback")) return;
    const Value& result = **received;
    run.expect(result["result_code"].textValue() == std::optional<std::string>("SUCCESS"),
               "the wallet's reply pairs with result_code=SUCCESS");
    run.expect(result["app_id"].textValue() == std::optional<std::string>(kMerchantAppId),
               "the reply to name the merchant's application identifier");
    run.expect(!game.wallet().portalRequests().empty(), "the wallet app to have received the authorisation request");
}

void AuthorisationFlows::web(FlowRun& run) {
    auto& game = run.game();
    game.installApps({.wallet = true});
    // The service's authorisation page, served by the sandbox gateway as one of its pages.
    game.gateway().setFault(sandbox::PaymentGateway::Fault::None);
    // Has to be set before the SDK call that leads to the gateway. The page is asked for under the
    // name "AUTH-2021000000000001", the prefix plus the merchant's application identifier.
    game.gateway().setCommand(
        sandbox::PaymentGateway::wappayCommand(game.gateway().cashierUrlFor("AUTH-" + std::string(kMerchantAppId)),
                                               std::nullopt));
    run.note("the gateway is set to answer js://wappay('<the service's web page>'): authorise in the web cashier");
    auto received = std::make_shared<std::optional<Value>>();
    run.call(std::string("ZobrelSDK authWithInfo({appID ") + kMerchantAppId + ", pid " + kPartnerId +
             ", redirectUri " + kRedirectUri + "}, callback)");
    ZobrelSDK::defaultService().authWithInfo(merchantInfo(), keeping(game, received));
    game.observe();

    Player player(run);
    const auto page = player.waitForCashierPage();
    if (!page) return;
    game.runFor(0.4);  // the slide-in takes 0.3 s
    game.snapshot("web-authorisation");
    // The redirect address with its query is what carries the result: auth_code=AC20240001 here
    // must come back as that pair in the callback. The last argument is the same address with the
    // code left out.
    player.navigate(*page, std::string(kRedirectUri) + "?auth_code=AC20240001&result_code=SUCCESS",
                    std::string(kRedirectUri) + "?auth_code=...&result_code=SUCCESS (the player agrees)");
    if (!run.waitFor([&] { return received->has_value(); }, "the authorisation callback")) return;
    const Value& result = **received;
    run.expect(result["result_code"].textValue() == std::optional<std::string>("SUCCESS") &&
                   result["auth_code"].textValue() == std::optional<std::string>("AC20240001"),
               "exactly the pairs of the redirect address, undecoded");
}

void AuthorisationFlows::version2(FlowRun& run) {
    auto& game = run.game();
    game.installApps({.wallet = true, .authV2 = true});
    // Only the memo is changed; the resultStatus checked at the end is not set here.
    sandbox::WalletApp::Reply reply;
    reply.memo = "授权成功";
    game.wallet().setReply(reply);
    const size_t handOffs = game.wallet().handOffs().size();
    const std::string text = std::string("app_id=\"") + kMerchantAppId + "\"&pid=\"" + kPartnerId +
                             "\"&apiname=\"com.zobrel.account.auth\"&scope=\"kuaijie\"&target_id=\"T20240001\"";
    auto received = std::make_shared<std::optional<Value>>();
    run.call("ZobrelSDK auth_V2WithInfo(<authorisation text, " + std::to_string(text.size()) + " characters>, \"" +
             game.bundleIdentifier() + "\", callback)");
    // The bundle identifier is also the URL scheme that DemoGame registers as its own. An address
    // opened with it reaches handleOpenedUrl(), which passes it to processAuth_V2Result().
    ZobrelSDK::defaultService().auth_V2WithInfo(text, game.bundleIdentifier(), keeping(game, received));
    game.observe();

    // A missed hand-off does not end the flow, unlike the timeouts in portal() and web(), so that
    // the reset of the wallet's reply at the end is still reached.
    if (run.waitFor([&] { return game.wallet().handOffs().size() > handOffs; }, "the hand-off to the wallet app")) {
        const auto& handOff = game.wallet().handOffs().back();
        run.expect(handOff.appScheme == sandbox::WalletApp::kWalletScheme && handOff.problems.empty(),
                   "a hand-off the wallet app can read in full");
    }
    if (run.waitFor([&] { return received->has_value(); }, "the authorisation callback")) {
        const Value& result = **received;
        run.expect(result["resultStatus"].textValue() == std::optional<std::string>("9000") &&
                       result["memo"].textValue() == std::optional<std::string>("授权成功"),
                   "the wallet's reply decoded: resultStatus 9000, memo 授权成功");
    }
    // Puts the default reply back, as the wallet belongs to the game and later flows would
    // otherwise get this memo.
    game.wallet().setReply({});
}

}  // namespace tirel::demo
