/*
 * Runs one web payment page from its first load to a single close. viewDidLoad() builds the web
 * view, makes this controller its delegate and starts the load; from then on each navigation
 * passes through shouldStartLoadWithRequest(), which lets it go on or turns it into a result for
 * quitWithResult(). Load events drive the toolbar and the timer-fed progress bar, both made on
 * first use. quitting_ is shared by all ways of closing, so the first one wins, and
 * quitWapCashier() undoes what opening changed on screen. Frames depend on the system version, as
 * before 8 the screen keeps portrait coordinates.
 */
#include "sdk/cashier_ui/ZobWapPayViewController.h"

#include <algorithm>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/cashier_ui/UIViewControllerQZEX.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/DictBuilder.h"
#include <tirel/platform/foundation/Url.h>
#include <tirel/platform/net/HttpClient.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/UrlRequest.h>
#include <tirel/platform/uikit/Window.h>
#include <tirel/sdk/settings.h>

namespace tirel {

using platform::AffineTransform;
using platform::Platform;
using platform::Rect;
using platform::Value;

namespace {

// Any other code, an unknown one included, counts as not landscape.
bool isLandscape(int orientation) { return orientation == 3 || orientation == 4; }

double systemVersion(const Platform& host) { return host.device().systemVersionValue(); }

Rect mainScreenBounds(const Platform& host) { return host.application().mainScreen().bounds(); }

// The cashier view's own turn before system version 8 (landscape left turns back, not on).
double cashierAngle(int orientation) {
    switch (orientation) {
        case 2: return std::numbers::pi;
        case 3: return std::numbers::pi / 2;
        case 4: return -std::numbers::pi / 2;
        default: return 0;
    }
}

// The query of an address as the URL parser splits it; nothing when there is none, it is
// empty, or the text is no URL.
std::optional<std::string> nonEmptyQuery(const std::string& address) {
    const auto url = platform::Url::parse(address);
    if (!url || !url->query() || url->query()->empty()) return std::nullopt;
    return url->query();
}

// Keeps two outcomes apart: no query gives nothing, while a query without a usable pair, such as
// "abc", gives an empty dictionary.
Value pairsOrNothing(const std::optional<std::string>& query) {
    return query ? ZobWapPayViewController::resultDicWithQuery(*query) : Value();
}

}  // namespace

ZobWapPayViewController::ZobWapPayViewController(std::string url, std::optional<std::string> params,
                                                 ResultBlock result) {
    urlStr_ = std::move(url);
    resultBlock_ = std::move(result);
    paramsStr_ = std::move(params);
    // Reads urlStr_ because `url` has been moved from. If the address has no origin the list
    // starts empty, and the cashier's commands are refused until learnOwnDocument() adds one.
    if (auto origin = platform::WebOrigin::of(urlStr_)) ownOrigins_.push_back(std::move(*origin));
}

ZobWapPayViewController::~ZobWapPayViewController() {
    // wapPayView() hands out shared ownership, so the web view may outlive this controller and
    // must stop reporting to it.
    if (wapPayView_) wapPayView_->setDelegate({});
    timer_.invalidate();
}

std::shared_ptr<ZobWapPayViewController> ZobWapPayViewController::create(std::string url,
                                                                         std::optional<std::string> params,
                                                                         ResultBlock result) {
    return std::make_shared<ZobWapPayViewController>(std::move(url), std::move(params), std::move(result));
}

std::shared_ptr<ZobWapPayViewController> ZobWapPayViewController::create(const platform::PlatformBinding& platform,
                                                                         std::string url,
                                                                         std::optional<std::string> params,
                                                                         ResultBlock result) {
    auto cashier = create(std::move(url), std::move(params), std::move(result));
    // Nothing in the constructor needs the platform, so setting it here is early enough: it is
    // first used when the view is built.
    cashier->setPlatform(platform.held());
    return cashier;
}

std::shared_ptr<ZobWapPayViewController> ZobWapPayViewController::self() {
    // Null unless a shared_ptr holds the controller, and null again during destruction, so callers
    // that store the result weakly then hold an empty reference.
    return std::dynamic_pointer_cast<ZobWapPayViewController>(weak_from_this().lock());
}

void ZobWapPayViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    platform::Application& application = platform().get().application();
    // The status bar is read before anything is framed, because statusbarHeight_ enters the web
    // view's frame below and later the progress bar's. The style is saved before it is
    // overwritten, for quitWapCashier() to put back.
    exStatusbarHidden_ = application.isStatusBarHidden();
    if (exStatusbarHidden_) {
        statusbarHeight_ = 0;
    } else {
        statusBarStyle_ = application.statusBarStyle();
        application.setStatusBarStyle(0);
        statusbarHeight_ = kStatusBarHeight;
    }
    const auto root = view();
    root->setBackgroundColor(platform::Color::white());

    const int orientation = application.statusBarOrientation();
    // Must come before the bounds are read: before system version 8 it resizes the view, and the
    // web view's frame is taken from the new size.
    rotateSelfViewWithOrientation(orientation);

    const Rect bounds = root->bounds();
    // With a visible status bar and bounds of 320 x 568 in portrait, the web view gets (0, 20,
    // 320, 548). With a hidden one statusbarHeight_ is 0 and it fills the bounds.
    const Rect webFrame = systemVersion(platform().get()) >= 7 && isLandscape(orientation)
                              ? bounds
                              : Rect(0, statusbarHeight_, bounds.width(), bounds.height() - statusbarHeight_);
    wapPayView_ = platform().get().makeWebView();
    wapPayView_->setFrame(webFrame);
    // Set before loadRequest(), so that the first load already reports here. The reference is weak
    // because this controller owns the web view, and a strong one would keep both alive for good.
    wapPayView_->setDelegate(std::weak_ptr<ZobWapPayViewController>(self()));
    root->addSubview(wapPayView_);

    platform::UrlRequest request;
    request.url = urlStr_;
    request.method = "GET";
    request.cachePolicy = platform::CachePolicy::ReturnCacheDataElseLoad;
    request.timeout = kRequestTimeout;
    wapPayView_->loadRequest(request);

    // The observer is a member, so the handler never outlives this controller.
    orientationObserver_ = std::make_unique<StatusBarOrientationObserver>(
        platform(), [this](const platform::Notification& note) { statusBarFrameOrOrientationChanged(note); });
}

void ZobWapPayViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

void ZobWapPayViewController::learnOwnDocument(const platform::WebView& webView) {
    // The request the web view names for the document, not the one it last remembers: the
    // page's own navigations never count as the start address's load.
    const auto requested = webView.documentRequest();
    // After a redirect the request still names the start address while the document's URL names
    // where the load ended, so it is the latter's origin that is added, once.
    const auto document = webView.documentUrl();
    if (!requested || requested->url != urlStr_ || !document) return;
    if (auto origin = platform::WebOrigin::of(*document);
        origin && std::find(ownOrigins_.begin(), ownOrigins_.end(), *origin) == ownOrigins_.end())
        ownOrigins_.push_back(std::move(*origin));
}

bool ZobWapPayViewController::isCashierSource(const platform::WebView& webView, const platform::UrlRequest& request) {
    // A page may send its command before its load has finished, so the origin is learnt here too
    // and not just in webViewDidFinishLoad().
    learnOwnDocument(webView);
    if (!request.initiator) return false;
    const auto origin = platform::WebOrigin::of(*request.initiator);
    return origin && std::find(ownOrigins_.begin(), ownOrigins_.end(), *origin) != ownOrigins_.end();
}

// Returning true lets the navigation go on. Each agreed address returns false, also during a quit,
// when quitWithResult() ignores it.
bool ZobWapPayViewController::shouldStartLoadWithRequest(platform::WebView& webView,
                                                         const platform::UrlRequest& request, int) {
    const std::string& address = request.url;
    Value result;
    if (address.starts_with(kCommandPrefix)) {
        if (!isCashierSource(webView, request)) {
            const auto origin = platform::WebOrigin::of(request.initiator.value_or(""));
            platform().get().log().warning(
                "ZobWapPayViewController: refused a cashier command from " +
                (origin ? "a document of " + origin->describe()
                        : std::string(request.initiator ? "a document without a host"
                                                        : "a document the web view does not name")) +
                ", which is not the cashier's");
            return false;
        }
        const auto url = platform::Url::parse(address);
        // With host "h5quit", the query "a=1&b=2" gives a dictionary of a and b. Another host, or
        // no query, leaves the result as nothing, and the cashier closes all the same.
        if (url && url->host() == kCommandQuitHost) result = pairsOrNothing(nonEmptyQuery(address));
    } else if (paramsStr_ && !paramsStr_->empty() && address.starts_with(*paramsStr_)) {
        result = pairsOrNothing(nonEmptyQuery(address));
    } else if (address == Settings::shared().serviceQuitUrl()) {
        result = ownResult(kMemoServiceQuit);
    } else {
        return true;
    }
    quitWithResult(result, resultBlock_);
    return false;
}

void ZobWapPayViewController::webViewDidStartLoad(platform::WebView&) {
    startProgress();
    showToolbar();
}

void ZobWapPayViewController::webViewDidFinishLoad(platform::WebView& webView) {
    // Records the origin while the start address's document is still on show; once the page has
    // moved on, documentRequest() names another address and nothing more can be learnt from it.
    learnOwnDocument(webView);
    completeProgress();
    hideToolbar();
}

// The toolbar shown at the start of the load stays, with its close and refresh buttons, and
// the progress creeps on to its ceiling: the user leaves or retries from there.
void ZobWapPayViewController::didFailLoadWithError(platform::WebView&, const platform::Error&) {}

namespace {

// Both views point into the query text, so a pair is valid only as long as that text is.
struct QueryPair {
    std::string_view key, value;
};

// Hands `visit` the key and value of every piece between "&"s with exactly one "=". Each piece
// is read a byte at a time up to a second "=", past which only its end matters.
template <typename Visit>
void forEachQueryPair(std::string_view query, Visit&& visit) {
    // In "a=1&b=2=3&c=" the first piece has start 0, equals 1 and end 3, giving "a" and "1". The
    // second meets another "=" at 7, so end jumps to the "&" at 9 and the piece is dropped. The
    // third starts at 10 and gives "c" with an empty value. An empty query visits nothing.
    for (size_t start = 0;;) {
        size_t end = start, equals = std::string_view::npos;
        bool single = false;
        for (; end < query.size() && query[end] != '&'; ++end) {
            if (query[end] != '=') continue;
            if (single) {
                single = false;
                // find() returns npos in the last piece; the min turns that into the query's size,
                // so that the end test below stops the loop.
                end = std::min(query.find('&', end), query.size());
                break;
            }
            single = true;
            equals = end;
        }
        if (single) visit(QueryPair{query.substr(start, equals - start), query.substr(equals + 1, end - equals - 1)});
        if (end >= query.size()) return;
        start = end + 1;
    }
}

}  // namespace

Value ZobWapPayViewController::resultDicWithQuery(const std::string& query) {
    // The first pass only counts, so that the list can be reserved once before the second pass
    // fills it.
    size_t count = 0;
    forEachQueryPair(query, [&count](const QueryPair&) { ++count; });
    platform::DictBuilder::Block<QueryPair> pairs;
    pairs.reserve(count);
    forEachQueryPair(query, [&pairs](const QueryPair& pair) { platform::DictBuilder::add(pairs, pair); });
    return Value(platform::DictBuilder::build(pairs, [](const QueryPair& pair) { return Value(pair.value); }));
}

Value ZobWapPayViewController::ownResult(const char* memo) {
    return Value::dict({{"end_code", kEndCodeUserQuit}, {"memo", memo}, {"result", ""}});
}

Rect ZobWapPayViewController::quitFrame() const {
    const Rect screen = mainScreenBounds(platform().get());
    const double w = screen.width(), h = screen.height();
    // From 8 on the coordinates follow the interface, so right is simply +x: on a 320 x 568 screen
    // the target is (320, 0, 320, 568).
    if (systemVersion(platform().get()) >= 8) return Rect(w, 0, w, h);
    // Before 8 the window's coordinates stay in portrait, so "to the right" depends on the turn.
    switch (platform().get().application().statusBarOrientation()) {
        case 4: return Rect(0, -h, w, h);
        // The view is turned by a positive quarter here, which lays its x axis along the window's
        // y axis, so its right is the window's +y: (0, 568, 320, 568) on a 320 x 568 screen. Code
        // 4 is the opposite turn and goes to -y.
        case 3: return Rect(0, h, w, h);
        case 2: return Rect(-w, 0, w, h);
        default: return Rect(w, 0, w, h);
    }
}

void ZobWapPayViewController::quitWithResult(const Value& result, ResultBlock completion) {
    // A second agreed address (or a close tap) during the slide-out would hand the player a
    // second outcome for the same payment: it is ignored, and the quit in progress stands.
    if (quitting_) return;
    // Set before the slide-out starts, since the web view still reports here until
    // quitWapCashier() runs at its end.
    quitting_ = true;
    platform().get().log().debug("web cashier: closes with end code " + result["end_code"].textValue().value_or("(none)"));
    if (!completion) {
        quitWapCashier();
        return;
    }
    const Rect target = quitFrame();
    // The pending completion keeps this controller alive for the 0.2 s, so that the view
    // always leaves the window and the result is always delivered.
    auto keep = self();
    platform::View::animate(
        platform(), kQuitAnimationDuration,
        [this, target] {
            // view() would build a missing view and start its first load, so a cashier closed
            // before it was shown must not ask for it.
            if (isViewLoaded()) view()->setFrame(target);
        },
        [keep, result, completion = std::move(completion)](bool) {
            // Comes before the callback, so that the callback finds the view out of the window and
            // the status-bar style restored.
            if (keep) keep->quitWapCashier();
            completion(result);
        });
}

void ZobWapPayViewController::quitWapCashier() {
    // Also set here, so that a direct call rules out a later quitWithResult() as well.
    quitting_ = true;
    // A late load start would otherwise restart the timer and show the toolbar again.
    if (wapPayView_) wapPayView_->setDelegate({});
    if (isViewLoaded()) view()->removeFromSuperview();
    // Off screen the bar has nothing left to show.
    timer_.invalidate();
    // With a bar that was hidden at opening no style was saved, so there is none to restore.
    if (!exStatusbarHidden_) platform().get().application().setStatusBarStyle(statusBarStyle_);
}

void ZobWapPayViewController::showToolbar() {
    if (!toolbar_) {
        const Rect screen = mainScreenBounds(platform().get());
        double width = screen.width(), height = screen.height();
        // Before system version 8 the screen bounds stay in portrait in landscape.
        if (isLandscape(platform().get().application().statusBarOrientation()) && width < height) {
            std::swap(width, height);
        }
        toolbar_ = ZobH5WapViewToolbar::create(Rect(0, height - kToolbarHeight, width, kToolbarHeight), platform().get());
        view()->addSubview(toolbar_);
        // The toolbar belongs to this controller, so callbacks with a strong reference would form
        // a cycle. Each locks the reference for the length of its call and does nothing once the
        // controller is gone.
        std::weak_ptr<ZobWapPayViewController> weak = self();
        toolbar_->setShutDown(
            [weak] {
                if (auto cashier = weak.lock()) cashier->quitWithResult(ownResult(kMemoLoadFailed), cashier->resultBlock());
            },
            [weak] {
                if (auto cashier = weak.lock()) {
                    cashier->reset();
                    if (cashier->wapPayView()) cashier->wapPayView()->reload();
                }
            });
    }
    toolbar_->setHidden(false);
}

void ZobWapPayViewController::hideToolbar() {
    if (toolbar_) toolbar_->setHidden(true);
}

void ZobWapPayViewController::startProgress() {
    if (!progressView_) {
        progressView_ = platform::WebViewProgressView::create(
            Rect(0, statusbarHeight_, mainScreenBounds(platform().get()).width(), kProgressHeight), platform());
        view()->addSubview(progressView_);
    }
    progressView_->setProgress(kProgressStart, false);
    // The previous timer is stopped first, so that loads starting one after another never leave
    // two timers moving the bar.
    timer_.invalidate();
    std::weak_ptr<ZobWapPayViewController> weak = self();
    timer_ = platform().get().runLoop().every(kProgressInterval, [weak] {
        if (auto cashier = weak.lock()) cashier->handleTimer(cashier->timer());
    });
}

void ZobWapPayViewController::handleTimer(const platform::Timer&) {
    if (!progressView_) return;
    const double progress = progressView_->progress();
    double next;
    // From 0.001 the bar passes 0.7 after 117 ticks, about 2.3 s, and 0.9 after some 152 more,
    // about 3 s. From there the ticks change nothing until the load finishes or starts anew.
    if (progress <= 0.7) {
        next = progress + 0.006;
    } else if (progress <= 0.9) {
        next = progress + 0.0013;
    } else {
        return;
    }
    progressView_->setProgress(static_cast<float>(next), true);
}

void ZobWapPayViewController::completeProgress() {
    if (progressView_) progressView_->setProgress(1, true);
    timer_.invalidate();
}

void ZobWapPayViewController::reset() {
    if (progressView_) progressView_->setProgress(0, false);
}

void ZobWapPayViewController::rotateSelfViewWithOrientation(int orientation) {
    // From 8 on the screen's bounds turn with the interface, so no swap is needed.
    if (systemVersion(platform().get()) >= 8) return;
    const Rect screen = mainScreenBounds(platform().get());
    if (orientation == 1 || orientation == 2) {
        view()->setFrame(Rect(0, 0, screen.width(), screen.height()));
    } else if (isLandscape(orientation)) {
        // A 320 x 568 screen gives a view of 568 x 320.
        view()->setFrame(Rect(0, 0, screen.height(), screen.width()));
    }
}

void ZobWapPayViewController::willRotateToInterfaceOrientation(int orientation, double) {
    rotateSelfViewWithOrientation(orientation);
}

void ZobWapPayViewController::statusBarFrameOrOrientationChanged(const platform::Notification&) {
    rotateAccordingToStatusBarOrientationAndSupportedOrientations();
}

void ZobWapPayViewController::rotateAccordingToStatusBarOrientationAndSupportedOrientations() {
    platform::Application& application = platform().get().application();
    const int orientation = application.statusBarOrientation();
    const auto window = UIViewControllerQZEX::qzCurrentWindow(platform().get());
    // Without a window the cashier is on no screen and has nothing to fit.
    if (window && isViewLoaded()) {
        const Rect windowBounds = window->bounds();
        const double ww = windowBounds.width(), wh = windowBounds.height();
        const Rect screen = mainScreenBounds(platform().get());
        const double sw = screen.width(), sh = screen.height();
        const auto root = view();
        if (systemVersion(platform().get()) >= 8) {
            root->setFrame(windowBounds);
            if (wapPayView_) {
                wapPayView_->setFrame(isLandscape(orientation) ? windowBounds : Rect(0, statusbarHeight_, ww, wh));
            }
            if (toolbar_) toolbar_->setFrame(Rect(0, sh - kToolbarHeight, sw, kToolbarHeight));
        } else if (orientation >= 1 && orientation <= 4) {
            const AffineTransform turn = AffineTransform::rotation(cashierAngle(orientation));
            // The turn comes before the frame, because a frame is measured in the window's
            // coordinates after the transform: with a quarter turn the view's own sides are the
            // window's swapped. The web view and toolbar are laid out in those own coordinates,
            // hence wh before ww in landscape.
            if (root->transform() != turn) root->setTransform(turn);
            root->setFrame(windowBounds);
            const bool landscape = isLandscape(orientation);
            if (wapPayView_) {
                wapPayView_->setFrame(landscape ? Rect(0, statusbarHeight_, wh, ww) : Rect(0, statusbarHeight_, ww, wh));
            }
            // Sorting the sides makes the toolbar's place independent of which way round the
            // screen reports them.
            const double longer = std::max(sw, sh), shorter = std::min(sw, sh);
            if (toolbar_) {
                toolbar_->setFrame(landscape ? Rect(0, shorter - kToolbarHeight, longer, kToolbarHeight)
                                             : Rect(0, longer - kToolbarHeight, shorter, kToolbarHeight));
            }
        }
    }
    application.setStatusBarHidden(false);
}

}  // namespace tirel
