#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/Error.h>

namespace tirel::platform {
class Value;
class ViewController;
}  // namespace tirel::platform

namespace tirel {

class PayResult;
class TirelLoginInfo;
class TirelViewController;
class ZobrelSDK;

// The one object through which the game uses the game-service SDK. It holds the configuration
// (the operator's SDK-server and CDN addresses, the page style and the CDN version), the web
// view's geometry measured at start, the identity the game hands over at login, and builds the
// signed parameter list that goes with every page and request.
//
// The shared instance (getInstance) lives for the rest of the process. Run-loop thread only,
// except the four address and style texts, which are replaced and read as whole values and may
// be read from any thread.
class TIREL_EXPORT TirelSDKMgr {
public:
    // The CDN version and style folder used when nothing is stored.
    static constexpr std::string_view kDefaultCdnVersion = "201504211";
    static constexpr std::string_view kDefaultStyleName = "sdk";
    // Protocol version of the SDK, the "ver" entry of every signed list.
    static constexpr std::string_view kProtocolVersion = "20150727";
    // How a missing value is written into a text, as the platform writes a missing object.
    static constexpr std::string_view kMissingValue = "(null)";

    // A manager with nothing configured yet (empty texts, zero sizes); initSDK() configures it.
    // It works with the given platform (by default the installed one), and so does everything
    // it makes: its pages, their web views, stores and notifications. One given a platform of
    // its own also has its own login record and its own payment facade (with its own gateway
    // client) on that platform; one that follows the installed platform uses the shared ones
    // (TirelLoginInfo::getInstance, ZobrelSDK::defaultService). The game uses getInstance();
    // a host may make its own, e.g. one per game on one platform each.
    explicit TirelSDKMgr(platform::PlatformBinding platform = {});
    ~TirelSDKMgr();
    TirelSDKMgr(const TirelSDKMgr&) = delete;
    TirelSDKMgr& operator=(const TirelSDKMgr&) = delete;

    // The shared manager: created and configured (initSDK) by the first call, thread-safely,
    // never destroyed.
    static TirelSDKMgr& getInstance();

    // The platform the manager works with; what it makes is given it.
    const platform::PlatformBinding& platform() const { return platform_; }
    // The login record its logins fill (see the constructor).
    TirelLoginInfo& loginInfo() const;
    // The payment facade its pay pages hand orders to and checkZorbel passes replies to (see
    // the constructor).
    ZobrelSDK& paymentService() const;

    // Reads the configuration from the user-defaults store ("server_url", "cdn_version",
    // "style_name", each falling back to its default) and then runs initControll(). May be
    // called again: it reads the stored values and measures the screen afresh.
    void initSDK();
    // Measures the main screen, its scale, the device's idiom and the status-bar orientation and
    // sets scaleValue, screenWidth, screenHeight, webViewWidth and webViewHeight.
    void initControll();
    // Chooses the style folder of the pages opened from now on.
    void setStyleName(std::string styleName);

    // Records what a login call hands over: the application id and key that sign every later
    // list, and the inviter code sent as "ivc" (none when absent). Replaces earlier values. The
    // key is registered with the log as a secret; it is never sent or written anywhere.
    void setCredentials(std::optional<std::string> appId, std::optional<std::string> appKey,
                        std::optional<std::string> inviterCode);

    // The signed parameter list. Appends the standard entries (timestamp, mobile_key, app_id,
    // ver, app_name, app_ver, and ivc when there is an inviter code) to `entries` itself, sorts a
    // copy by character code, joins it with "&" and signs it with md5(list + "&" + application
    // key). With a non-empty role name, the caller's raw "role_name=" entry (the fourth) is
    // replaced by the escaped one after signing. Returns list + "&sign=" + signature. The result
    // is never logged.
    std::string makeParams(std::vector<std::string>& entries, const std::string& roleName);
    // MD5 (RFC 1321) of the text's bytes up to the first zero byte, as 32 lower-case hex digits.
    static std::string md5(std::string_view text);
    // "key=value", with kMissingValue for a missing value.
    static std::string entry(std::string_view key, const std::optional<std::string>& value);

    // 1.0 when the screen was 768 or 1536 points wide at the last initControll, else 0.5.
    // Read-only; the geometry sets it.
    float scaleValue() const { return scaleValue_; }

    // The web view's and the screen's sizes in points, as measured (initControll) or set.
    int32_t webViewWidth() const { return webViewWidth_; }
    void setWebViewWidth(int32_t v) { webViewWidth_ = v; }
    int32_t webViewHeight() const { return webViewHeight_; }
    void setWebViewHeight(int32_t v) { webViewHeight_ = v; }
    int32_t screenWidth() const { return screenWidth_; }
    void setScreenWidth(int32_t v) { screenWidth_ = v; }
    int32_t screenHeight() const { return screenHeight_; }
    void setScreenHeight(int32_t v) { screenHeight_ = v; }

    // The style folder of the hosted pages.
    std::string style_name() const;
    void setStyle_name(std::string v);
    // The CDN base; page paths are appended after a "/".
    std::string cdn_server_url() const;
    void setCdn_server_url(std::string v);
    // The SDK server's base; request paths are appended after a "/".
    std::string server_url() const;
    void setServer_url(std::string v);
    // The version tag every page address carries as its query.
    std::string cdn_version() const;
    void setCdn_version(std::string v);

    // Presents a hosted page: a new TirelViewController, sized by this manager's geometry,
    // whose root view (tag TirelViewController::kViewTag) goes on top of the parent's view and
    // which becomes the parent's child; it loads `address` at once. Each call adds one more
    // controller; the parent holds it until the page closes it. Nothing happens without a parent.
    void openUrl(const std::shared_ptr<platform::ViewController>& parent, const std::string& address);
    // Shows a payment's message in the pay page opened on `parent`: runs
    // TirelViewController::successScript(message) in the first SDK controller found under the
    // parent's view (depth first, the view added first before later ones). Does nothing when
    // no SDK controller is open there.
    void openJSbyContent(const std::shared_ptr<platform::ViewController>& parent, const std::string& message);

    // The wallet hand-off of a pay page's zobrel command: called with the order (decoded) and
    // the controller that received it, which stays open so that the handler can later show the
    // payment's result in it (controller->loadWebPageWithJs(TirelViewController::successScript(
    // memo))). It starts as walletPaymentHandler(); without one (nullptr) orders are dropped
    // with a diagnostic. The handler is copied; run-loop thread only.
    using ZobrelHandler =
        std::function<void(const std::string& order, const std::shared_ptr<TirelViewController>& controller)>;
    // Replaces the zobrel handler (nullptr: orders are dropped with a diagnostic).
    void setZobrelHandler(ZobrelHandler handler) { zobrelHandler_ = std::move(handler); }
    // Hands an order to the zobrel handler; TirelViewController calls it for the zobrel command.
    void handOverZobrelOrder(const std::string& order, const std::shared_ptr<TirelViewController>& controller);
    // The payment of a zobrel command: ZobrelSDK::defaultService().payOrder with the order, the
    // main bundle's "CFBundleIdentifier" as the scheme the wallet app reopens the game with,
    // and a callback that holds the controller and runs the success script with the result's
    // "memo" (the empty text when it has none) in that same controller.
    static ZobrelHandler walletPaymentHandler();
    // Takes a payment's result, typed.
    using PayResultHandler = std::function<void(const PayResult& result)>;
    // walletPaymentHandler(), which then also hands the result to `observer` (when set).
    static ZobrelHandler walletPaymentHandler(PayResultHandler observer);

    // Gives the game each result of the pay page's wallet payments as a PayResult (status
    // code, memo, result text), after the SDK has shown its memo in the page: the result of
    // every order the page's zobrel command started (through the zobrel handler this manager
    // starts with; a handler of the game's own passes it on with walletPaymentHandler(observer)),
    // and the payment replies checkZorbel delivers to its standby callback. Replaces no handler;
    // nullptr stops it. Run-loop thread only.
    void setPayResultHandler(PayResultHandler handler);

    // Passes an address that reopened the game to the payment facade; the game may pass every
    // address it is opened with. Host exactly "fendix": the payment reply
    // (ZobrelSDK::processOrderWithPaymentResult); then, independently, host exactly
    // "platformapi": the portal authorisation reply (ZobrelSDK::processAuthResult). The standby
    // callback of both, used when no callback is pending (the game was restarted), shows the
    // result's "memo" in the pay page open on `parent` (openJSbyContent). Any other address,
    // also one whose host differs only in letter case, is ignored. Run-loop thread only.
    void checkZorbel(const std::string& url, const std::shared_ptr<platform::ViewController>& parent);
    // The store-purchase callback entry point: it accepts any three objects and has no effect;
    // the game's store-purchase code talks to the page through TirelViewController::
    // kIapNotification instead.
    void applePayCallBack(const platform::Value& first, const platform::Value& second, const platform::Value& third);

    // The game-server id of the last pay page opened.
    const std::optional<std::string>& serverId() const { return serverId_; }
    void setServerId(std::optional<std::string> v) { serverId_ = std::move(v); }

    // Login. The four forms are one call: the shorter ones pass the empty text for the inviter
    // code, the user name and the password they lack. The call replaces the application id and
    // key that sign every later list (the key, the user name and the password are registered
    // with the log as secrets) and sets the inviter code: the main bundle's "Tirel_SDK_IVC" (none without it)
    // for an empty one, none for an absent one. The list carries the user name and password
    // when both are given, else the saved session's open id and login key when an open id is
    // saved, else nothing of the caller's. Every call saves the time under "last_open_time"
    // before it decides: with "auto_login" exactly "1" and more than 600 seconds since the
    // previous call (or since a page opener removed the time), it first logs the saved account
    // in with one synchronous GET to the SDK server (blocking the calling thread for at most
    // Settings::autoLoginTimeout); success saves the reply's values, fills TirelLoginInfo and
    // posts "TirelLogin", and no page is shown. Otherwise, and on every failure of that
    // request, the login page opens on `parent` with the same list. Run-loop thread only.
    void openLogin(const std::string& appId, const std::string& appKey,
                   const std::shared_ptr<platform::ViewController>& parent);
    void openLogin(const std::string& appId, const std::string& appKey,
                   const std::shared_ptr<platform::ViewController>& parent,
                   const std::optional<std::string>& inviterCode);
    void openLogin(const std::string& appId, const std::string& appKey,
                   const std::shared_ptr<platform::ViewController>& parent, const std::string& userName,
                   const std::string& password);
    void openLogin(const std::string& appId, const std::string& appKey,
                   const std::shared_ptr<platform::ViewController>& parent,
                   const std::optional<std::string>& inviterCode, const std::string& userName,
                   const std::string& password);

    // Hosted pages, each opened on `parent` with the saved session's open id and login key in
    // its signed list; each removes "last_open_time", so that the next login call may log in
    // automatically at once. The pay pages also carry the server id, the role name (signed
    // raw, sent escaped), the amount ("amout") and the callback, all as the game gives them,
    // and set serverId(); a pay call with an empty server id or role name does nothing at all.
    // Run-loop thread only, after a login call.
    void openCenter(const std::shared_ptr<platform::ViewController>& parent);
    void openPay(const std::string& serverId, const std::string& roleName, const std::string& callback,
                 const std::shared_ptr<platform::ViewController>& parent);
    void openPay(const std::string& serverId, const std::string& roleName, const std::string& amount,
                 const std::string& callback, const std::shared_ptr<platform::ViewController>& parent);
    void openShare(const std::shared_ptr<platform::ViewController>& parent);

    // Sends one event report to the SDK server: a POST of "type=focus-c" to "/service/log" with
    // the saved session, the key, the data, the remark and the server in the signed list as
    // query, with a time-out of Settings::eventLogTimeout. Returns at once; the answer is
    // ignored and nothing is retried. A report whose values make the address invalid (a space
    // in the remark) is not sent; a diagnostic says so. Run-loop thread only.
    void log(const std::string& server, const std::string& key, int64_t data, const std::string& remark);
    // What became of an event report.
    struct LogResult {
        bool sent = false;                     // false: the values make no valid address
        std::optional<int> status;             // the server's HTTP status, when it answered
        std::optional<platform::Error> error;  // the transport's error, when it did not
    };
    // Takes what became of an event report.
    using LogCompletion = std::function<void(const LogResult& result)>;
    // The same, then `completion` on a later run-loop task with what became of the report (the
    // answer is still not looked into, and nothing is retried).
    void log(const std::string& server, const std::string& key, int64_t data, const std::string& remark,
             LogCompletion completion);

private:
    // Model and version, resolution in pixels, device identifier, web-view size: "|"-joined.
    std::string deviceDescriptor() const;

    // Saves this call's time under "last_open_time" and tells whether the automatic login is
    // due: "auto_login" exactly "1" and more than 600 seconds since the time saved before.
    bool recordLoginCall();
    // The automatic login with the login call's signed list; true when it logged in.
    bool autoLogin(const std::string& params);
    // A page opener's common steps once its address is built: removes "last_open_time", signs
    // the saved session followed by `entries` and presents the page on `parent`.
    void openSessionPage(const std::string& pageAddress, const std::vector<std::string>& entries,
                         const std::string& roleName, const std::shared_ptr<platform::ViewController>& parent);

    // Calls the handler in `slot` as it stands when a result comes.
    static PayResultHandler observerOf(std::shared_ptr<PayResultHandler> slot);
    // walletPaymentHandler(observer) with `own` in place of the shared one (nullptr: the shared
    // one, looked up when an order comes); `own` must outlive the handler.
    static ZobrelHandler walletPaymentHandler(ZobrelSDK* own, PayResultHandler observer);

    platform::PlatformBinding platform_;
    // A manager of a platform of its own: its record and facade.
    std::unique_ptr<TirelLoginInfo> ownLoginInfo_;
    std::unique_ptr<ZobrelSDK> ownFacade_;
    std::optional<std::string> appId_;
    std::optional<std::string> appKey_;
    std::optional<std::string> inviterCode_;
    float scaleValue_ = 0;
    // Kind of the hosted page opened last (0 login, 1 center, 2 pay, 3 pay with amount,
    // 4 share); the page openers set it.
    int32_t tag_ = 0;
    int32_t webViewWidth_ = 0;
    int32_t webViewHeight_ = 0;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;

    mutable std::mutex textsMutex_;  // guards the four texts below
    std::string style_name_;
    std::string cdn_server_url_;
    std::string server_url_;
    std::string cdn_version_;

    std::optional<std::string> serverId_;

    // Shared with the callbacks of payments under way, which may outlive this manager.
    std::shared_ptr<PayResultHandler> payResultHandler_ = std::make_shared<PayResultHandler>();
    ZobrelHandler zobrelHandler_;
};

}  // namespace tirel
