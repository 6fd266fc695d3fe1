#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/sdk/pay/OrderTicket.h>

namespace tirel::platform {
class ViewController;
}  // namespace tirel::platform

namespace tirel {

class GatewayRoute;
class ZobAuthInfo;
class ZobWapPayViewController;

// Carries a payment (or an authorisation) from the facade to the place where it is completed:
// the wallet app or the Fendix app, reached through a hand-off URL with a screenshot item left
// on the general pasteboard first, or the in-app web cashier, which the route creates and
// slides onto the application's first window.
//
// Hand-off URL: "<app scheme>://zobrelclient/?" followed by the percent-encoded (NSStringQZEX
// urlStrWithUnencode), pretty-printed JSON object {"dataString": info, "fromAppUrlScheme":
// merchant scheme, "requestType": "Fendix"}. An absent info or merchant scheme is handed over
// as the empty text. Screenshot item: type kScreenImageType, a keyed archive of {"image_data":
// PNG of the app's screen, "scheme": merchant scheme}.
//
// Whom a result goes to. Each routing call (callWithInfo, authWithInfo) names the order it
// works for (its OrderTicket) and its result callback; everything that comes of that call
// later (the hand-off once its screenshot item is ready, the answer that the app is missing,
// the web cashier's result, the deferred showing of the authorisation page) belongs to that
// order and goes to that call's callback, never to the callback of a later call. Once the
// order's ticket is closed (it has its result, or another order took its place), such a step
// shows, opens and delivers nothing.
//
// The facade owns one route for the process; tests may make their own. A route that is gone,
// or whose platform has gone or been replaced, lets the steps still under way do nothing. Not
// copyable. Run-loop thread only.
class TIREL_EXPORT ZobRoute {
public:
    // A payment result dictionary (PaymentResult), or nothing.
    using ResultBlock = std::function<void(const platform::Value& result)>;
    // Told that a hand-off to an app is being made: its screenshot item is about to go on the
    // pasteboard and the app to be opened.
    using HandedOver = std::function<void()>;

    // The protocol's texts: the two apps' schemes, the hand-off's form, its request type, the screenshot item's type, the portal entry and its query; and how long the web cashier takes to slide in, seconds.
    static constexpr const char* kWalletScheme = "zobrel";
    static constexpr const char* kFendixScheme = "fendix";
    static constexpr const char* kHandOffFormat = "://zobrelclient/?";
    static constexpr const char* kRequestType = "Fendix";
    static constexpr const char* kScreenImageType = "com.zobrel.zobrelClient.screenImage";
    static constexpr const char* kPortalEntry = "zobrelauth://platformapi/startapp?";
    static constexpr const char* kPortalQuery = "appId=20000122&approveType=005&scope=velko&prodcutId=WAP_FAST_LOGIN";
    static constexpr double kSlideInDuration = 0.3;
    // How long a hand-off waits for its picture of the screen, in seconds. When the picture is
    // not ready by then, the app is opened all the same, with a screenshot item that carries
    // the scheme and empty image data (as when no picture could be made), and the picture is
    // dropped when it comes. The picture takes milliseconds; this bounds the hand-off's delay
    // below half a second also on a machine busy enough to hold the work queue back.
    static constexpr double kPictureDeadline = 0.4;

    // Route codes, as the facade names the ways of GatewayRoute (routeTypeWithConfig).
    static constexpr int64_t kRouteWallet = 0;
    static constexpr int64_t kRouteFendix = 1;
    static constexpr int64_t kRouteWapCashier = 3;

    // Works with the given platform; by default with the installed one.
    explicit ZobRoute(platform::PlatformBinding platform = {});
    ~ZobRoute();
    ZobRoute(const ZobRoute&) = delete;
    ZobRoute& operator=(const ZobRoute&) = delete;

    // Stores info, scheme, callback, order and hand-off hook, then follows `way`: the web
    // cashier is shown at its address with its params (the empty text when it has none) as
    // the return-address prefix; the Fendix app and the wallet app are handed over to; any
    // other way (a failure, a download offer: the facade's to follow) delivers PaymentResult::
    // unknownRoute() at once. A hand-off calls `handedOver` when it is made, and nothing back:
    // the answer comes through the reply URL; an app that cannot be opened gets its store page
    // opened and PaymentResult::appNotInstalled() delivered, once the screenshot item is there.
    void callWithInfo(std::optional<std::string> info, std::optional<std::string> scheme, const GatewayRoute& way,
                      ResultBlock result, OrderTicket order = {}, HandedOver handedOver = {});
    void callZobrel();
    void callFendix();
    // The hand-off of the current call's order to the app of `scheme`: the screenshot item,
    // then the hand-off URL. The screen is recorded at once; the item is made on the platform's
    // work queue, then, on the run loop, put on the pasteboard and the URL opened (or the store
    // page with appNotInstalled()) right after it; at the latest after kPictureDeadline, then
    // without the picture. Nothing is handed over when by then the order's ticket is closed,
    // the route is gone, or its platform has gone or been replaced.
    void callWithNativeScheme(const std::string& scheme);
    // Puts the screenshot item on the general pasteboard, replacing what it held. Without a
    // picture of the screen the item carries empty image data; a scheme that cannot be
    // archived gives an item with empty image data and an empty scheme: no earlier picture
    // and scheme ever stay behind.
    void saveMerchantScreen() const;
    // Opens the wallet app's store page for "zobrel", the Fendix app's for any other scheme.
    void downloadAppWithScheme(const std::string& scheme) const;
    // Shows a new web cashier for the current call's order at once; its raw result becomes
    // the payment result (PaymentResult::fromCashierResult) for the current call's callback,
    // while the order's ticket is open.
    void callWithWapUrl(const std::string& url, const std::optional<std::string>& params);
    // Slides the controller's view onto the application's first window, as its topmost
    // subview, over 0.3 s from the right-hand edge (from system version 8: from (w, 0); before
    // it from the per-orientation start frame, turned with the status bar). Without a window
    // the controller cannot be shown; a web cashier then answers as closed without a result,
    // on a later run-loop task, so that the waiting callback still gets its answer.
    void presentViewController(const std::shared_ptr<platform::ViewController>& controller);

    // Authorisation version 1. Stores the callback and the order only (info and scheme stay);
    // the web cashier's way shows the web way at its address, the wallet's way the portal way;
    // any other way does nothing.
    void authWithInfo(const ZobAuthInfo& info, const GatewayRoute& way, ResultBlock result, OrderTicket order = {});
    // Opens portalUrl(info) when the application can; otherwise nothing. Calls nothing back.
    void authByPortalWithInfo(const ZobAuthInfo& info);
    // A new web cashier at `url` with the record's redirect address as return-address prefix,
    // shown on a later run-loop task unless the current call's order has ended by then. Its raw
    // result goes to the current call's callback unchanged; closed without one, the callback
    // gets {"error": PaymentResult::webAuthorisationError()}.
    void authByWapWithInfo(const ZobAuthInfo& info, const std::string& url);

    // The URL that hands `info` and `merchantScheme` (each empty when absent) to the app of
    // `appScheme`.
    static std::string handOffUrl(const std::string& appScheme, const std::optional<std::string>& info,
                                  const std::optional<std::string>& merchantScheme);
    // kPortalEntry, kPortalQuery, "&" and the record's description, unencoded.
    static std::string portalUrl(const ZobAuthInfo& info);

    // Properties.
    const std::optional<std::string>& infoStr() const { return infoStr_; }
    void setInfoStr(std::optional<std::string> v) { infoStr_ = std::move(v); }
    const std::optional<std::string>& schemeStr() const { return schemeStr_; }
    void setSchemeStr(std::optional<std::string> v) { schemeStr_ = std::move(v); }
    const ResultBlock& resultBlock() const { return resultBlock_; }
    void setResultBlock(ResultBlock v) { resultBlock_ = std::move(v); }
    // The web cashier shown last, kept until the next one replaces it.
    const std::shared_ptr<ZobWapPayViewController>& wapViewController() const { return wapViewController_; }
    void setWapViewController(std::shared_ptr<ZobWapPayViewController> v) { wapViewController_ = std::move(v); }
    // The order of the current call.
    const OrderTicket& order() const { return order_; }

private:
    struct HandOff;
    // Carries the hand-off out, once: its item on the pasteboard, then the app opened or its
    // store page; nothing when its order or platform is no longer there.
    void finishHandOff(HandOff& handOff);
    // Whether what an order started may still act: the order has no result and was not
    // replaced, and the route is still on the platform it started on.
    bool stillFor(const OrderTicket& order, const std::weak_ptr<platform::Platform>& platform) const {
        return order.isOpen() && platform_.stillOn(platform);
    }
    // A callback for a web cashier of the current call: its raw result, made into what the
    // call's callback receives by `toResult`, goes there while the route and the order last.
    std::function<void(const platform::Value&)> cashierAnswer(platform::Value (*toResult)(const platform::Value&));

    platform::PlatformBinding platform_;
    std::optional<std::string> infoStr_;
    std::optional<std::string> schemeStr_;
    ResultBlock resultBlock_;
    std::shared_ptr<ZobWapPayViewController> wapViewController_;
    OrderTicket order_;
    HandedOver handedOver_;
    // Cashier callbacks and queued tasks check a guard of it, so that none reaches a route that
    // is gone.
    platform::Lifetime lifetime_;
};

}  // namespace tirel
