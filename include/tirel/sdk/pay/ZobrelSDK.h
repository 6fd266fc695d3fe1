#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/sdk/pay/BizContext.h>
#include <tirel/sdk/pay/PayResult.h>
#include <tirel/sdk/pay/OrderTicket.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/uikit/AlertView.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel {

class GatewayRoute;
class ZobAuthInfo;

// The payment SDK's single entry point. Given the merchant's order string, the app's own URL
// scheme and a callback, it hands the order straight to the wallet app through its route, or
// first asks the payment gateway through its processor which way to go, and follows the
// answer: the wallet app, the Fendix app, the web cashier, or an alert that offers the wallet
// download. It holds the one pending payment (order, scheme, callback), refuses an empty order
// and a second submission of the pending one, and records under "zbr_type" in the user
// defaults which flow last went to the wallet ("pay" or "auth"), so that a reply URL that
// reopens the app, also after a restart, can be matched to it. It also runs the
// authorisation flows, version 1 (portal or web) and version 2 (like a payment).
//
// One result per order, its own. Every accepted payment or authorisation (an order, below) ends
// in one delivery through callbackWithResult() (a payment result dictionary, PaymentResult, or
// nothing for a JSON reply without "memo"), unless a newer order replaces it first; never in
// two, never in another order's. Each order gets an OrderTicket,
// and every step of it that comes back later carries that ticket: the gateway's answer, the
// completion of its hand-off to an app, the answer that the app is missing, the web cashier's
// result. Such a step reaches that order's callback, or nobody once the order has ended: when
// it has had its result (a reply URL may come first), or when a newer order or authorisation
// has replaced it, whose callback then is the pending one; the replaced order's callback is
// never called, and it is no longer pending, so it may be paid again. An ended order's late
// steps show nothing and open nothing (no cashier, no app, no store page). Reply URLs carry no
// identity: they go to the pending callback, else to the standby one.
//
// One wallet switch per accepted order. While a hand-off to the wallet app is being prepared
// (its picture of the screen is made off the run loop, within a short deadline), the
// order stays pending: paying the same order again, a second tap on the pay page's button, is
// refused as a repeat (PaymentResult::orderRepeated(), to the second callback) and the first
// hand-off goes on. Once the wallet app has been opened the order is cleared, and paying it
// again is a new order. A different order paid meanwhile is accepted and replaces the first,
// whose hand-off is then not made.
//
// The shared instance (defaultService) lives for the rest of the process; tests may make
// fresh instances. Answers of the gateway, the route and the alert that arrive after an
// instance is gone, or after the platform it worked with has gone or been replaced, are
// dropped. Not copyable. Run-loop thread only, except defaultService().
//
// Its collaborators (the route to the apps and the web cashier, the gateway's processor and the
// network client it sends through) are the SDK's own: they live in the facade's private
// implementation, Impl, which only the SDK's sources define.
class TIREL_EXPORT ZobrelSDK : public platform::AlertViewDelegate {
public:
    // The facade's collaborators; defined inside the SDK.
    struct Impl;

    // Takes a payment result dictionary, or nothing.
    using CompletionBlock = std::function<void(const platform::Value& result)>;

    // The protocol's texts: the stored flow's key and values, the business-context word, the express-gateway pair, the wallet's probe address, the version-2 scheme and the authorisation reply's host.
    static constexpr const char* kFlowKey = "zbr_type";
    static constexpr const char* kFlowPay = "pay";
    static constexpr const char* kFlowAuth = "auth";
    static constexpr const char* kBizContextWord = "bizcontext";
    static constexpr const char* kExpressGatewayPair = "paymethod=\"expressGateway\"";
    static constexpr const char* kWalletProbe = "zobrel://";
    static constexpr const char* kAuthV2Scheme = "zbrminipayauth";
    static constexpr const char* kReplyAuthHost = "platformapi";

    // A facade with a new route, a processor, and a business context; nothing pending. It works
    // with the given platform (by default the installed one). One given a platform of its own
    // sends through a gateway client of its own on that platform; one that follows the
    // installed platform through the process's gateway client.
    explicit ZobrelSDK(platform::PlatformBinding platform = {});
    // The same with collaborators the SDK's own code made (another gateway client, in tests).
    ZobrelSDK(platform::PlatformBinding platform, std::unique_ptr<Impl> collaborators);
    ~ZobrelSDK() override;
    ZobrelSDK(const ZobrelSDK&) = delete;
    ZobrelSDK& operator=(const ZobrelSDK&) = delete;

    // The shared facade: created at the first call, exactly once even under concurrent first
    // calls, never destroyed. Any thread.
    static ZobrelSDK& defaultService();

    // Starts a payment, in this order: an absent or empty order gets PaymentResult::
    // orderMissing() at once; the business-context pair is appended unless the order contains
    // "bizcontext" (case-sensitive); an order equal to the pending one gets PaymentResult::
    // orderRepeated() at once (neither of these changes any state); otherwise the order,
    // scheme and callback become the pending payment, replacing any earlier order, and
    // "zbr_type" is set to "pay". On a device that is not a tablet, for an order without the
    // express-gateway pair, when the application can open "zobrel://", the order goes straight
    // to the wallet app (once the app is opened the order and scheme are cleared; the callback
    // waits for the reply URL); otherwise the gateway is asked and its answer followed (see the
    // source's routing step).
    void payOrder(const std::optional<std::string>& order, const std::optional<std::string>& scheme,
                  CompletionBlock callback);
    // The same with the result read into a PayResult (status, memo, result text) for `callback`;
    // PayResult::deliverTo makes such a callback for the facade's other entry points.
    void payOrder(const std::optional<std::string>& order, const std::optional<std::string>& scheme,
                  PayResult::Callback callback) {
        payOrder(order, scheme, PayResult::deliverTo(std::move(callback)));
    }
    // Without a callback (nullptr would fit both forms).
    void payOrder(const std::optional<std::string>& order, const std::optional<std::string>& scheme,
                  std::nullptr_t) {
        payOrder(order, scheme, CompletionBlock());
    }

    // A URL that reopened the app with the host "fendix": decoded (processResultUrl) when
    // "zbr_type" holds "pay"; otherwise ignored, and no callback is called.
    void processOrderWithPaymentResult(const std::string& url, CompletionBlock standbyCallback);
    // Decodes a reply URL and delivers its result. A URL whose host is not
    // exactly "fendix" is ignored. The pending callback receives the result; without one the
    // standby callback does (the app was restarted since the order). A reply that cannot be
    // decoded at all delivers a result with "resultStatus" "4000", so that the payment ends
    // with an answer.
    void processResultUrl(const std::string& url, CompletionBlock callback);
    // The pairs that `pattern` (case-insensitive) finds in `text`, left to right: group 1
    // the key, group 2 its value, a later key winning; empty when nothing matched or the
    // pattern does not compile.
    platform::Value dictionaryFromRegular(const std::string& text, const std::string& pattern) const;

    // Authorisation version 1: the callback becomes the pending one, replacing any pending
    // order (whose order text is then no longer pending).
    // When the application can open the wallet's platform entry, the portal way follows (the
    // answer comes through processAuthResult); otherwise the gateway is asked: an error
    // delivers {"error": error}, a web-cashier answer shows the web way, an answer for the
    // wallet or the Fendix app leaves the callback pending, and an answer without a page
    // address delivers {"error": the processor's busy error}.
    void authWithInfo(const ZobAuthInfo& info, CompletionBlock callback);
    // The portal way's reply: the pending callback (else the standby one) receives the query's
    // pairs, undecoded: pieces split at "&", then at "="; only a piece with exactly one "="
    // counts; a later key wins; no query gives an empty dictionary. Host and "zbr_type" are
    // not checked.
    void processAuthResult(const std::string& url, CompletionBlock standbyCallback);
    // Authorisation version 2, which travels like a payment: the callback and scheme become
    // the pending ones, the business-context pair is appended as for a payment, "zbr_type" is
    // set to "auth"; when the application can open "zbrminipayauth://" the text goes to the
    // wallet app (and the scheme is cleared), otherwise the gateway is asked and its answer
    // followed as for a payment. No test for an empty or repeated text; the pending order is
    // not touched.
    void auth_V2WithInfo(const std::optional<std::string>& info, const std::optional<std::string>& scheme,
                         CompletionBlock callback);
    // A version-2 reply: decoded (processResultUrl) when "zbr_type" holds "auth"; else ignored.
    void processAuth_V2Result(const std::string& url, CompletionBlock standbyCallback);

    // The route code of a gateway command: "zobrel" 0, "fendix" 1, anything else (and nothing) 3.
    static int64_t routeTypeWithConfig(const std::optional<std::string>& config);
    // Makes `url` the gateway address of every later request of the process.
    void setUrl(const std::string& url);
    // The delivery step: calls the pending callback with the result when there is one, then
    // cleanData().
    void callbackWithResult(const platform::Value& result);
    // Clears the pending order, scheme and callback and both alert actions; the pending order
    // has ended.
    void cleanData();
    // Clears the pending order and scheme; the callback stays pending.
    void cleanInfoWhenGoPortal();
    // The download alert's answer: index 1 (OK) opens the OK action's "url" when its command
    // is "download"; every other index and action does nothing. Delivers and clears nothing.
    void clickedButtonAtIndex(platform::AlertView& alertView, long index) override;
    // Whether a terminal identifier is stored, else whether the application can open "zobrel://".
    bool isLogined() const;
    // The payment SDK's version text, "9.1.0".
    std::string currentVersion() const;

    // Properties.
    const std::optional<std::string>& schemeStr() const { return schemeStr_; }
    void setSchemeStr(std::optional<std::string> v) { schemeStr_ = std::move(v); }
    const std::optional<std::string>& executingOrderStr() const { return executingOrderStr_; }
    void setExecutingOrderStr(std::optional<std::string> v) { executingOrderStr_ = std::move(v); }
    const CompletionBlock& completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock v) { completionBlock_ = std::move(v); }
    // The platform the facade works with (its route's and alerts').
    const platform::PlatformBinding& platform() const { return platform_; }
    // The web cashier that this facade's last payment or authorisation opened, while it lives
    // (until it closes and the next one replaces it): its controller, or nothing.
    std::shared_ptr<platform::ViewController> cashierController() const;
    // That cashier's web view, once its view has been loaded; nothing before and without one.
    std::shared_ptr<platform::WebView> cashierWebView() const;
    // Whether the loading box that the gateway's requests put up is on show.
    bool isLoadingShown() const;
    // The download alert's actions: {"command": ..., "url": ...} dictionaries, or nothing.
    const platform::Value& alertOkAction() const { return alertOkAction_; }
    void setAlertOkAction(platform::Value v) { alertOkAction_ = std::move(v); }
    const platform::Value& alertCancelAction() const { return alertCancelAction_; }
    void setAlertCancelAction(platform::Value v) { alertCancelAction_ = std::move(v); }
    const BizContext& bizContext() const { return bizContext_; }
    void setBizContext(BizContext v) { bizContext_ = v; }

private:
    // The order with the business-context pair, unless it already holds the word.
    std::string withBizContext(const std::string& text) const;
    // A new order: the callback becomes the pending one, the order it replaces ends (its
    // ticket closed, its order text and scheme cleared); its ticket.
    OrderTicket beginFlow(CompletionBlock callback);
    // Hands `info` with the pending scheme to the wallet app; once the app is opened the
    // pending order and scheme are cleared, the callback stays pending for the reply URL.
    void handOverToWallet(std::optional<std::string> info, const OrderTicket& ticket);
    // The gateway's answer to a payment (or a version-2 authorisation about `info`).
    void followRouting(const GatewayRoute& answer, const std::optional<std::string>& info);
    // The gateway's answer to a version-1 authorisation.
    void followAuthAnswer(const GatewayRoute& answer, const ZobAuthInfo& info);
    // Shows the download alert of a route whose way is a download offer.
    void offerDownload(const GatewayRoute& route);
    // A callback that delivers through callbackWithResult() while this facade exists and the
    // ticket's order has not ended.
    CompletionBlock delivery(const OrderTicket& ticket);
    // The processor's answer for the ticket's order: passed to `follow` while this facade
    // exists, the order has not ended and the platform asked with is still the one in use.
    using RouteFollower = std::function<void(const GatewayRoute& route)>;
    RouteFollower answerFor(const OrderTicket& ticket, RouteFollower follow);
    void recordFlow(const char* flow);

    std::optional<std::string> schemeStr_;
    std::optional<std::string> executingOrderStr_;
    CompletionBlock completionBlock_;
    platform::PlatformBinding platform_;
    std::unique_ptr<Impl> impl_;
    platform::Value alertOkAction_;
    platform::Value alertCancelAction_;
    BizContext bizContext_;
    // The pending order's ticket; closed when nothing is pending.
    OrderTicket ticket_;
    // The download alert's delegate: it passes the answer on to this facade and goes with it,
    // so that the alert's weak reference expires when the facade does.
    std::shared_ptr<platform::AlertViewDelegate> alertAnswer_;
    // The answers of the gateway and the route check a guard of it, so that none reaches a
    // facade that is gone.
    platform::Lifetime lifetime_;
};

}  // namespace tirel
