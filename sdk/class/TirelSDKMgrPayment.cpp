// The manager's side of the wallet payment: the zobrel command's hand-off to the payment
// facade, the reply addresses that reopen the game, and the store-purchase entry point.
#include <memory>
#include <optional>
#include <string>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sdk/pay/PayResult.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/LogAddress.h"
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel {

namespace {

constexpr const char* kPaymentReplyHost = "fendix";
constexpr const char* kAuthReplyHost = "platformapi";

// Only the message of a result reaches the page; a result without one shows the empty text.
std::string memoOf(const platform::Value& result) { return result["memo"].textValue().value_or(""); }

}  // namespace

TirelSDKMgr::ZobrelHandler TirelSDKMgr::walletPaymentHandler() { return walletPaymentHandler(nullptr); }

TirelSDKMgr::ZobrelHandler TirelSDKMgr::walletPaymentHandler(PayResultHandler observer) {
    return walletPaymentHandler(nullptr, std::move(observer));
}

TirelSDKMgr::ZobrelHandler TirelSDKMgr::walletPaymentHandler(ZobrelSDK* own, PayResultHandler observer) {
    return [own, observer = std::move(observer)](const std::string& order,
                                                 const std::shared_ptr<TirelViewController>& controller) {
        // The shared facade is made by the first order, not with the handler.
        ZobrelSDK& facade = own ? *own : ZobrelSDK::defaultService();
        // The facade's platform: the bundle of the game whose page sent the order.
        platform::Platform& host = facade.platform().get();
        const auto scheme = host.bundle().infoString("CFBundleIdentifier");
        host.log().debug("pay page: the order goes to the payment facade; the wallet app is to reopen " +
                         scheme.value_or("(no bundle identifier)"));
        facade.payOrder(order, scheme, [controller, observer](const platform::Value& result) {
            if (controller) controller->loadWebPageWithJs(TirelViewController::successScript(memoOf(result)));
            if (observer) observer(PayResult(result));
        });
    };
}

TirelSDKMgr::PayResultHandler TirelSDKMgr::observerOf(std::shared_ptr<PayResultHandler> slot) {
    return [slot = std::move(slot)](const PayResult& result) {
        // A copy: the handler may replace itself.
        if (const PayResultHandler handler = *slot) handler(result);
    };
}

void TirelSDKMgr::setPayResultHandler(PayResultHandler handler) { *payResultHandler_ = std::move(handler); }

void TirelSDKMgr::checkZorbel(const std::string& url, const std::shared_ptr<platform::ViewController>& parent) {
    const auto parsed = platform::Url::parse(url);
    const std::string host = parsed && parsed->host() ? *parsed->host() : std::string();
    platform_.get().log().debug("checkZorbel: " + platform::LogAddress::of(url) +
                                (host == kPaymentReplyHost ? ": a payment reply"
                                 : host == kAuthReplyHost  ? ": an authorisation reply"
                                                           : ": no reply of the payment service; ignored"));
    auto standby = [this, parent](const platform::Value& result) { openJSbyContent(parent, memoOf(result)); };
    if (host == kPaymentReplyHost) {
        paymentService().processOrderWithPaymentResult(
            url, [standby, observer = observerOf(payResultHandler_)](const platform::Value& result) {
                standby(result);
                observer(PayResult(result));
            });
    }
    if (host == kAuthReplyHost) paymentService().processAuthResult(url, standby);
}

void TirelSDKMgr::applePayCallBack(const platform::Value& /*first*/, const platform::Value& /*second*/,
                                   const platform::Value& /*third*/) {}

}  // namespace tirel
