// The manager's side of the wallet payment: the zobrel command's hand-off to the payment
// facade, the reply addresses that reopen the game, and the store-purchase entry point.
#include <memory>
#include <optional>
#include <string>

#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/Platform.h>
#include "platform/foundation/Url.h"
#include <tirel/platform/foundation/Value.h>

namespace tirel {

namespace {

constexpr const char* kPaymentReplyHost = "fendix";
constexpr const char* kAuthReplyHost = "platformapi";

// Only the message of a result reaches the page; a result without one shows the empty text.
std::string memoOf(const platform::Value& result) { return result["memo"].textValue().value_or(""); }

}  // namespace

TirelSDKMgr::ZobrelHandler TirelSDKMgr::walletPaymentHandler() {
    return [](const std::string& order, const std::shared_ptr<TirelViewController>& controller) {
        const auto scheme = platform::Platform::current().bundle().infoString("CFBundleIdentifier");
        ZobrelSDK::defaultService().payOrder(order, scheme, [controller](const platform::Value& result) {
            if (controller) controller->loadWebPageWithJs(TirelViewController::successScript(memoOf(result)));
        });
    };
}

void TirelSDKMgr::checkZorbel(const std::string& url, const std::shared_ptr<platform::ViewController>& parent) {
    const auto parsed = platform::Url::parse(url);
    if (!parsed || !parsed->host()) return;
    const std::string& host = *parsed->host();
    auto standby = [this, parent](const platform::Value& result) { openJSbyContent(parent, memoOf(result)); };
    if (host == kPaymentReplyHost) ZobrelSDK::defaultService().processOrderWithPaymentResult(url, standby);
    if (host == kAuthReplyHost) ZobrelSDK::defaultService().processAuthResult(url, standby);
}

void TirelSDKMgr::applePayCallBack(const platform::Value& /*first*/, const platform::Value& /*second*/,
                                   const platform::Value& /*third*/) {}

}  // namespace tirel
