/*
 * Loads pages without showing them: a document comes over HTTP or from an HTML text, becomes the
 * current document, and its progress goes to the delegate. Each way of loading builds a Load and
 * passes it to begin, which interrupts the load in progress and queues start on the run loop. From
 * there an HTML text goes on to finish, while an address goes through fetch and ends in finish or
 * fail. The queued tasks and the HTTP callback share the Load, and its ended flag tells them
 * whether their news still counts.
 */
#include <tirel/platform/headless/HeadlessWebView.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/foundation/StallMonitor.h>
#include <tirel/platform/foundation/Url.h>
#include "platform/foundation/WebOrigin.h"
#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

namespace {

constexpr const char* kBlankAddress = "about:blank";

// The copy is lower-cased first, so "HTTPS" passes as well as "https".
bool isWebScheme(std::string scheme) {
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https";
}

// Error texts never carry the address: it may be a signed one.
Error urlError(int64_t code, const char* what) { return Error(url_error::kDomain, code, what); }

}  // namespace

// One accepted load. `ended` is set once it finished, failed or was interrupted; from then on
// nothing more is reported for it.
struct HeadlessWebView::Load {
    UrlRequest request;
    std::optional<std::string> html;  // an HTML text to show instead of fetching
    bool requested = false;            // made by loadRequest or reload
    // Set by fetch and dropped when the load ends; an HTML load never has one.
    std::shared_ptr<HttpRequestHandle> transfer;
    bool ended = false;
};

HeadlessWebView::HeadlessWebView(Rect frame) : WebView(frame) {}

HeadlessWebView::HeadlessWebView(const Platform& platform, Rect frame)
    : WebView(frame), runLoop_(platform.services().runLoop), httpClient_(platform.services().httpClient) {}

// Reports nothing to the delegate. Tasks still queued through post find the lifetime guard dead
// and do nothing.
HeadlessWebView::~HeadlessWebView() {
    if (current_ && current_->transfer) current_->transfer->cancel();
}

std::shared_ptr<HeadlessWebView> HeadlessWebView::create(Rect frame) {
    return std::make_shared<HeadlessWebView>(frame);
}

std::shared_ptr<HeadlessWebView> HeadlessWebView::create(const Platform& platform, Rect frame) {
    return std::make_shared<HeadlessWebView>(platform, frame);
}

// A view created without a Platform looks up the current one at each call, so there must be one by
// the time it loads.
RunLoop& HeadlessWebView::runLoop() const { return runLoop_ ? *runLoop_ : Platform::current()->runLoop(); }

HttpClient& HeadlessWebView::httpClient() const {
    return httpClient_ ? *httpClient_ : Platform::current()->httpClient();
}

// Tasks capture a bare `this`. The guard is tested just before the task runs, so a view destroyed
// in the meantime is not touched.
void HeadlessWebView::post(std::function<void()> task) {
    const Lifetime::Guard alive = lifetime_.guard();
    runLoop().post([alive, task = std::move(task)] {
        if (alive.alive()) task();
    });
}

// With no delegate every navigation is allowed. The answer is also false when the view was
// destroyed during the delegate's call, so callers must return at once on false without touching a
// member.
bool HeadlessWebView::askDelegate(const UrlRequest& request, int navigationType) {
    auto delegate = this->delegate();
    if (!delegate) return true;
    const Lifetime::Guard alive = lifetime_.guard();
    const auto timed = StallMonitor::Entry::into(runLoop(), *delegate, "shouldStartLoadWithRequest");
    bool allowed = delegate->shouldStartLoadWithRequest(*this, request, navigationType);
    return allowed && alive.alive();
}

void HeadlessWebView::loadRequest(const UrlRequest& request) {
    if (!askDelegate(request, kNavigationOther)) return;
    auto load = std::make_shared<Load>();
    load->request = request;
    load->requested = true;
    begin(std::move(load));
}

// The delegate is not asked for permission here, and `requested` stays false, so the finished
// document has no documentRequest_.
void HeadlessWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    auto load = std::make_shared<Load>();
    load->request.url = baseURL.empty() ? kBlankAddress : baseURL;
    load->html = html;
    begin(std::move(load));
}

// Repeats the last load passed to begin, even one that failed or was stopped, because request_ is
// set when a load is accepted and not when it finishes.
void HeadlessWebView::reload() {
    if (!request_) return;
    auto load = std::make_shared<Load>();
    // Copied before the delegate is asked, since the delegate may start another load and so
    // overwrite request_.
    load->request = *request_;
    load->html = requestHtml_;
    // Reloading a page reached through navigate keeps it marked as not requested by the host.
    load->requested = !load->html && requestWasAsked_;
    if (!load->html && !askDelegate(load->request, kNavigationReload)) return;
    begin(std::move(load));
}

// The result says whether the navigation was accepted, not whether the page loaded; the load
// itself begins later on the run loop.
bool HeadlessWebView::navigate(const std::string& url) {
    UrlRequest request;
    request.url = url;
    // The page on show makes the navigation; a document of no origin (an HTML text without a
    // base address) names none. Before the first document it stands for a redirect of the
    // load in progress, which names that load's request when the host made it.
    if (documentUrl_) {
        if (WebOrigin::of(*documentUrl_)) request.initiator = documentUrl_;
    } else if (current_ && current_->requested) {
        request.initiator = current_->request.url;
    }
    if (!askDelegate(request, kNavigationLinkClicked)) return false;
    // The initiator is for the delegate's decision only. Left in, it would be stored in request_
    // and show up again on reload.
    request.initiator.reset();
    auto load = std::make_shared<Load>();
    load->request = std::move(request);
    begin(std::move(load));
    return true;
}

void HeadlessWebView::stopLoading() { interrupt(); }

// Runs nothing: the script is only recorded in scripts_.
std::string HeadlessWebView::evaluateJavaScript(const std::string& script) {
    scripts_.push_back(script);
    return {};
}

// The old load is interrupted first, so its failure is queued ahead of the new start. Two loads A
// and B in one turn give the delegate: A started, A failed as cancelled, B started.
void HeadlessWebView::begin(std::shared_ptr<Load> load) {
    interrupt();
    request_ = load->request;
    requestHtml_ = load->html;
    requestWasAsked_ = load->requested;
    current_ = load;
    post([this, load] { start(load); });
}

void HeadlessWebView::interrupt() {
    if (!current_) return;
    auto load = std::exchange(current_, nullptr);
    // Set before the transfer is cancelled, so a callback that runs inside cancel() already finds
    // the load ended.
    load->ended = true;
    // The transfer's own cancelled callback is ignored (the load has ended); the failure is
    // queued here so that it reaches the delegate before the start of the next load.
    if (auto transfer = std::exchange(load->transfer, nullptr)) transfer->cancel();
    post([this] {
        if (auto delegate = this->delegate()) {
            const auto timed = StallMonitor::Entry::into(runLoop(), *delegate, "didFailLoadWithError");
            delegate->didFailLoadWithError(*this, urlError(url_error::kCancelled, "cancelled"));
        }
    });
}

void HeadlessWebView::start(const std::shared_ptr<Load>& load) {
    const Lifetime::Guard alive = lifetime_.guard();
    // An interrupted load still reports its start: its queued failure follows.
    if (auto delegate = this->delegate()) {
        const auto timed = StallMonitor::Entry::into(runLoop(), *delegate, "webViewDidStartLoad");
        delegate->webViewDidStartLoad(*this);
    }
    // The delegate may have destroyed the view or stopped this load from within
    // webViewDidStartLoad.
    if (!alive.alive() || load->ended) return;
    if (load->html) {
        // Finishing takes a further turn of the run loop, in which the load can still be stopped;
        // hence the second look at `ended`.
        post([this, load] {
            if (!load->ended) finish(load, load->request.url, *load->html);
        });
        return;
    }
    fetch(load);
}

void HeadlessWebView::fetch(const std::shared_ptr<Load>& load) {
    auto url = Url::parse(load->request.url);
    std::optional<Error> refused;
    if (!url || !url->scheme())
        refused = urlError(url_error::kBadURL, "bad URL");
    else if (!isWebScheme(*url->scheme()))
        refused = urlError(url_error::kUnsupportedURL, "unsupported URL");
    if (refused) {
        // Queued rather than reported here, so a refused address can still be interrupted first
        // and then reports only the cancellation.
        post([this, load, error = *refused] {
            if (!load->ended) fail(load, error);
        });
        return;
    }

    HttpRequest http;
    http.method = load->request.method;
    http.url = load->request.url;
    // For example 30 is kept, while 0, -5, NaN and infinity all become kDefaultTimeout.
    double timeout = load->request.timeout;
    // A zero or endless time-out would let a dead server hold the page for ever.
    http.timeout = std::isfinite(timeout) && timeout > 0 ? timeout : UrlRequest::kDefaultTimeout;
    http.cachePolicy = load->request.cachePolicy;

    const Lifetime::Guard alive = lifetime_.guard();
    // The load owns the transfer, so a strong reference in the transfer's callback could keep both
    // alive in a ring. Until the load ends, current_ holds it.
    std::weak_ptr<Load> weakLoad = load;
    load->transfer = httpClient().send(
        std::move(http), [this, alive, weakLoad](const HttpOutcome& outcome) {
            auto load = weakLoad.lock();
            if (!alive.alive() || !load || load->ended) return;
            // Any response finishes the load, whatever its status: the body of a 404 becomes the
            // document too.
            if (outcome.response) {
                const HttpResponse& response = *outcome.response;
                finish(load, response.url.empty() ? load->request.url : response.url, response.body);
            } else {
                fail(load, outcome.error.value_or(urlError(url_error::kUnknown, "no response")));
            }
        });
}

// All state is settled before the delegate is called, because it may start another load or drop
// the view from there. Nothing may touch a member after that call.
void HeadlessWebView::finish(std::shared_ptr<Load> load, std::string url, std::string html) {
    load->ended = true;
    load->transfer.reset();
    if (current_ == load) current_.reset();
    documentUrl_ = std::move(url);
    documentHtml_ = std::move(html);
    documentRequest_ = load->requested ? std::optional<UrlRequest>(load->request) : std::nullopt;
    if (auto delegate = this->delegate()) {
        const auto timed = StallMonitor::Entry::into(runLoop(), *delegate, "webViewDidFinishLoad");
        delegate->webViewDidFinishLoad(*this);
    }
}

// Leaves the document fields as they were, so the page shown before stays current after a failed
// load.
void HeadlessWebView::fail(std::shared_ptr<Load> load, const Error& error) {
    load->ended = true;
    load->transfer.reset();
    if (current_ == load) current_.reset();
    if (auto delegate = this->delegate()) {
        const auto timed = StallMonitor::Entry::into(runLoop(), *delegate, "didFailLoadWithError");
        delegate->didFailLoadWithError(*this, error);
    }
}

}  // namespace tirel::platform
