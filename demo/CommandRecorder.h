#pragma once

#include <memory>
#include <string>

#include <tirel/platform/uikit/WebView.h>

namespace tirel::demo {

class Timeline;

// Stands between a web view and its delegate (an SDK page or the web cashier) and writes to
// the timeline, as the delegate sees it and when, every address the page leads to that is no
// document (the "sdk" and "sdklite" commands, a wallet's: as it arrives, before the delegate
// acts on it, and again should the delegate let the page go there) or that the delegate
// refuses (the cashier's return address): the address by scheme, host and the names of its
// query's parts (their values, which may be a login key, a token, a signed order, are never
// shown) and the navigation type. Everything reaches the delegate unchanged, which decides.
// install() puts one on a web view for its lifetime (as an attachment) in front of the
// delegate it has; held by the web view, it holds the delegate weakly, as the web view did.
// Run-loop thread only; the timeline outlives the web view.
class CommandRecorder : public platform::WebViewDelegate {
public:
    // `page` names the page in the timeline ("pay.html", "the web cashier").
    static void install(platform::WebView& webView, Timeline& timeline, std::string page);
    // What the timeline shows of an address: "sdk://pay?msg", "sdk://zobrel?<289 characters>".
    static std::string shown(const std::string& address);

    CommandRecorder(std::weak_ptr<platform::WebViewDelegate> delegate, Timeline& timeline, std::string page);

    bool shouldStartLoadWithRequest(platform::WebView& webView, const platform::UrlRequest& request,
                                    int navigationType) override;
    void webViewDidStartLoad(platform::WebView& webView) override;
    void webViewDidFinishLoad(platform::WebView& webView) override;
    void didFailLoadWithError(platform::WebView& webView, const platform::Error& error) override;

private:
    std::weak_ptr<platform::WebViewDelegate> delegate_;
    Timeline& timeline_;
    std::string page_;
};

}  // namespace tirel::demo
