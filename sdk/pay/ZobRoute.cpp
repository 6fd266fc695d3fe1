#include "sdk/pay/ZobRoute.h"

#include <numbers>
#include <utility>

#include "sdk/cashier_ui/UIImageQZEX.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "sdk/pay/NSStringQZEX.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/WorkQueue.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Image.h>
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

// The route code of a way the route takes, or nothing for the facade's ways.
std::optional<int64_t> routeCode(const GatewayRoute& way) {
    if (way.get<GatewayRoute::Wallet>()) return ZobRoute::kRouteWallet;
    if (way.get<GatewayRoute::Fendix>()) return ZobRoute::kRouteFendix;
    if (way.get<GatewayRoute::WebCashier>()) return ZobRoute::kRouteWapCashier;
    return std::nullopt;
}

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
    bool late = false;      // the picture was not ready in time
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
    if (item.late) {
        log(platform, "the picture of the screen was not ready in time; the screenshot item carries no image");
    } else if (item.withoutPicture) {
        log(platform, "no picture of the screen could be made; the screenshot item carries no image");
    }
    if (item.replaced)
        log(platform, "the screenshot item could not be archived; an item without picture and scheme replaces it");
    platform.pasteboard().setData(ZobRoute::kScreenImageType, std::move(item.archive));
}

// What the web cashier's raw result becomes for an authorisation: unchanged, or the web
// authorisation's error when it closed without one.
Value authorisationResult(const Value& raw) {
    return raw.isNothing() ? PaymentResult::authorisationFailure(PaymentResult::webAuthorisationError()) : raw;
}

}  // namespace

// One hand-off to an app under way: what it hands over, the call it belongs to, and whether it
// has been carried out (by its picture, or by its deadline).
struct ZobRoute::HandOff {
    std::string appScheme;
    std::string url;
    std::string merchantScheme;
    ResultBlock result;
    OrderTicket order;
    HandedOver handedOver;
    std::weak_ptr<Platform> platform;
    platform::Timer deadline;
    ScreenItem item;  // what goes on the pasteboard, once it is known
    bool over = false;
};

ZobRoute::ZobRoute(platform::PlatformBinding platform) : platform_(std::move(platform)) {}

ZobRoute::~ZobRoute() = default;

void ZobRoute::callWithInfo(std::optional<std::string> info, std::optional<std::string> scheme,
                            const GatewayRoute& way, ResultBlock result, OrderTicket order, HandedOver handedOver) {
    infoStr_ = std::move(info);
    schemeStr_ = std::move(scheme);
    resultBlock_ = std::move(result);
    const auto code = routeCode(way);
    debug(platform_.get(), code ? "the way of code " + std::to_string(*code)
                                : std::string("a way that is not the route's: ") + way.name());
    order_ = std::move(order);
    handedOver_ = std::move(handedOver);
    if (const auto* cashier = way.get<GatewayRoute::WebCashier>()) {
        callWithWapUrl(cashier->url, cashier->params.value_or(""));
    } else if (way.get<GatewayRoute::Fendix>()) {
        callFendix();
    } else if (way.get<GatewayRoute::Wallet>()) {
        callZobrel();
    } else if (ResultBlock block = resultBlock_) {
        // A copy: the callback may start another payment, which replaces it.
        block(PaymentResult::unknownRoute());
    }
}

void ZobRoute::callZobrel() { callWithNativeScheme(kWalletScheme); }

void ZobRoute::callFendix() { callWithNativeScheme(kFendixScheme); }

void ZobRoute::callWithNativeScheme(const std::string& scheme) {
    // Everything the hand-off needs is taken now: the URL, scheme and callback are those of
    // this call, whatever calls come after.
    auto handOff = std::make_shared<HandOff>();
    handOff->appScheme = scheme;
    handOff->url = handOffUrl(scheme, infoStr_, schemeStr_);
    handOff->merchantScheme = schemeStr_.value_or("");
    handOff->result = resultBlock_;
    handOff->order = order_;
    handOff->handedOver = handedOver_;
    handOff->platform = platform_.share();

    // The screen is recorded now, as it stands; making its pixels, encoding and archiving them
    // (milliseconds for a whole screen) happen off the run loop.
    auto picture = std::make_shared<std::optional<platform::Picture>>(UIImageQZEX::recordScreenshot(platform_.get()));
    auto item = std::make_shared<ScreenItem>();
    Platform& host = platform_.get();
    host.workQueue().dispatch(
        [picture, item, merchantScheme = handOff->merchantScheme] {
            *item = makeScreenItem(*picture ? (*picture)->image() : std::nullopt, merchantScheme);
        },
        [this, alive = lifetime_.guard(), handOff, item] {
            if (!alive.alive() || handOff->over) return;
            handOff->item = std::move(*item);
            finishHandOff(*handOff);
        });
    // A queue that worked at once has handed over already.
    if (handOff->over) return;
    handOff->deadline = host.runLoop().after(kPictureDeadline, [this, alive = lifetime_.guard(), handOff] {
        if (!alive.alive() || handOff->over) return;
        handOff->item = makeScreenItem(std::nullopt, handOff->merchantScheme);
        handOff->item.late = true;
        finishHandOff(*handOff);
    });
}

void ZobRoute::finishHandOff(HandOff& handOff) {
    handOff.over = true;
    handOff.deadline.invalidate();
    // An order that has its result or was replaced gets no hand-off, and neither does one whose
    // platform has gone or been replaced: nothing on a pasteboard, no app, no callback.
    if (!stillFor(handOff.order, handOff.platform)) return;
    const std::shared_ptr<Platform> platform = handOff.platform.lock();
    putOnPasteboard(*platform, std::move(handOff.item));
    platform::Application& application = platform->application();
    debug(*platform, handOff.appScheme + (application.canOpenURL(handOff.url) ? ": handing over to the app"
                                                                              : ": the app is not installed"));
    if (application.canOpenURL(handOff.url)) {
        if (handOff.handedOver) handOff.handedOver();
        application.openURL(handOff.url);
        return;
    }
    downloadAppWithScheme(handOff.appScheme);
    if (handOff.result) handOff.result(PaymentResult::appNotInstalled());
}

void ZobRoute::saveMerchantScreen() const {
    putOnPasteboard(platform_.get(), makeScreenItem(UIImageQZEX::screenshot(platform_.get()), schemeStr_.value_or("")));
}

void ZobRoute::downloadAppWithScheme(const std::string& scheme) const {
    const Settings& settings = Settings::shared();
    platform_.get().application().openURL(scheme == kWalletScheme ? settings.walletStorePage
                                                                       : settings.fendixStorePage);
}

std::function<void(const Value&)> ZobRoute::cashierAnswer(Value (*toResult)(const Value&)) {
    // The route's binding, not a copy: one given a platform would keep it alive from a cashier
    // on that platform's window.
    return [this, alive = lifetime_.guard(), result = resultBlock_, order = order_,
            platform = std::weak_ptr(platform_.share()), toResult](const Value& raw) {
        if (alive.alive() && stillFor(order, platform) && result) result(toResult(raw));
    };
}

void ZobRoute::callWithWapUrl(const std::string& url, const std::optional<std::string>& params) {
    auto cashier = ZobWapPayViewController::create(platform_, url, params, cashierAnswer(&PaymentResult::fromCashierResult));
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
    platform::View::animate(platform_, kSlideInDuration, [&view, screen] { view->setFrame(screen); });
}

void ZobRoute::authWithInfo(const ZobAuthInfo& info, const GatewayRoute& way, ResultBlock result,
                            OrderTicket order) {
    resultBlock_ = std::move(result);
    order_ = std::move(order);
    if (const auto* cashier = way.get<GatewayRoute::WebCashier>()) {
        authByWapWithInfo(info, cashier->url);
    } else if (way.get<GatewayRoute::Wallet>()) {
        authByPortalWithInfo(info);
    }
}

void ZobRoute::authByPortalWithInfo(const ZobAuthInfo& info) {
    const std::string url = portalUrl(info);
    platform::Application& application = platform_.get().application();
    if (application.canOpenURL(url)) application.openURL(url);
}

void ZobRoute::authByWapWithInfo(const ZobAuthInfo& info, const std::string& url) {
    auto cashier = ZobWapPayViewController::create(platform_, url, info.redirectUri(), cashierAnswer(&authorisationResult));
    wapViewController_ = cashier;
    // Shown after the current call has returned, unlike the payment cashier; not at all when
    // the authorisation has ended by then. Its view (the web view, which starts its load) is
    // made in one task and put on the window in the next, so that no task of the run loop's
    // waits on both.
    const auto alive = lifetime_.guard();
    auto stillWanted = [this, alive, order = order_, platform = std::weak_ptr(platform_.share())] {
        return alive.alive() && stillFor(order, platform);
    };
    // An authorisation that has ended keeps nothing of its cashier: the view and its load go.
    auto letGo = [this, alive, cashier] {
        if (alive.alive() && wapViewController_ == cashier) wapViewController_.reset();
    };
    platform_.get().runLoop().post([this, cashier, stillWanted, letGo] {
        if (!stillWanted()) return letGo();
        // Without a window it is not shown at all, and answers as closed.
        if (!platform_.get().application().windows().empty()) cashier->view();
        platform_.get().runLoop().post([this, cashier, stillWanted, letGo] {
            if (!stillWanted()) return letGo();
            presentViewController(cashier);
        });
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

}  // namespace tirel
