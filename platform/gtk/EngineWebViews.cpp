/*
 * Supplies the function that takes the GTK widget out of a WebKitWebView and answers null for
 * other web views.
 */
#include <tirel/platform/gtk/EngineWebViews.h>

#include <tirel/platform/webkit/WebKitWebView.h>

namespace tirel::platform {

NativeWebViews EngineWebViews::widgets() {
    return [](WebView& webView) -> GtkWidget* {
        auto* engine = dynamic_cast<WebKitWebView*>(&webView);
        return engine ? engine->takeWidget() : nullptr;
    };
}

}  // namespace tirel::platform
