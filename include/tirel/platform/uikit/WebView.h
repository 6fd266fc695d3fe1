#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/uikit/UrlRequest.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

class WebView;

// Told about a web view's navigation. Every method has a default (allow, ignore), so a
// delegate overrides only what it needs. Called on the run-loop thread only.
class TIREL_EXPORT WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;

    // Asked before a page is loaded (a load request, a reload or the page's own navigation);
    // false refuses it: nothing loads and nothing more is reported for it.
    virtual bool shouldStartLoadWithRequest(WebView& webView, const UrlRequest& request, int navigationType);
    virtual void webViewDidStartLoad(WebView& webView);
    virtual void webViewDidFinishLoad(WebView& webView);
    // A load that did not complete: the transport's error, or code -999 (url_error::kCancelled)
    // when a new load or stopLoading() interrupted it.
    virtual void didFailLoadWithError(WebView& webView, const Error& error);
};

// A view that shows web pages. Every accepted load is reported to the delegate as a start
// followed by exactly one finish or failure, each on a later run-loop task, in the order the
// loads were made. The delegate is held weakly: a delegate that has gone is simply not told,
// and setDelegate({}) clears it. Held by shared_ptr like every view; run-loop thread only.
class TIREL_EXPORT WebView : public View {
public:
    // The platform's navigation types, passed to shouldStartLoadWithRequest.
    static constexpr int kNavigationLinkClicked = 0;
    static constexpr int kNavigationFormSubmitted = 1;
    static constexpr int kNavigationBackForward = 2;
    static constexpr int kNavigationReload = 3;
    static constexpr int kNavigationFormResubmitted = 4;
    static constexpr int kNavigationOther = 5;

    WebView() = default;
    // A web view with this frame; the platform makes them (Platform::makeWebView).
    explicit WebView(Rect frame) : View(frame) {}
    ~WebView() override;

    // The delegate (held weakly), asked about every navigation and told of each load.
    void setDelegate(std::weak_ptr<WebViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // Whether the page is scaled to fit the view.
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // Asks the delegate (navigation type "other"), then loads the request, interrupting the
    // load in progress.
    virtual void loadRequest(const UrlRequest& request) = 0;
    // Shows an HTML text as a document whose address is `baseURL` ("about:blank" when empty),
    // interrupting the load in progress; reported as a start and a finish.
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Loads the current request (or HTML text) again; the delegate is asked with the
    // navigation type "reload". Nothing happens before the first load.
    virtual void reload() = 0;
    // Interrupts the load in progress, which then fails with code -999.
    virtual void stopLoading() = 0;
    virtual bool isLoading() const = 0;
    // The request of the last accepted load (also while it loads, and after it failed);
    // nothing before the first load.
    virtual std::optional<UrlRequest> request() const = 0;

    // Runs a script in the current document and returns its result as text.
    virtual std::string evaluateJavaScript(const std::string& script) = 0;
    // Runs a script in the current document, as evaluateJavaScript does, for a caller that
    // wants no result: a view whose engine answers later need not wait for it (scripts still
    // run in the order given). Recorded in scripts() like the others.
    virtual void runJavaScript(const std::string& script) { evaluateJavaScript(script); }
    // Every script given to evaluateJavaScript, in order.
    virtual const std::vector<std::string>& scripts() const = 0;

    // The page navigates to `url` by itself (a link tap, a script setting its location): the
    // delegate is asked (navigation type "link clicked") and the address loads only when it
    // allows it. Returns whether it was allowed. For hosts and tests that act as the page.
    virtual bool navigate(const std::string& url) = 0;
    // The address of the document on show (after redirects); nothing before the first
    // document. A document loaded from an HTML text without a base address is "about:blank".
    virtual std::optional<std::string> documentUrl() const = 0;
    // The HTML text of the document on show (empty before the first document).
    virtual std::string documentHtml() const = 0;
    // The request given to loadRequest (or reload) whose load brought the document on show,
    // as it was asked for, before any redirect; nothing when the page navigated there by
    // itself or the document is an HTML text.
    virtual std::optional<UrlRequest> documentRequest() const = 0;

private:
    std::weak_ptr<WebViewDelegate> delegate_;
    bool scalesPageToFit_ = false;
};

}  // namespace tirel::platform
