#include <tirel/sdk/pay/ZobrelSDK.h>

#include <utility>
#include <vector>

#include "sdk/cashier_ui/UIViewQZEX.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/QZNetwork.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include "sdk/pay/ReplyDecoder.h"
#include "sdk/pay/ZobrelSDKImpl.h"
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>

namespace tirel {

using platform::Platform;
using platform::Value;

namespace {

bool contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool isTablet(Platform& platform) {
    const auto idiom = platform.device().userInterfaceIdiom();
    return idiom && *idiom == platform::Device::kIdiomPad;
}

bool canOpen(Platform& platform, const std::string& url) { return platform.application().canOpenURL(url); }

void debug(Platform& platform, const std::string& line) { platform.log().debug("payment: " + line); }

// A download alert's action: its command dictionary, or nothing for a text that the processor
// could not read as a command.
Value actionOrNothing(const GatewayRoute::Action& action) {
    const auto* command = std::get_if<GatewayCommand>(&action);
    return command ? command->toValue() : Value();
}

// Hands the download alert's answer to the facade that owns it.
class AlertAnswer : public platform::AlertViewDelegate {
public:
    explicit AlertAnswer(ZobrelSDK& facade) : facade_(facade) {}
    void clickedButtonAtIndex(platform::AlertView& alertView, long index) override {
        facade_.clickedButtonAtIndex(alertView, index);
    }

private:
    ZobrelSDK& facade_;
};

}  // namespace

ZobrelSDK::ZobrelSDK(platform::PlatformBinding platform)
    : ZobrelSDK(platform, platform.followsInstalled()
                              ? std::make_unique<Impl>(platform, QZNetwork::defaultClient())
                              : std::make_unique<Impl>(platform)) {}

ZobrelSDK::ZobrelSDK(platform::PlatformBinding platform, std::unique_ptr<Impl> collaborators)
    : platform_(platform),
      impl_(std::move(collaborators)),
      bizContext_(platform),
      alertAnswer_(std::make_shared<AlertAnswer>(*this)) {
    ticket_.close();  // nothing pending yet
    UIDeviceQZEX::watchNetwork(platform_.get());
}

ZobrelSDK::~ZobrelSDK() = default;

ZobrelSDK& ZobrelSDK::defaultService() {
    static ZobrelSDK* const instance = new ZobrelSDK();  // never destroyed: it lives as long as the process
    return *instance;
}

OrderTicket ZobrelSDK::beginFlow(CompletionBlock callback) {
    // The flow it replaces ends here: whatever of it is still under way comes to nothing, and
    // its order is no longer pending (it could never be answered as a repeat).
    ticket_.close();
    ticket_ = OrderTicket();
    completionBlock_ = std::move(callback);
    executingOrderStr_.reset();
    schemeStr_.reset();
    return ticket_;
}

ZobrelSDK::CompletionBlock ZobrelSDK::delivery(const OrderTicket& ticket) {
    return [this, alive = lifetime_.guard(), ticket](const Value& result) {
        if (alive.alive() && ticket.isOpen()) callbackWithResult(result);
    };
}

ZobrelSDK::RouteFollower ZobrelSDK::answerFor(const OrderTicket& ticket, RouteFollower follow) {
    // Not the binding itself: one given a platform keeps it alive, and the platform keeps this
    // callback (its HTTP client holds it) until the answer.
    return [this, alive = lifetime_.guard(), ticket, platform = std::weak_ptr(platform_.share()),
            follow = std::move(follow)](const GatewayRoute& answer) {
        if (alive.alive() && ticket.isOpen() && platform_.stillOn(platform)) follow(answer);
    };
}

void ZobrelSDK::recordFlow(const char* flow) {
    platform::UserDefaults& defaults = platform_.get().userDefaults();
    defaults.setObject(kFlowKey, Value(flow));
    defaults.synchronize();
}

std::string ZobrelSDK::withBizContext(const std::string& text) const {
    if (contains(text, kBizContextWord)) return text;
    return text + "&" + kBizContextWord + "=\"" + bizContext_.description() + "\"";
}

void ZobrelSDK::payOrder(const std::optional<std::string>& order, const std::optional<std::string>& scheme,
                         CompletionBlock callback) {
    if (!order || order->empty()) {
        debug(platform_.get(), "payOrder without an order; refused at once");
        if (callback) callback(PaymentResult::orderMissing());
        return;
    }
    std::string full = withBizContext(*order);
    if (executingOrderStr_ == full) {
        debug(platform_.get(), "payOrder with the order that is pending; refused at once");
        if (callback) callback(PaymentResult::orderRepeated());
        return;
    }
    const OrderTicket ticket = beginFlow(std::move(callback));
    executingOrderStr_ = full;
    schemeStr_ = scheme;
    recordFlow(kFlowPay);

    // The probe of the wallet app comes last, and only when the other two tests pass.
    const bool direct = !isTablet(platform_.get()) && !contains(full, kExpressGatewayPair) &&
                        canOpen(platform_.get(), kWalletProbe);
    debug(platform_.get(), std::string("order accepted; ") + (direct ? "straight to the wallet app" : "asking the gateway"));
    if (direct) {
        handOverToWallet(full, ticket);
        return;
    }
    impl_->processor.processOrder(full,
                            answerFor(ticket, [this, full](const GatewayRoute& route) { followRouting(route, full); }));
}

void ZobrelSDK::handOverToWallet(std::optional<std::string> info, const OrderTicket& ticket) {
    // The order stays pending (a second tap is refused as a repeat) until the wallet app is
    // opened; then order and scheme are cleared and the callback waits for the reply URL.
    impl_->route.callWithInfo(std::move(info), schemeStr_, GatewayRoute::Wallet{}, delivery(ticket), ticket,
                        [this, alive = lifetime_.guard(), ticket] {
                            if (alive.alive() && ticket.isOpen()) cleanInfoWhenGoPortal();
                        });
}

void ZobrelSDK::followRouting(const GatewayRoute& answer, const std::optional<std::string>& info) {
    debug(platform_.get(), std::string("the gateway's answer: ") + answer.name());
    if (const auto* failure = answer.get<GatewayRoute::Failure>()) {
        callbackWithResult(PaymentResult::gatewayError(failure->error));
        return;
    }
    if (answer.get<GatewayRoute::DownloadOffer>()) {
        offerDownload(answer);
        return;
    }
    // The answer was let through for the pending order, whose ticket this is. Copies: the
    // route may deliver at once, which clears the pending state.
    impl_->route.callWithInfo(info, schemeStr_, answer, delivery(ticket_), ticket_);
}

void ZobrelSDK::offerDownload(const GatewayRoute& route) {
    const auto* offer = route.get<GatewayRoute::DownloadOffer>();
    if (!offer) return;
    // Both buttons always exist, so that OK keeps index 1 whatever the gateway sent.
    auto alert = platform::AlertView::create(offer->title, offer->message,
                                             std::weak_ptr<platform::AlertViewDelegate>(alertAnswer_), offer->cancel,
                                             {offer->ok});
    // Taken before the delivery: the callback may start a payment whose answer replaces `route`.
    Value okAction = actionOrNothing(offer->okAction);
    Value cancelAction = actionOrNothing(offer->cancelAction);
    callbackWithResult(PaymentResult::walletDownloadOffered());
    alertOkAction_ = std::move(okAction);
    alertCancelAction_ = std::move(cancelAction);
    alert->setPlatform(platform_.held());
    alert->show();
}

void ZobrelSDK::clickedButtonAtIndex(platform::AlertView& /*alertView*/, long index) {
    if (index != 1) return;
    if (alertOkAction_["command"].textValue() != "download") return;
    if (const auto url = alertOkAction_["url"].textValue()) platform_.get().application().openURL(*url);
}

void ZobrelSDK::processOrderWithPaymentResult(const std::string& url, CompletionBlock standbyCallback) {
    if (platform_.get().userDefaults().stringForKey(kFlowKey) != kFlowPay) return;
    processResultUrl(url, std::move(standbyCallback));
}

void ZobrelSDK::processResultUrl(const std::string& url, CompletionBlock callback) {
    if (!ReplyDecoder::isReplyUrl(url)) return;
    debug(platform_.get(), std::string("a reply URL, for the ") + (completionBlock_ ? "pending callback" : "standby callback"));
    // A pending callback (the app was not restarted since the order) takes precedence.
    if (!completionBlock_) completionBlock_ = std::move(callback);
    callbackWithResult(ReplyDecoder::resultOfReply(url));
}

Value ZobrelSDK::dictionaryFromRegular(const std::string& text, const std::string& pattern) const {
    return ReplyDecoder::dictionaryFromRegular(text, pattern);
}

void ZobrelSDK::authWithInfo(const ZobAuthInfo& info, CompletionBlock callback) {
    const OrderTicket ticket = beginFlow(std::move(callback));
    debug(platform_.get(), std::string("authorisation through the ") +
                               (canOpen(platform_.get(), ZobRoute::kPortalEntry) ? "wallet's portal" : "gateway"));
    if (canOpen(platform_.get(), ZobRoute::kPortalEntry)) {
        impl_->route.authWithInfo(info, GatewayRoute::Wallet{}, delivery(ticket), ticket);
        return;
    }
    impl_->processor.processAuthInfo(
        info, answerFor(ticket, [this, info](const GatewayRoute& answer) { followAuthAnswer(answer, info); }));
}

void ZobrelSDK::followAuthAnswer(const GatewayRoute& answer, const ZobAuthInfo& info) {
    if (const auto* failure = answer.get<GatewayRoute::Failure>()) {
        callbackWithResult(PaymentResult::authorisationFailure(failure->error));
        return;
    }
    if (answer.get<GatewayRoute::DownloadOffer>()) {
        // A download offer has no page address to show the web way at.
        callbackWithResult(PaymentResult::authorisationFailure(PaymentResult::systemBusyError()));
        return;
    }
    // An answer for the wallet or the Fendix app leaves the callback pending.
    if (answer.get<GatewayRoute::WebCashier>()) impl_->route.authWithInfo(info, answer, delivery(ticket_), ticket_);
}

void ZobrelSDK::processAuthResult(const std::string& url, CompletionBlock standbyCallback) {
    if (!completionBlock_) completionBlock_ = std::move(standbyCallback);
    Value pairs = Value(Value::Dict{});
    const auto parsed = platform::Url::parse(url);
    // The same pair rule as the web cashier's result query.
    if (parsed && parsed->query() && !parsed->query()->empty())
        pairs = ZobWapPayViewController::resultDicWithQuery(*parsed->query());
    callbackWithResult(pairs);
}

void ZobrelSDK::auth_V2WithInfo(const std::optional<std::string>& info, const std::optional<std::string>& scheme,
                                CompletionBlock callback) {
    const OrderTicket ticket = beginFlow(std::move(callback));
    schemeStr_ = scheme;
    std::optional<std::string> text = info;
    if (text) text = withBizContext(*text);
    recordFlow(kFlowAuth);
    debug(platform_.get(), std::string("authorisation v2; ") +
                               (canOpen(platform_.get(), std::string(kAuthV2Scheme) + "://") ? "straight to the wallet app"
                                                                                            : "asking the gateway"));
    if (canOpen(platform_.get(), std::string(kAuthV2Scheme) + "://")) {
        handOverToWallet(text, ticket);
        return;
    }
    impl_->processor.processOrder(text.value_or(""),
                            answerFor(ticket, [this, text](const GatewayRoute& route) { followRouting(route, text); }));
}

void ZobrelSDK::processAuth_V2Result(const std::string& url, CompletionBlock standbyCallback) {
    if (platform_.get().userDefaults().stringForKey(kFlowKey) != kFlowAuth) return;
    processResultUrl(url, std::move(standbyCallback));
}

int64_t ZobrelSDK::routeTypeWithConfig(const std::optional<std::string>& config) {
    if (config == ZobRoute::kWalletScheme) return ZobRoute::kRouteWallet;
    if (config == ZobRoute::kFendixScheme) return ZobRoute::kRouteFendix;
    return ZobRoute::kRouteWapCashier;
}

void ZobrelSDK::setUrl(const std::string& url) { QZNetwork::defaultClient().setUrl(url); }

void ZobrelSDK::callbackWithResult(const Value& result) {
    // Taken out first: the callback may start a new payment, which must stay pending.
    CompletionBlock block = std::move(completionBlock_);
    debug(platform_.get(), "result " + result["resultStatus"].textValue().value_or("without status") +
                               (block ? " delivered" : "; no callback waits for it"));
    cleanData();
    if (block) block(result);
}

void ZobrelSDK::cleanData() {
    // The pending flow ends: nothing of it that is still under way reaches anyone.
    ticket_.close();
    executingOrderStr_.reset();
    schemeStr_.reset();
    completionBlock_ = nullptr;
    alertOkAction_ = Value();
    alertCancelAction_ = Value();
}

void ZobrelSDK::cleanInfoWhenGoPortal() {
    executingOrderStr_.reset();
    schemeStr_.reset();
}

std::shared_ptr<platform::ViewController> ZobrelSDK::cashierController() const {
    return impl_->route.wapViewController();
}

std::shared_ptr<platform::WebView> ZobrelSDK::cashierWebView() const {
    const auto& cashier = impl_->route.wapViewController();
    return cashier && cashier->isViewLoaded() ? cashier->wapPayView() : nullptr;
}

bool ZobrelSDK::isLoadingShown() const { return UIViewQZEX::isLoadingShown(platform_.get()); }

bool ZobrelSDK::isLogined() const { return UIDeviceQZEX::tid(platform_.get()).has_value() || canOpen(platform_.get(), kWalletProbe); }

std::string ZobrelSDK::currentVersion() const { return UIDeviceQZEX::currentVersion(); }

}  // namespace tirel
