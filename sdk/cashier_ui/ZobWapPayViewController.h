#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/cashier_ui/StatusBarOrientationObserver.h"
#include "sdk/cashier_ui/ZobH5WapViewToolbar.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/Value.h>
#include "platform/foundation/WebOrigin.h"
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/WebView.h>
#include <tirel/platform/uikit/WebViewProgressView.h>

namespace tirel {

// The payment SDK's in-app web cashier: a full-screen controller that shows one page of the
// payment service, watches every address the page navigates to and closes itself when the page
// reaches an agreed address, handing the dictionary built from that address to its callback.
// While a page loads it shows a simulated progress bar and a toolbar with close and refresh
// buttons; it follows the interface orientation by itself, since its view sits straight on the
// application's first window.
//
// Agreed addresses, tested in this order on the request's address text (case-sensitive), each
// refusing the load and closing the cashier:
// 1. "sdklite://...": with host "h5quit" and a non-empty query, the query's pairs; otherwise
//    no result. The cashier's own commands count only from its own pages: the web view names
//    the document (or frame) that started each navigation, and the command counts when that
//    document is of the start address's origin or of an origin a load of the start address
//    ended at after redirects (learnt from the document the web view committed for that
//    load), or when a load of the start address is redirected to it. From any other document
//    or frame (a third-party page the cashier navigated to, a frame of another site, also when
//    the player taps it) the command is refused and ignored, so that such a page cannot hand
//    the merchant a result.
// 2. an address that begins with the return-address prefix (when it is present and not
//    empty): its query's pairs, or no result without a query. From any document, as a bank's
//    page may lead there; such a reply cannot be authenticated, so a merchant confirms a
//    payment with its own server.
// 3. exactly the payment service's quit address (Settings::serviceQuitUrl): "end_code" "6001",
//    the session-timeout memo and an empty "result".
// A cashier closes at most once: once a quit has begun, agreed addresses are refused and
// ignored, and a second quit does nothing.
//
// Held by shared_ptr (create(), or std::make_shared), as its web view and toolbar reach it
// through weak references; the route keeps it as long as it likes, also after it closed.
// The view is built on the first view() request, which starts the first load. Run-loop thread
// only; the callback runs on the run loop, after the view has left the window.
class ZobWapPayViewController : public platform::ViewController, public platform::WebViewDelegate {
public:
    // The cashier's raw result: a dictionary of text to text, or nothing (Value()).
    using ResultBlock = std::function<void(const platform::Value& result)>;

    static constexpr float kStatusBarHeight = 20;
    static constexpr double kRequestTimeout = 30;
    static constexpr double kQuitAnimationDuration = 0.2;
    static constexpr double kProgressInterval = 0.02;
    static constexpr float kProgressStart = 0.001f;
    static constexpr double kToolbarHeight = 44;
    static constexpr double kProgressHeight = 2;
    static constexpr const char* kCommandPrefix = "sdklite://";
    static constexpr const char* kCommandQuitHost = "h5quit";
    static constexpr const char* kEndCodeUserQuit = "6001";
    static constexpr const char* kMemoServiceQuit = "session超时或者界面加载异常，用户点击退出";
    static constexpr const char* kMemoLoadFailed = "Wap收银台加载失败";

    // Stores the page address, the callback and the return-address prefix; loads nothing yet.
    ZobWapPayViewController(std::string url, std::optional<std::string> params, ResultBlock result);
    ~ZobWapPayViewController() override;
    static std::shared_ptr<ZobWapPayViewController> create(std::string url, std::optional<std::string> params,
                                                           ResultBlock result);
    // The same on `platform` (held, as its window holds the cashier): its screen, status bar,
    // web view and run loop. The forms without one use the installed platform.
    static std::shared_ptr<ZobWapPayViewController> create(const platform::PlatformBinding& platform,
                                                           std::string url, std::optional<std::string> params,
                                                           ResultBlock result);

    // Builds the view: notes the status bar (hidden: no room is kept for it; visible: its style
    // is saved and set to the default), a white background, the pre-8 sizing, the web view
    // (whole bounds in landscape from system version 7, else below the status bar), the first
    // load (GET, cache data else load, 30 s) and the orientation observation.
    void viewDidLoad() override;
    void didReceiveMemoryWarning() override;

    // Web view delegate: the agreed addresses close the cashier (see above); load start and
    // finish drive the progress bar and the toolbar; a failure changes nothing.
    bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                    int navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

    // The pairs of a query: pieces split at "&", each split at "="; only a piece with exactly
    // one "=" counts; keys and values as they stand (no decoding); a later key wins.
    // Always a dictionary, possibly empty. Needs no cashier.
    static platform::Value resultDicWithQuery(const std::string& query);

    // Closes the cashier and delivers `result` (a dictionary or nothing): without a callback
    // at once and silently; with one, after a 0.2 s slide-out to the right-hand edge, then
    // quitWapCashier() and the callback. Nothing once a quit has begun.
    void quitWithResult(const platform::Value& result, ResultBlock completion);
    // Takes the cashier off the screen at once, delivering nothing: the web view stops
    // reporting here, the view leaves its superview, the progress timer stops, and a status-bar
    // style saved at opening is restored.
    void quitWapCashier();

    // Toolbar and simulated load progress.
    // Makes the toolbar (first call: along the bottom edge, with close and refresh callbacks
    // that hold this controller weakly) visible.
    void showToolbar();
    void hideToolbar();
    // Makes the progress bar on first use, sets it to 0.001 and restarts the 0.02 s timer.
    void startProgress();
    // One tick: +0.006 up to 0.7, +0.0013 up to 0.9, then nothing; animated.
    void handleTimer(const platform::Timer& timer);
    // Runs the bar to 1 (it fades) and stops the timer.
    void completeProgress();
    // Sets the progress to 0 without animation; the timer carries on.
    void reset();

    // Orientation: every orientation is allowed; the cashier turns and re-frames itself.
    bool shouldAutorotate() const override { return true; }
    bool shouldAutorotateToInterfaceOrientation(int) const override { return true; }
    int supportedInterfaceOrientations() const override { return kMaskAll; }
    // Before system version 8: the view's frame for the orientation (portrait codes: the screen
    // bounds; landscape codes: them swapped); nothing from 8 on or for another code.
    void rotateSelfViewWithOrientation(int orientation);
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void statusBarFrameOrOrientationChanged(const platform::Notification& notification);
    // Re-frames the view, web view and toolbar for the status-bar orientation (turning the view
    // before system version 8; an unknown orientation there leaves the layout alone) and makes
    // the status bar visible.
    void rotateAccordingToStatusBarOrientationAndSupportedOrientations();

    // Properties.
    bool exStatusbarHidden() const { return exStatusbarHidden_; }
    void setExStatusbarHidden(bool hidden) { exStatusbarHidden_ = hidden; }
    const std::string& urlStr() const { return urlStr_; }
    void setUrlStr(std::string url) { urlStr_ = std::move(url); }
    const std::shared_ptr<platform::WebView>& wapPayView() const { return wapPayView_; }
    void setWapPayView(std::shared_ptr<platform::WebView> view) { wapPayView_ = std::move(view); }
    const std::optional<std::string>& paramsStr() const { return paramsStr_; }
    void setParamsStr(std::optional<std::string> params) { paramsStr_ = std::move(params); }
    const ResultBlock& resultBlock() const { return resultBlock_; }
    void setResultBlock(ResultBlock block) { resultBlock_ = std::move(block); }
    const std::shared_ptr<platform::WebViewProgressView>& progressView() const { return progressView_; }
    void setProgressView(std::shared_ptr<platform::WebViewProgressView> view) { progressView_ = std::move(view); }
    const platform::Timer& timer() const { return timer_; }
    void setTimer(platform::Timer timer) { timer_ = std::move(timer); }
    int64_t statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(int64_t style) { statusBarStyle_ = style; }
    const std::shared_ptr<ZobH5WapViewToolbar>& toolbar() const { return toolbar_; }
    void setToolbar(std::shared_ptr<ZobH5WapViewToolbar> toolbar) { toolbar_ = std::move(toolbar); }

private:
    std::shared_ptr<ZobWapPayViewController> self();
    // The frame the view slides out to, the mirror of the one the route slides it in from.
    platform::Rect quitFrame() const;
    // The raw results the cashier builds itself.
    static platform::Value ownResult(const char* memo);

    float statusbarHeight_ = 0;
    bool exStatusbarHidden_ = false;
    std::string urlStr_;
    std::shared_ptr<platform::WebView> wapPayView_;
    std::optional<std::string> paramsStr_;
    ResultBlock resultBlock_;
    std::shared_ptr<platform::WebViewProgressView> progressView_;
    platform::Timer timer_;
    int64_t statusBarStyle_ = 0;
    std::shared_ptr<ZobH5WapViewToolbar> toolbar_;
    // Whether the document or frame that started the navigation to `request` may send the
    // cashier's own commands; learns the origin of the document on show first.
    bool isCashierSource(const platform::WebView& webView, const platform::UrlRequest& request);
    // Adds the origin of the document on show when a load of the start address brought it.
    void learnOwnDocument(const platform::WebView& webView);

    // Set when a quit begins; a cashier closes only once.
    bool quitting_ = false;
    // The origins of the start address and of where its loads ended after redirects.
    std::vector<platform::WebOrigin> ownOrigins_;
    std::unique_ptr<StatusBarOrientationObserver> orientationObserver_;
};

}  // namespace tirel
