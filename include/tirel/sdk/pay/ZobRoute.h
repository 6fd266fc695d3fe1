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

namespace tirel::platform {
class ViewController;
}  // namespace tirel::platform

namespace tirel {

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
// The facade owns one route for the process; tests may make their own. A route's results go
// to resultBlock() as it stands when the result comes; a web cashier that answers after its
// route is gone delivers nothing. Not copyable. Run-loop thread only.
class TIREL_EXPORT ZobRoute {
public:
    // A payment result dictionary (PaymentResult), or nothing.
    using ResultBlock = std::function<void(const platform::Value& result)>;

    // The protocol's texts: the two apps' schemes, the hand-off's form, its request type, the screenshot item's type, the portal entry and its query; and how long the web cashier takes to slide in, seconds.
    static constexpr const char* kWalletScheme = "zobrel";
    static constexpr const char* kFendixScheme = "fendix";
    static constexpr const char* kHandOffFormat = "://zobrelclient/?";
    static constexpr const char* kRequestType = "Fendix";
    static constexpr const char* kScreenImageType = "com.zobrel.zobrelClient.screenImage";
    static constexpr const char* kPortalEntry = "zobrelauth://platformapi/startapp?";
    static constexpr const char* kPortalQuery = "appId=20000122&approveType=005&scope=velko&prodcutId=WAP_FAST_LOGIN";
    static constexpr double kSlideInDuration = 0.3;

    // Route codes, as the facade names the way to a payment.
    static constexpr int64_t kRouteWallet = 0;
    static constexpr int64_t kRouteFendix = 1;
    static constexpr int64_t kRouteWapCashier = 3;

    // Works with the given platform; by default with the installed one.
    explicit ZobRoute(platform::PlatformBinding platform = {});
    ~ZobRoute();
    ZobRoute(const ZobRoute&) = delete;
    ZobRoute& operator=(const ZobRoute&) = delete;

    // Stores info, scheme and callback, then: code 3 shows the web cashier at `externInfo`'s
    // "url" (a text; the empty text otherwise) with its "params" as the return-address prefix;
    // code 1 hands over to the Fendix app, code 0 to the wallet app; any other code delivers
    // PaymentResult::unknownRoute() at once. After a hand-off nothing is called back: the
    // answer comes through the reply URL; an app that cannot be opened gets its store page
    // opened and PaymentResult::appNotInstalled() delivered, once the screenshot item is there.
    void callWithInfo(std::optional<std::string> info, std::optional<std::string> scheme, int64_t config,
                      const platform::Value& externInfo, ResultBlock result);
    void callZobrel();
    void callFendix();
    // The hand-off to the app of `scheme`: the screenshot item, then the hand-off URL. The
    // picture of the screen is taken at once; the item is made on the platform's work queue,
    // then put on the pasteboard on the run loop, and the URL opened (or the store page with
    // appNotInstalled()) right after it. A route that is gone by then hands nothing over.
    void callWithNativeScheme(const std::string& scheme);
    // Puts the screenshot item on the general pasteboard, replacing what it held. Without a
    // picture of the screen the item carries empty image data; a scheme that cannot be
    // archived gives an item with empty image data and an empty scheme: no earlier picture
    // and scheme ever stay behind.
    void saveMerchantScreen() const;
    // Opens the wallet app's store page for "zobrel", the Fendix app's for any other scheme.
    void downloadAppWithScheme(const std::string& scheme) const;
    // Shows a new web cashier for a payment at once; its raw result becomes the payment
    // result (PaymentResult::fromCashierResult) for resultBlock().
    void callWithWapUrl(const std::string& url, const std::optional<std::string>& params);
    // Slides the controller's view onto the application's first window, as its topmost
    // subview, over 0.3 s from the right-hand edge (from system version 8: from (w, 0); before
    // it from the per-orientation start frame, turned with the status bar). Without a window
    // the controller cannot be shown; a web cashier then answers as closed without a result,
    // on a later run-loop task, so that the waiting callback still gets its answer.
    void presentViewController(const std::shared_ptr<platform::ViewController>& controller);

    // Authorisation version 1. Stores the callback only (info and scheme stay); code 3 shows
    // the web way at `externInfo`'s "url", code 0 the portal way; any other code does nothing.
    void authWithInfo(const ZobAuthInfo& info, int64_t type, const platform::Value& externInfo, ResultBlock result);
    // Opens portalUrl(info) when the application can; otherwise nothing. Calls nothing back.
    void authByPortalWithInfo(const ZobAuthInfo& info);
    // A new web cashier at `url` with the record's redirect address as return-address prefix,
    // shown on a later run-loop task. Its raw result goes to resultBlock() unchanged; closed
    // without one, the callback gets {"error": PaymentResult::webAuthorisationError()}.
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

private:
    void openOrOfferDownload(const std::string& scheme, const std::string& url);
    // Calls resultBlock() when there is one (a copy: the callback may replace it).
    void deliver(const platform::Value& result) const;

    platform::PlatformBinding platform_;
    std::optional<std::string> infoStr_;
    std::optional<std::string> schemeStr_;
    ResultBlock resultBlock_;
    std::shared_ptr<ZobWapPayViewController> wapViewController_;
    // Cashier callbacks and queued tasks check a guard of it, so that none reaches a route that
    // is gone.
    platform::Lifetime lifetime_;
};

}  // namespace tirel
