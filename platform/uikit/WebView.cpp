/*
 * Supplies the default delegate answers: load requests are let through, and the start, finish and
 * failure notices do nothing.
 */
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {

bool WebViewDelegate::shouldStartLoadWithRequest(WebView&, const UrlRequest&, int) { return true; }
void WebViewDelegate::webViewDidStartLoad(WebView&) {}
void WebViewDelegate::webViewDidFinishLoad(WebView&) {}
void WebViewDelegate::didFailLoadWithError(WebView&, const Error&) {}

WebView::~WebView() = default;

}  // namespace tirel::platform
