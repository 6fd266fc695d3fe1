/*
 * Shows the SDK's web pages over the game and turns the navigations they start into SDK actions.
 * An address that parses as an SdkCommand is not loaded: its source is checked, then it is carried
 * out as a notification, a stored setting, a login record or an order handed to the manager. The
 * sizes from setView() must be in place before the view loads, because viewDidLoad() lays
 * everything out from them and also attaches the delegate and the store-purchase observer. close()
 * takes effect once, and the flag it sets makes later commands and purchase notifications do
 * nothing.
 */
#include <tirel/sdk/class/TirelViewController.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "sdk/class/SavedSession.h"
#include "sdk/class/SdkCommand.h"
#include <tirel/sdk/class/TirelLoginInfo.h>
#include <tirel/sdk/class/TirelNotifications.h>
#include <tirel/sdk/class/TirelSDKMgr.h>
#include <tirel/platform/foundation/Error.h>
#include "platform/foundation/Html.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/foundation/Log.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Url.h>
#include "platform/foundation/WebOrigin.h"
#include <tirel/platform/foundation/UserDefaults.h>
#include "platform/foundation/Utf8.h"
#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/View.h>

namespace tirel {

namespace {

using platform::Platform;

constexpr double kSpinnerSize = 32;
constexpr double kBackdropAlpha = 0.3;
// What a web view reports as the address of an HTML text loaded without a base address.
constexpr std::string_view kBlankDocument = "about:blank";

// failurePage() joins these three pieces with two link targets between them. The head and the
// middle both end inside an open double-quoted href, so a target placed there must not contain a
// bare double quote.
constexpr std::string_view kFailurePageHead =
    "<html><head><meta name=\"viewport\" content=\"width=device-width,user-scalable=0\" /><style "
    "type=\"text/css\">\nbody{padding-top:50px;line-height:1.5em;font-size:14pt;text-align:center}\na{border:1px "
    "solid #ddd;padding:5px 10px;display:inline-block;margin:10px "
    "auto;text-decoration:none;}</style></head><body>网络连接异常,无法处理此请求!<br/><a href=\"";
constexpr std::string_view kFailurePageMiddle = "\">重新尝试</a><br/><a href=\"";
constexpr std::string_view kFailurePageTail = "\">返回游戏</a></body></html>";

// The message goes between these two pieces, inside a single-quoted script literal, which is why
// successScript() escapes it. The tail changes the hash only after the message has been assigned,
// so a page that reacts to the hash finds the message in place.
constexpr std::string_view kSuccessScriptHead = "(function(){Core.Data.success_msg='";
constexpr std::string_view kSuccessScriptTail = "';window.location.hash='#pay_result&force';})()";

void log(Platform& host, const std::string& message) { host.log().write("TirelViewController: " + message); }
void debug(Platform& host, const std::string& message) { host.log().debug("TirelViewController: " + message); }

// What a diagnostic may show of who started a navigation: scheme and host, never a path,
// query or fragment (a page's address carries its signed list).
std::string describeInitiator(const std::optional<std::string>& initiator) {
    if (!initiator) return "a document the web view does not name";
    const auto origin = platform::WebOrigin::of(*initiator);
    return origin ? "a document of " + origin->describe() : "a document without a host";
}

// The same for a document the web view shows or loads.
std::string describeDocument(const std::optional<std::string>& document) {
    if (!document) return "no document";
    const auto origin = platform::WebOrigin::of(*document);
    return origin ? "a document of " + origin->describe() : "a document without a host";
}

}  // namespace

// A page's command under the controller's own name, so that its public header need not name
// the SDK's command type.
struct TirelViewController::Command : SdkCommand {
    explicit Command(SdkCommand command) : SdkCommand(std::move(command)) {}
};

TirelViewController::TirelViewController(TirelSDKMgr& manager) : manager_(manager) {
    // Held: the platform's window comes to hold this controller.
    setPlatform(manager.platform().held());
}

// The observer is registered under this object's address, so it has to go before that address can
// belong to another object. This covers a controller that was destroyed without close().
TirelViewController::~TirelViewController() {
    // Also when the platform goes first, taking its windows and this controller with it.
    if (const auto host = platform().share()) host->notificationCenter().removeObserver(static_cast<const void*>(this));
    if (webView_) webView_->setDelegate({});
}

// Only stores the sizes. A view that is already loaded does not move; later changes of the screen
// come through viewWillTransitionToSize().
void TirelViewController::setView(int32_t webViewWidth, int32_t webViewHeight, int32_t screenWidth,
                                  int32_t screenHeight) {
    webViewWidth_ = webViewWidth;
    webViewHeight_ = webViewHeight;
    screenWidth_ = screenWidth;
    screenHeight_ = screenHeight;
}

// Subviews are added from back to front: first the backdrop, then the web view, so touches on the
// page reach the page and not the backdrop's button.
void TirelViewController::viewDidLoad() {
    const platform::Rect screen(0, 0, screenWidth_, screenHeight_);
    auto root = view();
    root->setFrame(screen);

    // The backdrop's button has no action: it takes every touch outside the web view, so that
    // the game underneath cannot be touched while a page is up.
    backdrop_ = platform::View::create(screen);
    backdrop_->setBackgroundColor(platform::Color::black(kBackdropAlpha));
    backdrop_->addSubview(platform::Button::create(platform::Rect(0, 0, screenWidth_, screenHeight_)));
    root->addSubview(backdrop_);

    webView_ = platform().get().makeWebView();
    // Without a web view the backdrop still stands, but no delegate or observer is registered.
    // Other methods therefore test webView_ before they use it.
    if (!webView_) {
        log(platform().get(), "the platform made no web view; no page can be shown");
        return;
    }
    webView_->setFrame(platform::Rect(0, 0, webViewWidth_, webViewHeight_));
    root->addSubview(webView_);
    // Needs the frame set above, because centring keeps the width and height it finds there.
    centreWebView(screenWidth_, screenHeight_);

    // The lock gives null when no shared pointer owns this object. The web view then gets no
    // delegate, and the observer below holds an empty reference and does nothing.
    auto self = std::static_pointer_cast<TirelViewController>(weak_from_this().lock());
    if (self) webView_->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self));
    // Stays hidden until webViewDidFinishLoad(), so the player does not see an empty web view
    // during the first load.
    webView_->setHidden(true);
    webView_->setUserInteractionEnabled(true);
    webView_->setScalesPageToFit(true);

    // The observer holds a weak reference, so the notification center does not keep the controller
    // alive. The raw pointer serves only as the key that removeObserver() needs.
    std::weak_ptr<TirelViewController> weak = self;
    platform().get().notificationCenter().addObserver(
        static_cast<const void*>(this), kIapNotification, nullptr, [weak](const platform::Notification& notification) {
            if (auto controller = weak.lock()) controller->receiveIap(notification);
        });
}

// Works in whole points, with the division truncating toward zero. A 600 by 500 web view on a 1024
// by 768 screen lands at (212, 134); on a width of 1023 the 423 left over gives x = 211. A web
// view wider than the screen gets a negative origin, so it sticks out on both sides.
void TirelViewController::centreWebView(int64_t screenWidth, int64_t screenHeight) {
    const platform::Rect frame = webView_->frame();
    const auto width = static_cast<int64_t>(frame.width()), height = static_cast<int64_t>(frame.height());
    const int64_t x = (screenWidth - width) / 2;
    const int64_t y = (screenHeight - height) / 2;
    webView_->setFrame(platform::Rect(static_cast<double>(x), static_cast<double>(y), frame.width(), frame.height()));
}

void TirelViewController::viewWillTransitionToSize(platform::Size size) {
    ViewController::viewWillTransitionToSize(size);
    // Before the view is loaded there is nothing to lay out, and viewDidLoad() will use the sizes
    // from setView(), not the size given here.
    if (!isViewLoaded()) return;
    const platform::Rect screen(0, 0, size.width, size.height);
    if (backdrop_) {
        backdrop_->setFrame(screen);
        // The button has a frame of its own, so it must grow with the backdrop; otherwise a strip
        // of the game could be touched after a rotation.
        for (const auto& button : backdrop_->subviews()) button->setFrame(screen);
    }
    if (!webView_) return;
    // The web view keeps its size and is only centred again. The spinner follows afterwards
    // because it takes its place from the web view's new centre.
    centreWebView(static_cast<int64_t>(size.width), static_cast<int64_t>(size.height));
    if (activityIndicator_) activityIndicator_->setCenter(webView_->center());
}

void TirelViewController::loadWebPageWithString(const std::string& address) {
    view();  // the web view comes with the view
    if (!webView_) return;
    // Ends the running load before the next one begins. If the web view reports that as a
    // cancelled load, didFailLoadWithError() does not show the failure page for it.
    if (webView_->isLoading()) webView_->stopLoading();
    platform::UrlRequest request;
    request.url = address;
    webView_->loadRequest(request);
}

// Unlike loadWebPageWithString(), this does not bring the view into being: a script that comes
// before the view is loaded is dropped, since there is no page to run it in.
void TirelViewController::loadWebPageWithJs(const std::string& script) {
    if (!webView_) return;
    if (webView_->isLoading()) webView_->stopLoading();
    webView_->runJavaScript(script);
}

// Sends the text twice: as received in the object, and percent-decoded in the last member. For
// "a%20b" an observer finds "a%20b" in the one and "a b" in the other.
void TirelViewController::postNotification(const std::string& name, const std::string& object) {
    platform().get().notificationCenter().post(
        platform::Notification{name, platform::Value(object), nullptr, platform::Percent::decodeUtf8(object)});
}

void TirelViewController::receiveIap(const platform::Notification& notification) {
    // close() leaves webView_ set, so the pointer alone does not tell that the page is gone.
    if (closed_ || !webView_) return;
    const std::string* script = notification.object.text();
    if (!script) {
        log(platform().get(), "ignored a store-purchase notification whose object is not a script text");
        return;
    }
    webView_->runJavaScript(*script);
}

// Returning true lets the web view load the address, false drops it. Parsing comes first so that
// ordinary addresses load whoever started them. A command gets false whether it is performed or
// refused, because its text is no page to load.
bool TirelViewController::shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                                     int /*navigationType*/) {
    const auto command = SdkCommand::parse(request.url);
    if (!command) return true;
    if (closed_) return false;
    if (!isOperatorSource(webView, request)) {
        log(platform().get(), "refused the command \"" + command->name() + "\" from " + describeInitiator(request.initiator) +
            ", which is not the operator's");
        return false;
    }
    // The command may close the page and release this controller, so nothing after this call may
    // touch a member.
    perform(Command(*command));
    return false;
}

bool TirelViewController::isOperatorAddress(const std::string& address) const {
    const auto origin = platform::WebOrigin::of(address);
    // The test for an origin is needed because two empty optionals compare equal: without it, an
    // address that has no origin would match a configured server address that has none either.
    return origin && (origin == platform::WebOrigin::of(manager_.cdn_server_url()) ||
                      origin == platform::WebOrigin::of(manager_.server_url()));
}

// Decides whether a command comes from the operator's own page. Without an initiator, only the
// failure page qualifies: the document must be blank and its HTML must equal the text last built.
// The test for an empty failurePage_ keeps a blank document with empty HTML from matching before
// any failure page exists.
bool TirelViewController::isOperatorSource(const platform::WebView& webView, const platform::UrlRequest& request) const {
    const auto document = webView.documentUrl();
    // The failure page is an HTML text of no origin: its link names no document.
    if (!request.initiator)
        return document == kBlankDocument && !failurePage_.empty() && webView.documentHtml() == failurePage_;
    if (isOperatorAddress(*request.initiator)) return true;
    // Only this controller loads requests into its web view: the document that its own load of
    // an operator address reached through redirects to another port or scheme is the
    // operator's too, and so are frames of its origin.
    const auto requested = webView.documentRequest();
    // Say a load of the operator's address on port 80 is redirected to port 8443. The initiator on
    // 8443 fails the direct comparison, but the requested address is the operator's and the
    // initiator shares the document's origin, so the command is accepted. A frame from another
    // host inside that page has a different origin and is refused.
    if (!requested || !document || !isOperatorAddress(requested->url)) return false;
    const auto origin = platform::WebOrigin::of(*request.initiator);
    return origin && origin == platform::WebOrigin::of(*document);
}

void TirelViewController::perform(const Command& command) {
    // The parent may hold the last reference; closing must not end this object mid-way.
    auto keepAlive = weak_from_this().lock();
    // Logs the command's name only, since its value can carry a login token or an order.
    debug(platform().get(), "the page sent the command \"" + command.name() + "\"" + (command.closesPage() ? "; the page closes" : ""));
    switch (command.kind()) {
        case SdkCommand::Kind::login:
            performLogin(command);
            break;
        case SdkCommand::Kind::pay:
            postNotification(tirelPaytNotification, command.value());
            break;
        case SdkCommand::Kind::center:
            postNotification(tirelCenterNotification, command.value());
            break;
        case SdkCommand::Kind::share:
            postNotification(tirelShareNotification, command.value());
            break;
        case SdkCommand::Kind::zobrel:
            if (auto order = command.order()) {
                manager_.handOverZobrelOrder(*order, std::static_pointer_cast<TirelViewController>(keepAlive));
            } else {
                log(platform().get(), "ignored a zobrel command without a readable order");
            }
            break;
        case SdkCommand::Kind::applePay:
            // Store purchases go through the game's own code and kIapNotification.
            break;
        case SdkCommand::Kind::changeServer:
            storeSetting("server_url", command);
            break;
        case SdkCommand::Kind::changeCdnVersion:
            storeSetting("cdn_version", command);
            break;
        case SdkCommand::Kind::changeStyleName:
            storeSetting("style_name", command);
            break;
        case SdkCommand::Kind::set:
            performSet(command);
            break;
        case SdkCommand::Kind::open:
            performOpen(command);
            break;
        case SdkCommand::Kind::error:
            postNotification(tirelErrorNotification, command.value());
            break;
        case SdkCommand::Kind::exit:
            postNotification(tirelExitNotification, command.value());
            break;
        case SdkCommand::Kind::unknown:
            log(platform().get(), "ignored the unknown command \"" + command.name() + "\"");
            break;
    }
    // Closing comes last, so observers of the notifications posted above run while the page is
    // still attached.
    if (command.closesPage()) close();
}

// The order matters: the record and the saved session are complete before the login notification
// goes out, because that notification carries an empty object and its observers have to look the
// values up.
void TirelViewController::performLogin(const Command& command) {
    const SdkCommand::LoginValues values = command.loginValues();
    Platform& host = platform().get();
    // Registered before the token is passed on, so that no later log message can show it.
    host.log().addSecret(values.token);

    TirelLoginInfo& record = manager_.loginInfo();
    record.setOpenId(values.openId);
    record.setToken(values.token);
    record.setTimestamp(values.timestamp);

    // Registers the login key as a secret; a key the keychain refuses is reported there.
    SavedSession::store(host, values.openId, values.loginKey);
    host.userDefaults().synchronize();
    postNotification(tirelLoginNotification, "");
}

void TirelViewController::storeSetting(const char* key, const Command& command) {
    const auto value = command.restAfterFirstEquals();
    // A command without a value leaves the stored setting as it was.
    if (!value) return;
    platform::UserDefaults& defaults = platform().get().userDefaults();
    defaults.setObject(key, platform::Value(*value));
    defaults.synchronize();
}

void TirelViewController::performSet(const Command& command) {
    const auto pairs = command.queryPairs();
    if (!pairs) return;
    Platform& host = platform().get();
    for (const auto& pair : *pairs) {
        // A value that does not decode removes its key rather than storing anything.
        const auto value = platform::Percent::decodeUtf8(pair.value);
        // The key is used as it stands in the query; only the value is percent-decoded. Pairs are
        // applied in order, so the last of several with the same key wins.
        const std::string key(pair.key);
        // The login key goes to the keychain and not to the user defaults. A refused change is
        // logged, and the remaining pairs are still applied.
        if (key == SavedSession::kLoginKeyKey) {
            if (value) host.log().addSecret(*value);
            const bool stored = value ? host.keychain().setString(key, *value) : host.keychain().removeKey(key);
            if (!stored) log(platform().get(), "could not change the login key");
        } else if (value) {
            host.userDefaults().setObject(key, platform::Value(*value));
        } else {
            host.userDefaults().removeObject(key);
        }
    }
    host.userDefaults().synchronize();
}

void TirelViewController::performOpen(const Command& command) {
    const auto address = command.restAfterFirstEquals();
    if (!address) return;
    // Checked before the application is asked, so openURL() only receives text that parses. The
    // log messages leave the address out.
    if (!platform::Url::parse(*address)) {
        log(platform().get(), "the open command's text is not a valid address; nothing opened");
        return;
    }
    if (!platform().get().application().openURL(*address)) log(platform().get(), "no application opens the open command's address");
}

void TirelViewController::webViewDidStartLoad(platform::WebView& webView) {
    debug(platform().get(), "loading " + describeDocument(webView.request() ? std::optional(webView.request()->url) : std::nullopt));
    // Loads can start again before the former one ends; removing the old spinner first keeps a
    // single one on screen.
    removeSpinner();
    auto spinner = platform::ActivityIndicatorView::create(platform::ActivityIndicatorView::Style::white);
    spinner->setFrame(platform::Rect(0, 0, kSpinnerSize, kSpinnerSize));
    // The web view and the spinner are both children of the root view, so the centre can be taken
    // over without converting coordinates. The spinner is added later and therefore lies on top.
    if (webView_) spinner->setCenter(webView_->center());
    spinner->startAnimating();
    view()->addSubview(spinner);
    activityIndicator_ = std::move(spinner);
}

void TirelViewController::webViewDidFinishLoad(platform::WebView& webView) {
    // Must come before the web view is unhidden, because the message reports whether this load is
    // the one that shows it.
    debug(platform().get(), "loaded " + describeDocument(webView.documentUrl()) + (webView.isHidden() ? "; the page is shown" : ""));
    // The page becomes visible once its first load has finished.
    if (webView.isHidden()) webView.setHidden(false);
    removeSpinner();
}

// The failure page is itself a load, so its end passes through webViewDidFinishLoad() and shows
// the web view even when the first page never arrived.
void TirelViewController::didFailLoadWithError(platform::WebView& webView, const platform::Error& error) {
    removeSpinner();
    // A load cancelled because another one started is no failure of the page.
    if (error.code == platform::url_error::kCancelled) return;
    log(platform().get(), "a page could not be loaded (" + error.domain + " " + std::to_string(error.code) + "); showing the failure page");
    const auto failed = webView.request();
    // Kept in the member before loading, because isOperatorSource() recognises the page by
    // comparing the document's HTML with it. Without a known request the retry link has an empty
    // address.
    failurePage_ = failurePage(failed ? failed->url : std::string());
    webView.loadHTMLString(failurePage_, "");
}

void TirelViewController::removeSpinner() {
    if (!activityIndicator_) return;
    activityIndicator_->stopAnimating();
    activityIndicator_->removeFromSuperview();
    activityIndicator_.reset();
}

// The flag is set first, so a nested call returns at once. Leaving the parent can drop the last
// reference from outside, and the observer is removed after that, so keepAlive must last to the
// end.
void TirelViewController::close() {
    if (closed_) return;
    closed_ = true;
    auto keepAlive = weak_from_this().lock();
    if (webView_) {
        webView_->removeFromSuperview();
        webView_->setDelegate({});
    }
    // Asking for view() would load a view that does not exist yet, only to remove it.
    if (isViewLoaded()) view()->removeFromSuperview();
    removeFromParentViewController();
    platform().get().notificationCenter().removeObserver(static_cast<const void*>(this));
}

std::string TirelViewController::successScript(const std::string& message) {
    // The platform's texts are always UTF-8; repairing first keeps a broken message from
    // reaching the script engine as such.
    const std::string text = platform::Utf8::repaired(message);
    std::string script(kSuccessScriptHead);
    // Goes byte by byte. In UTF-8 each byte of a multi-byte character is 0x80 or above, so none
    // can be mistaken for a quote or a backslash. The text "it's" becomes "it\'s".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == '\'') {
            script.push_back('\\');
            script.push_back(c);
        } else if (c == '\n') {
            script += "\\n";
        } else if (c == '\r') {
            script += "\\r";
        } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
            script += "\\u2028";
            // U+2028 takes three bytes: two are skipped here and the third by the loop's own step.
            // It is escaped because older script engines treat it as a line end, which would break
            // the literal.
            i += 2;
        } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
            script += "\\u2029";
            i += 2;
        } else {
            script.push_back(c);
        }
    }
    script += kSuccessScriptTail;
    return script;
}

std::string TirelViewController::failurePage(const std::string& retryAddress) {
    std::string page(kFailurePageHead);
    // The address comes from the failed request and may contain quotes or ampersands; escaping
    // keeps it inside the href.
    page += platform::Html::escapeAttribute(retryAddress);
    page += kFailurePageMiddle;
    page += kNetworkErrorCommand;
    page += kFailurePageTail;
    return page;
}

}  // namespace tirel
