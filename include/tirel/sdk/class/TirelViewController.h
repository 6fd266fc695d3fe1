#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {
class ActivityIndicatorView;
struct Notification;
}  // namespace tirel::platform

namespace tirel {

class TirelSDKMgr;

// Shows one hosted page of the operator over the game: a dimmed backdrop that takes every
// touch, the page's web view centred on it, and a spinner while a page loads. It watches every
// address the page navigates to: an "sdk" address is a command, never loaded, and
// turned into a notification to the game, a stored setting, an address opened by the system
// or a wallet payment; the commands that finish the page's job take the controller off the
// screen. A page that cannot be loaded is replaced by the failure page, whose link back to the
// game is an error command.
//
// Commands are taken only from the operator's own documents and frames: the web view names
// the document (or frame) that started each navigation, and a command counts when that
// document's scheme, host and port are those of the manager's CDN or SDK server, or those of
// the document on show when the controller's own load of such an address reached it through
// redirects (another port, https). A redirect of the controller's own load of such an address
// counts as well, and so does the failure page's link, which names no document. The document
// on show is the one the web view committed, also while it still loads. An "sdk" address from
// any other document or frame (a third-party page the player followed a link to, an
// advertisement's frame, also when the player taps it) is refused and ignored, so that such a
// page cannot change the stored server address, plant a login key or open addresses.
//
// Made by TirelSDKMgr::openUrl and held by its parent controller (shared_ptr, as every
// controller) until it closes; the web view holds it weakly as its delegate. `manager` gives
// the operator's addresses and the wallet hand-off; it must outlive the controller (the shared
// manager lives for ever). Run-loop thread only.
class TIREL_EXPORT TirelViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    // The tag of the controller's root view, by which openJSbyContent finds it.
    static constexpr int kViewTag = 10001;
    // The notification the game's store-purchase code posts with a script text as its object;
    // every open controller runs that script in its page.
    static constexpr const char* kIapNotification = "TirelIapController";
    // The failure page's link back to the game.
    static constexpr const char* kNetworkErrorCommand = "sdk://error?msg=network_error";

    // A controller of the manager's pages; TirelSDKMgr::openUrl makes them.
    explicit TirelViewController(TirelSDKMgr& manager);
    ~TirelViewController() override;
    TirelViewController(const TirelViewController&) = delete;
    TirelViewController& operator=(const TirelViewController&) = delete;

    // Sets the four sizes, in points. Call before the view is first requested: viewDidLoad
    // builds the view from them.
    using platform::ViewController::setView;
    // Sets the four sizes; before the view is first asked for.
    void setView(int32_t webViewWidth, int32_t webViewHeight, int32_t screenWidth, int32_t screenHeight);

    // The web view's and the screen's sizes in points.
    int32_t webViewWidth() const { return webViewWidth_; }
    void setWebViewWidth(int32_t v) { webViewWidth_ = v; }
    int32_t webViewHeight() const { return webViewHeight_; }
    void setWebViewHeight(int32_t v) { webViewHeight_ = v; }
    int32_t screenWidth() const { return screenWidth_; }
    void setScreenWidth(int32_t v) { screenWidth_ = v; }
    int32_t screenHeight() const { return screenHeight_; }
    void setScreenHeight(int32_t v) { screenHeight_ = v; }

    // Builds the view: frame (0, 0, screen size), the backdrop (black at 30 %, with a button
    // as large as itself and no action), the web view made by the platform, hidden until its
    // first load finishes and centred (overhanging equally on both sides when larger than the
    // screen), and starts observing kIapNotification.
    void viewDidLoad() override;

    // Stops any load in progress and loads the address (a plain request).
    void loadWebPageWithString(const std::string& address);
    // Stops any load in progress, then runs the script in the current page; the result is
    // ignored. The wallet hand-off shows a payment's message this way (successScript).
    void loadWebPageWithJs(const std::string& script);
    // Posts a notification with a text object through the default notification centre, at once;
    // the notification's unescapedText is the text percent-decoded.
    void postNotification(const std::string& name, const std::string& object);

    // The pages turn with the game.
    bool shouldAutorotateToInterfaceOrientation(int /*orientation*/) const override { return true; }
    // Turned to a screen of `size`: the view and the backdrop fill it, and the web view (its
    // size kept) and the spinner are centred on it again, in whole points as at opening.
    void viewWillTransitionToSize(platform::Size size) override;

    // Whether a closing command took the controller off the screen. It then receives no
    // navigation requests and no notifications any more.
    bool isClosed() const { return closed_; }

    // The web view's delegate. An "sdk" address is refused, whatever it commands, and carried
    // out when it comes from an operator document (see above); any other address loads.
    bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                    int navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // The script that puts `message` into the pay page's result view: it sets
    // Core.Data.success_msg and then the fragment "#pay_result&force". The message is written
    // as the content of a single-quoted script string, with backslash, single quote, line
    // feed, carriage return, U+2028 and U+2029 escaped, so that it cannot end the string.
    static std::string successScript(const std::string& message);
    // The failure page, its link to try again going to `retryAddress` (HTML-escaped, so that an
    // address cannot add markup to the page) and its link back to the game to
    // kNetworkErrorCommand.
    static std::string failurePage(const std::string& retryAddress);

private:
    void receiveIap(const platform::Notification& notification);
    // Whether the document or frame that started the navigation to `request` may send commands.
    bool isOperatorSource(const platform::WebView& webView, const platform::UrlRequest& request) const;
    // Whether `address` is of the CDN's or the SDK server's origin.
    bool isOperatorAddress(const std::string& address) const;
    // A page's command as the SDK reads it; defined in the source.
    struct Command;
    void perform(const Command& command);
    void performLogin(const Command& command);
    void performSet(const Command& command);
    void performOpen(const Command& command);
    void storeSetting(const char* key, const Command& command);
    void removeSpinner();
    // Whole-point origins, truncated toward zero; a web view larger than the screen overhangs
    // by the same amount on both sides.
    void centreWebView(int64_t screenWidth, int64_t screenHeight);
    // Takes the web view and the controller's view off the screen, leaves the parent and stops
    // observing notifications.
    void close();

    TirelSDKMgr& manager_;
    std::shared_ptr<platform::View> backdrop_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ActivityIndicatorView> activityIndicator_;
    int32_t webViewWidth_ = 0;
    int32_t webViewHeight_ = 0;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    // The failure page last loaded, to recognise it as the document on show.
    std::string failurePage_;
    bool closed_ = false;
};

}  // namespace tirel
