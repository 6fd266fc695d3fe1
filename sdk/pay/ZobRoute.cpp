#include <tirel/sdk/pay/ZobRoute.h>

#include <numbers>
#include <utility>

#include "sdk/cashier_ui/UIImageQZEX.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/pay/NSStringQZEX.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include "platform/foundation/Json.h"
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include "platform/uikit/Image.h"
#include "platform/uikit/KeyedArchiver.h"
#include <tirel/platform/uikit/Pasteboard.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>

namespace tirel {

using platform::AffineTransform;
using platform::Platform;
using platform::Rect;
using platform::Value;

namespace {

void log(Platform& platform, const std::string& line) { platform.log().write("ZobRoute: " + line); }
void debug(Platform& platform, const std::string& line) { platform.log().debug("ZobRoute: " + line); }

// Where the view starts and how it is turned, so that it enters from the user's right-hand
// edge. Before system version 8 the window's coordinates stay in portrait, hence the rows per
// status-bar orientation.
struct SlideIn {
    Rect frame;
    std::optional<AffineTransform> rotation;  // nothing from system version 8 on
};

SlideIn slideInFor(const Rect& screen, float systemVersion, int orientation) {
    const double w = screen.width(), h = screen.height();
    if (systemVersion >= 8) return {Rect(w, 0, w, h), std::nullopt};
    switch (orientation) {
        case 4: return {Rect(0, -h, w, h), AffineTransform::rotation(-std::numbers::pi / 2)};
        case 3: return {Rect(0, h, w, h), AffineTransform::rotation(std::numbers::pi / 2)};
        case 2: return {Rect(-w, 0, w, h), AffineTransform::rotation(std::numbers::pi)};
        default: return {Rect(w, 0, w, h), AffineTransform::identity()};
    }
}

// The screenshot item's archive, and what went wrong in making it. makeScreenItem() touches
// nothing but its arguments, so that it can run off the run loop.
struct ScreenItem {
    Value::Bytes archive;
    bool withoutPicture = false;
    bool replaced = false;  // the scheme could not be archived
};

ScreenItem makeScreenItem(const std::optional<platform::Image>& picture, const std::string& merchantScheme) {
    ScreenItem made;
    Value::Bytes png;
    if (picture) png = picture->pngData().value_or(Value::Bytes{});
    made.withoutPicture = png.empty();
    const Value::Dict item = {{"image_data", Value(std::move(png))}, {"scheme", Value(merchantScheme)}};
    auto archive = platform::KeyedArchiver::archivedDataWithRootObject(item);
    if (!archive) {
        // A scheme that a property list cannot hold (a NUL character, invalid UTF-8). The item
        // is replaced all the same, so that the wallet never finds an earlier merchant's.
        made.replaced = true;
        archive = platform::KeyedArchiver::archivedDataWithRootObject(
            {{"image_data", Value(Value::Bytes{})}, {"scheme", Value(std::string())}});
    }
    made.archive = std::move(archive).value_or(Value::Bytes{});
    return made;
}

void putOnPasteboard(Platform& platform, ScreenItem item) {
    if (item.withoutPicture) log(platform, "no picture of the screen could be made; the screenshot item carries no image");
    if (item.replaced)
        log(platform, "the screenshot item could not be archived; an item without picture and scheme replaces it");
    platform.pasteboard().setData(ZobRoute::kScreenImageType, std::move(item.archive));
}

}  // namespace

ZobRoute::ZobRoute(platform::PlatformBinding platform) : platform_(std::move(platform)) {}

ZobRoute::~ZobRoute() = default;

void ZobRoute::callWithInfo(std::optional<std::string> info, std::optional<std::string> scheme, int64_t config,
                            const Value& externInfo, ResultBlock result) {
    infoStr_ = std::move(info);
    schemeStr_ = std::move(scheme);
    resultBlock_ = std::move(result);
    debug(platform_.get(), "the way of code " + std::to_string(config));
    switch (config) {
        case kRouteWapCashier:
            callWithWapUrl(externInfo["url"].textValue().value_or(""), externInfo["params"].textValue());
            return;
        case kRouteFendix: callFendix(); return;
        case kRouteWallet: callZobrel(); return;
        default: deliver(PaymentResult::unknownRoute()); return;
    }
}

void ZobRoute::callZobrel() { callWithNativeScheme(kWalletScheme); }

void ZobRoute::callFendix() { callWithNativeScheme(kFendixScheme); }

void ZobRoute::callWithNativeScheme(const std::string& scheme) {
    // The screen is recorded now, as it stands; making its pixels, encoding and archiving them
    // (milliseconds for a whole screen) happen off the run loop, and the hand-off goes on once
    // the item is ready. The merchant scheme and the URL are those of this payment, whatever
    // comes after.
    auto picture = std::make_shared<std::optional<platform::Picture>>(UIImageQZEX::recordScreenshot());
    auto item = std::make_shared<ScreenItem>();
    platform_.get().workQueue().dispatch(
        [picture, item, merchantScheme = schemeStr_.value_or("")] {
            *item = makeScreenItem(*picture ? (*picture)->image() : std::nullopt, merchantScheme);
        },
        [this, alive = lifetime_.guard(), item, scheme, url = handOffUrl(scheme, infoStr_, schemeStr_)] {
            if (!alive.alive()) return;
            putOnPasteboard(platform_.get(), std::move(*item));
            openOrOfferDownload(scheme, url);
        });
}

void ZobRoute::openOrOfferDownload(const std::string& scheme, const std::string& url) {
    platform::Application& application = platform_.get().application();
    debug(platform_.get(), scheme + (application.canOpenURL(url) ? ": handing over to the app" : ": the app is not installed"));
    if (application.canOpenURL(url)) {
        application.openURL(url);
        return;
    }
    downloadAppWithScheme(scheme);
    deliver(PaymentResult::appNotInstalled());
}

void ZobRoute::saveMerchantScreen() const {
    putOnPasteboard(platform_.get(), makeScreenItem(UIImageQZEX::screenshot(), schemeStr_.value_or("")));
}

void ZobRoute::downloadAppWithScheme(const std::string& scheme) const {
    const Settings& settings = Settings::shared();
    platform_.get().application().openURL(scheme == kWalletScheme ? settings.walletStorePage
                                                                       : settings.fendixStorePage);
}

void ZobRoute::callWithWapUrl(const std::string& url, const std::optional<std::string>& params) {
    auto cashier = ZobWapPayViewController::create(url, params, [this, alive = lifetime_.guard()](const Value& raw) {
        if (alive.alive()) deliver(PaymentResult::fromCashierResult(raw));
    });
    wapViewController_ = cashier;
    presentViewController(cashier);
}

void ZobRoute::presentViewController(const std::shared_ptr<platform::ViewController>& controller) {
    if (!controller) return;
    Platform& host = platform_.get();
    platform::Application& application = host.application();
    if (application.windows().empty()) {
        log(platform_.get(), "no window to show the web cashier on; it answers as closed");
        if (auto cashier = std::dynamic_pointer_cast<ZobWapPayViewController>(controller)) {
            if (ZobWapPayViewController::ResultBlock answer = cashier->resultBlock())
                host.runLoop().post([answer] { answer(Value()); });
        }
        return;
    }
    const std::shared_ptr<platform::Window> window = application.windows().front();
    const Rect screen = application.mainScreen().bounds();
    const SlideIn start = slideInFor(screen, host.device().systemVersionValue(), application.statusBarOrientation());

    const std::shared_ptr<platform::View> view = controller->view();
    // The turn first, so that the frame set afterwards is the start frame itself.
    if (start.rotation && view->transform() != *start.rotation) view->setTransform(*start.rotation);
    view->setFrame(start.frame);
    window->addSubview(view);
    platform::View::animate(kSlideInDuration, [&view, screen] { view->setFrame(screen); });
}

void ZobRoute::authWithInfo(const ZobAuthInfo& info, int64_t type, const Value& externInfo, ResultBlock result) {
    resultBlock_ = std::move(result);
    if (type == kRouteWapCashier) {
        authByWapWithInfo(info, externInfo["url"].textValue().value_or(""));
    } else if (type == kRouteWallet) {
        authByPortalWithInfo(info);
    }
}

void ZobRoute::authByPortalWithInfo(const ZobAuthInfo& info) {
    const std::string url = portalUrl(info);
    platform::Application& application = platform_.get().application();
    if (application.canOpenURL(url)) application.openURL(url);
}

void ZobRoute::authByWapWithInfo(const ZobAuthInfo& info, const std::string& url) {
    wapViewController_ =
        ZobWapPayViewController::create(url, info.redirectUri(), [this, alive = lifetime_.guard()](const Value& raw) {
            if (!alive.alive()) return;
            deliver(raw.isNothing() ? PaymentResult::authorisationFailure(PaymentResult::webAuthorisationError())
                                    : raw);
        });
    // Shown after the current call has returned, unlike the payment cashier.
    platform_.get().runLoop().post([this, alive = lifetime_.guard()] {
        if (alive.alive() && wapViewController_) presentViewController(wapViewController_);
    });
}

std::string ZobRoute::handOffUrl(const std::string& appScheme, const std::optional<std::string>& info,
                                 const std::optional<std::string>& merchantScheme) {
    const Value handOff = Value::dict({{"dataString", info.value_or("")},
                                       {"fromAppUrlScheme", merchantScheme.value_or("")},
                                       {"requestType", kRequestType}});
    return appScheme + kHandOffFormat + NSStringQZEX::urlStrWithUnencode(platform::Json::writePretty(handOff));
}

std::string ZobRoute::portalUrl(const ZobAuthInfo& info) {
    return std::string(kPortalEntry) + kPortalQuery + "&" + info.description();
}

void ZobRoute::deliver(const Value& result) const {
    if (ResultBlock block = resultBlock_) block(result);
}

}  // namespace tirel
