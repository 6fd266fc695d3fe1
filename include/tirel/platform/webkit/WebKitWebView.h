#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/uikit/WebView.h>

// GTK's widget type, declared as GTK does, so that this header needs no GTK header.
typedef struct _GtkWidget GtkWidget;

namespace tirel::platform {

class Image;
class Platform;

// A web view on the WebKitGTK engine: real pages, real scripts. Every navigation the engine
// makes in any frame to a web address (a link, a script setting the location, a form, a
// redirect hop, loadRequest) is put to the delegate's shouldStartLoadWithRequest on a run-loop
// task, with the engine's navigation type; a refusal ignores it and the page stays.
// Navigations to other schemes ("sdk", "sdklite", a wallet's), from the main document or any
// frame (a frame navigating itself or the top document, an <iframe src="sdk:…">), are put to
// the delegate after the engine has reached for the address, which is never loaded (the page
// stays, whatever the delegate says); the main frame's redirect to one is put to it as well.
// The engine's own schemes (file, ftp, ws, javascript) are not followed.
//
// Who started a navigation (UrlRequest::initiator) is what the engine tells for certain: the
// Referer it puts on the request for the document or frame that started it (the engine's
// navigation signal names no frame), which carries that document's origin at least, never
// another's, and nothing when the document has no origin (data:, an HTML text without a base
// address) or sends no referrer (referrer policy "no-referrer", or "same-origin" towards
// another scheme). A redirect hop of a web address names none; the main frame's redirect to
// another scheme names the request of the load when the host made it and the engine started
// that load beyond doubt. Addresses of other schemes reach the delegate in the engine's form,
// with the one loss EngineAddress::asWritten undoes; the scheme's letter case and the escapes
// the engine makes stay.
//
// Loads are those of the main frame: a start when the engine starts one, then exactly one
// finish or failure; the engine's own error pages are never shown. The document on show
// (documentUrl) changes when the engine commits a document, before it has finished loading;
// documentRequest names a load of the host's only when the engine started that load beyond
// doubt (no other navigation went ahead meanwhile) and committed the address its redirects
// ended at. A page's own load names its address once the engine does (a redirect, the commit,
// a failure); until then request() gives the address the delegate last allowed.
// Addresses that are not absolute fail with url_error::kBadURL, a request's time-out runs
// until the document is committed and fails the load with url_error::kTimedOut.
//
// The engine runs on GLib's default main context; the run loop must be driven by it
// (GlibRunLoopDriver), so that the SDK's tasks and the engine's events share one thread.
// evaluateJavaScript and snapshot wait for the engine, for at most scriptTimeout() seconds,
// while the engine's events go on; the run loop's own tasks wait until they return.
// runJavaScript does not wait.
//
// All web views of the process share one engine context (ephemeral: nothing a page stores
// outlives the process) and one web process.
//
// The engine's widget lives in an offscreen window of the web view's own, where it lays out
// and paints at the view's size; a host window that shows it takes it out with
// takeWidget(). GTK must be initialised first (available()). Held by shared_ptr; the main
// thread only.
class TIREL_EXPORT WebKitWebView : public WebView {
public:
    // How long evaluateJavaScript and snapshot wait for the engine, seconds, unless set.
    static constexpr double kDefaultScriptTimeout = 5.0;

    // A web view with this frame; use create(). Its tasks and time-outs go to the run loop of
    // the platform installed at each use.
    explicit WebKitWebView(Rect frame = {});
    // The same on `platform`'s run loop, which it keeps (what a platform's web view maker makes).
    explicit WebKitWebView(const Platform& platform, Rect frame = {});
    ~WebKitWebView() override;
    WebKitWebView(const WebKitWebView&) = delete;
    WebKitWebView& operator=(const WebKitWebView&) = delete;

    // A new web view with this frame.
    static std::shared_ptr<WebKitWebView> create(Rect frame = {});
    // A new web view of `platform` with this frame.
    static std::shared_ptr<WebKitWebView> create(const Platform& platform, Rect frame = {});
    // Initialises GTK once on the calling (main) thread; false, with the reason in `why`, when
    // no display can be opened. Call before making a web view.
    static bool available(std::string* why = nullptr);
    // Starts the engine's processes now (the web process all pages share, the network
    // process), so that the first page does not wait for them; later calls do nothing. Needs
    // available(). Pages share one web process whether or not this was called.
    static void prewarm();
    // Whether the shared web process has come up (it has shown its empty document).
    static bool isWarm();
    // The engine's name and version, e.g. "WebKitGTK 2.50.6".
    static std::string engineVersion();
    // Makes every web view trust the certificate (PEM) for `host`, as for a server of the
    // host's own with a certificate of its own making; false when the text is no certificate.
    static bool trustCertificate(const std::string& pem, const std::string& host);

    // The engine's widget (a WebKitWebView); owned by this object for its whole life.
    GtkWidget* widget() const;
    // Takes the widget out of the offscreen window so that a host window can place it; the
    // widget stays owned by this object. Returns widget().
    GtkWidget* takeWidget();

    void loadRequest(const UrlRequest& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    bool isLoading() const override;
    std::optional<UrlRequest> request() const override;

    // The script's completion value as text: a string as it is, a number, boolean or object
    // as the engine writes it, "" for undefined and null, a thrown exception or no answer in
    // time (the last two are logged).
    std::string evaluateJavaScript(const std::string& script) override;
    // Hands the script to the engine and returns at once: no wait on the web process.
    void runJavaScript(const std::string& script) override;
    const std::vector<std::string>& scripts() const override;
    double scriptTimeout() const;
    void setScriptTimeout(double seconds);

    // Sets the document's location from outside the page (as a script of the page would).
    bool navigate(const std::string& url) override;
    std::optional<std::string> documentUrl() const override;
    // The HTML text of the document: the text given to loadHTMLString, else the document's
    // markup as it was when it finished loading.
    std::string documentHtml() const override;
    std::optional<UrlRequest> documentRequest() const override;

    // A picture of the visible part of the page at the view's size; nothing when the engine
    // gives none in time. For the SDK's own tools and tests: the picture type is internal.
    std::optional<Image> snapshot();

    // Calls `painted` on the run loop once the engine has drawn the document on show into the
    // widget: the document has produced a frame (two animation frames have passed in it, in a
    // script world of our own), the frame has reached the widget (it draws opaque content) and
    // the widget has been drawn since, in the window that holds it now (a host's, once it has
    // taken the widget). A hidden page makes no frames: then it is not called until the page is
    // shown. Not called once the web view has gone.
    void whenPainted(std::function<void()> painted);

protected:
    void boundsDidChange() override;

private:
    struct Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace tirel::platform
