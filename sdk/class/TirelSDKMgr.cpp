/*
 * Holds the SDK's configuration and web view geometry, builds signed parameter lists and puts
 * hosted pages on screen. getInstance() runs initSDK() once, which loads addresses, version and
 * style and then measures the screen through initControll(). makeParams() combines the caller's
 * entries with the credentials and with deviceDescriptor(), which reads those measurements, so
 * both should be in place before a list is built. openUrl() attaches a page to a view controller,
 * and openJSbyContent() finds it again by its view tag. One mutex guards the four configuration
 * texts; the other members are used here without it.
 */
#include <tirel/sdk/class/TirelSDKMgr.h>

#include <mbedtls/md5.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "sdk/class/SignedList.h"
#include "sdk/class/TirelGetWifiMac.h"
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelViewController.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include "sdk/class/WebViewGeometry.h"
#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/LogAddress.h"
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/NavigationController.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

constexpr std::string_view kRoleNameKey = "role_name=";

// A number written with no decimals ("%.0f"): rounded to the nearest whole value.
std::string wholeNumber(double value) {
    // An exact half goes to the even neighbour in the default rounding mode: 2.5 gives "2" and 3.5
    // gives "4".
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// substr() stops at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

TirelSDKMgr::TirelSDKMgr(platform::PlatformBinding platform) : platform_(std::move(platform)) {
    // A manager bound to a platform of its own gets its own login info and payment service instead
    // of the process-wide ones. Otherwise both pointers stay null, which is what loginInfo() and
    // paymentService() test for.
    if (!platform_.followsInstalled()) {
        ownLoginInfo_ = std::make_unique<TirelLoginInfo>();
        ownFacade_ = std::make_unique<ZobrelSDK>(platform_);
    }
    // Takes the raw facade pointer, null when the default service is used, so this must come after
    // ownFacade_ is filled.
    zobrelHandler_ = walletPaymentHandler(ownFacade_.get(), observerOf(payResultHandler_));
}

// Defined here because destroying the unique_ptr members needs the complete types that this file
// includes.
TirelSDKMgr::~TirelSDKMgr() = default;

TirelLoginInfo& TirelSDKMgr::loginInfo() const {
    return ownLoginInfo_ ? *ownLoginInfo_ : TirelLoginInfo::getInstance();
}

ZobrelSDK& TirelSDKMgr::paymentService() const { return ownFacade_ ? *ownFacade_ : ZobrelSDK::defaultService(); }

TirelSDKMgr& TirelSDKMgr::getInstance() {
    // The language runs this initializer once and makes other threads wait for it, so callers see
    // a manager whose initSDK() has finished. Nothing that initSDK() calls may call getInstance()
    // in turn: re-entering the initializer is undefined.
    static TirelSDKMgr* const instance = [] {
        auto* manager = new TirelSDKMgr();  // never destroyed: the game uses it until the process ends
        manager->initSDK();
        return manager;
    }();
    return *instance;
}

void TirelSDKMgr::initSDK() {
    const Settings& settings = Settings::shared();
    const platform::UserDefaults& defaults = platform_.get().userDefaults();

    std::string server = settings.defaultServerUrl();
    std::string cdn = settings.defaultCdnUrl();
    // An empty stored text counts as stored.
    if (auto stored = defaults.stringForKey("server_url")) {
        if (startsWith(*stored, "http:")) {
            // A full address: one host serves both roles.
            server = *stored;
            cdn = *stored;
        } else if (stored->find('.') != std::string::npos) {
            // A bare domain.
            server = "http://sdk." + *stored;
            cdn = "http://cdn." + *stored;
        }
        // Anything else (a single host label) keeps the defaults.
    }
    setServer_url(std::move(server));
    setCdn_server_url(std::move(cdn));
    setCdn_version(defaults.stringForKey("cdn_version").value_or(std::string(kDefaultCdnVersion)));
    setStyle_name(defaults.stringForKey("style_name").value_or(std::string(kDefaultStyleName)));

    initControll();
}

// Takes a snapshot of screen size, scale and orientation. openUrl() and deviceDescriptor() go on
// using these results until this runs again.
void TirelSDKMgr::initControll() {
    platform::Platform& host = platform_.get();
    platform::Application& application = host.application();
    const platform::Screen& screen = application.mainScreen();

    WebViewGeometry::Input input;
    input.width = screen.bounds().width();
    input.height = screen.bounds().height();
    input.scale = screen.scale();
    input.idiom = host.device().userInterfaceIdiom();
    input.orientation = application.statusBarOrientation();
    const WebViewGeometry::Result geometry = WebViewGeometry::compute(input);

    scaleValue_ = geometry.scaleValue;
    screenWidth_ = geometry.screenWidth;
    screenHeight_ = geometry.screenHeight;
    webViewWidth_ = geometry.webViewWidth;
    webViewHeight_ = geometry.webViewHeight;
}

void TirelSDKMgr::setStyleName(std::string styleName) { setStyle_name(std::move(styleName)); }

void TirelSDKMgr::setCredentials(std::optional<std::string> appId, std::optional<std::string> appKey,
                                 std::optional<std::string> inviterCode) {
    // Registered before the move below, which would leave no reliable text to register.
    if (appKey) platform_.get().log().addSecret(*appKey);
    appId_ = std::move(appId);
    appKey_ = std::move(appKey);
    inviterCode_ = std::move(inviterCode);
}

// Appends to the caller's vector, so each call needs a fresh one; a reused vector would carry a
// second timestamp and device entry. The signature is the MD5 of the sorted list, "&" and the app
// key.
std::string TirelSDKMgr::makeParams(std::vector<std::string>& entries, const std::string& roleName) {
    // Taken before anything is appended, so that the search for the role name covers the caller's
    // entries alone.
    const size_t callerCount = entries.size();
    const platform::Bundle& bundle = platform_.get().bundle();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();

    std::string descriptor = deviceDescriptor();
    // Spaces go before escaping, so a model "iPod touch" is sent as "iPodtouch".
    std::erase(descriptor, ' ');
    // Seconds since the Unix epoch, rounded and not cut off: 1000.7 is written as 1001.
    entries.push_back("timestamp=" + wholeNumber(now));
    entries.push_back("mobile_key=" + platform::Percent::escapeSignedList(descriptor));
    entries.push_back(entry("app_id", appId_));
    entries.push_back("ver=" + std::string(kProtocolVersion));
    entries.push_back(entry("app_name", bundle.infoString("CFBundleIdentifier")));
    entries.push_back(entry("app_ver", bundle.infoString("CFBundleShortVersionString")));
    // A missing inviter code leaves the entry out, whereas a missing app id is still sent with the
    // missing-value text.
    if (inviterCode_) entries.push_back("ivc=" + platform::Percent::escapeSignedList(*inviterCode_));

    // Sorts a copy. The vector itself keeps the caller's order, which the lookup at index 3 below
    // depends on.
    std::string list = SignedList::sortedAndJoined(entries);
    // The key is appended bare; it never leaves this function except inside the digest.
    const std::string sign = md5(list + "&" + appKey_.value_or(std::string(kMissingValue)));

    if (!roleName.empty()) {
        // The signature covers the raw role name; the list carries it escaped. The caller puts
        // the raw entry fourth; one found elsewhere among the caller's entries is taken as well,
        // so that a misplaced list never loses another entry in its place.
        auto callerEnd = entries.begin() + static_cast<std::ptrdiff_t>(callerCount);
        auto raw = (callerCount > 3 && startsWith(entries[3], kRoleNameKey))
                       ? entries.begin() + 3
                       : std::find_if(entries.begin(), callerEnd,
                                      [](const std::string& e) { return startsWith(e, kRoleNameKey); });
        if (raw != callerEnd) {
            // The iterators were taken after the last push_back, and this is their last use; the
            // next push_back may reallocate the vector.
            entries.erase(raw);
            // Built from roleName and not from the erased entry, so the two must hold the same
            // name or the signature will not fit the list.
            entries.push_back(std::string(kRoleNameKey) + platform::Percent::escapeSignedList(roleName));
            list = SignedList::sortedAndJoined(entries);
        } else {
            platform_.get().log().write(
                "makeParams: a role name was given but the entries carry no role_name entry; sent without it");
        }
    }
    // Added after sorting so that the signature stays last, where SignedList::withEscapedValues()
    // looks for it.
    return list + "&sign=" + sign;
}

std::string TirelSDKMgr::md5(std::string_view text) {
    // Hashes only what a C string would hold: text after a zero byte does not count, and without
    // one the whole text is kept.
    text = text.substr(0, text.find('\0'));
    unsigned char digest[16];
    // On failure the digest is the empty text, and makeParams() then ends its list with a bare
    // "&sign=".
    if (mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest) != 0) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char byte : digest) {
        // High half first, in lower case: the byte 0x1F becomes "1f", and 16 bytes give 32
        // characters.
        out.push_back(hex[byte >> 4]);
        out.push_back(hex[byte & 15]);
    }
    return out;
}

// Tells a missing value from an empty one: nothing gives the missing-value text, an empty text
// gives "key=". The value is written raw, so escaping is up to the caller.
std::string TirelSDKMgr::entry(std::string_view key, const std::optional<std::string>& value) {
    std::string text(key);
    text.push_back('=');
    text += value ? std::string_view(*value) : kMissingValue;
    return text;
}

// Gives four fields separated by "|": model with system version, screen size in pixels, identifier
// and web view size. A screen of 320 by 480 points at scale 2 gives "640_960" as the second field.
std::string TirelSDKMgr::deviceDescriptor() const {
    platform::Platform& host = platform_.get();
    const platform::Device& device = host.device();
    const platform::Screen& screen = host.application().mainScreen();
    // A platform that reports no scale counts as one pixel per point, as the geometry does.
    const double scale = screen.scale().value_or(1.0);

    std::string identifier;
    if (device.systemVersionValue() < 7) {
        // No address leaves the field empty; the list is built all the same.
        identifier = TirelGetWifiMac::macaddress(host).value_or("");
    } else {
        identifier = device.advertisingIdentifier();
    }

    // 0.5 is exact in binary floating point, so the comparison needs no tolerance. At that factor
    // a web view width of 320 is reported as 640.
    const bool doubled = scaleValue_ == 0.5f;
    const double viewWidth = doubled ? webViewWidth_ * 2.0 : webViewWidth_;
    const double viewHeight = doubled ? webViewHeight_ * 2.0 : webViewHeight_;

    std::string descriptor = device.model() + device.systemVersion();
    descriptor += "|" + wholeNumber(screen.bounds().width() * scale) + "_" + wholeNumber(screen.bounds().height() * scale);
    descriptor += "|" + identifier;
    descriptor += "|" + wholeNumber(viewWidth) + "_" + wholeNumber(viewHeight);
    return descriptor;
}

void TirelSDKMgr::openUrl(const std::shared_ptr<platform::ViewController>& parent, const std::string& address) {
    if (!parent) {
        platform_.get().log().write("openUrl: no parent view controller; no page shown");
        return;
    }
    // The address may carry a signed list, so it is logged through LogAddress and not as it
    // stands.
    platform_.get().log().debug("page: presenting " + platform::LogAddress::of(address));
    auto controller = std::make_shared<TirelViewController>(*this);
    controller->setView(webViewWidth_, webViewHeight_, screenWidth_, screenHeight_);
    auto view = controller->view();
    // openJSbyContent() searches for this tag; without it an open page would not be found.
    view->setTag(TirelViewController::kViewTag);
    parent->view()->addSubview(view);
    parent->addChildViewController(controller);
    controller->loadWebPageWithString(address);
    // As in UIKit, a child finds its navigation controller through its parent, so this is asked
    // only after the child was added. Outside a navigation controller there is no bar to hide.
    if (auto navigation = controller->navigationController()) navigation->setNavigationBarHidden(true);
}

void TirelSDKMgr::openJSbyContent(const std::shared_ptr<platform::ViewController>& parent, const std::string& message) {
    // A parent whose view was never loaded has no page on it.
    if (!parent || !parent->isViewLoaded()) return;
    // Climbs from the tagged view towards the root until a view's next responder is an SDK page
    // controller. The walk ends at a view without a superview, and the message is then only noted
    // in the debug log.
    for (auto view = parent->view()->viewWithTag(TirelViewController::kViewTag); view; view = view->superview()) {
        // A controller's root view answers its controller as next responder.
        if (auto target = std::dynamic_pointer_cast<TirelViewController>(view->nextResponder())) {
            target->loadWebPageWithJs(TirelViewController::successScript(message));
            return;
        }
    }
    platform_.get().log().debug("openJSbyContent: no SDK page is open on the view controller; the message is not shown");
}

void TirelSDKMgr::handOverZobrelOrder(const std::string& order, const std::shared_ptr<TirelViewController>& controller) {
    if (!zobrelHandler_) {
        platform_.get().log().write("zobrel: no payment service is connected; the order is dropped");
        return;
    }
    platform_.get().log().debug("zobrel: the page's order goes to the zobrel handler");
    // A copy: the handler may replace itself.
    const ZobrelHandler handler = zobrelHandler_;
    handler(order, controller);
}

// Returns a copy made under the lock; a reference would let the caller read the text while another
// thread replaces it.
std::string TirelSDKMgr::style_name() const {
    std::lock_guard lock(textsMutex_);
    return style_name_;
}

void TirelSDKMgr::setStyle_name(std::string v) {
    std::lock_guard lock(textsMutex_);
    style_name_ = std::move(v);
}

std::string TirelSDKMgr::cdn_server_url() const {
    std::lock_guard lock(textsMutex_);
    return cdn_server_url_;
}

// Each setter locks for itself, so a thread that reads both server addresses during a change may
// get one new and one old.
void TirelSDKMgr::setCdn_server_url(std::string v) {
    std::lock_guard lock(textsMutex_);
    cdn_server_url_ = std::move(v);
}

std::string TirelSDKMgr::server_url() const {
    std::lock_guard lock(textsMutex_);
    return server_url_;
}

void TirelSDKMgr::setServer_url(std::string v) {
    std::lock_guard lock(textsMutex_);
    server_url_ = std::move(v);
}

std::string TirelSDKMgr::cdn_version() const {
    std::lock_guard lock(textsMutex_);
    return cdn_version_;
}

// The argument is already the setter's own copy, so the lock is held just for the move.
void TirelSDKMgr::setCdn_version(std::string v) {
    std::lock_guard lock(textsMutex_);
    cdn_version_ = std::move(v);
}

}  // namespace tirel
