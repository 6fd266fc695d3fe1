#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Lifetime.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {

class HttpClient;
class Platform;
class RunLoop;

// The web view of this Linux platform: it loads documents but draws and runs nothing.
// http and https addresses are fetched with the platform's HTTP client (the request's method,
// time-out and cache policy; a time-out that is not a positive number becomes the default
// 60 s); a response of any status is a finished document, as in a real web view, and a
// transport failure reports the transport's error. Allowed addresses of any other scheme fail
// with url_error::kUnsupportedURL, text that is not an absolute address with
// url_error::kBadURL. Scripts are recorded, never run: evaluateJavaScript returns "". Hosts
// and tests act as the page through navigate(), documentUrl() and documentHtml(); a
// navigate() is the document on show's, which is its initiator (before the first document, a
// redirect of the host's load in progress, whose request is its initiator).
// Destroying the web view cancels its transfer; nothing is reported after that.
// A web view a platform makes (PlatformFactory) works on that platform's run loop and HTTP
// client, which it keeps; one made without a platform (a test's, a host's own) uses those of
// the platform installed at each load. Run-loop thread only.
class TIREL_EXPORT HeadlessWebView : public WebView {
public:
    // A web view with the given frame that has loaded nothing yet.
    explicit HeadlessWebView(Rect frame = {});
    // A web view on `platform`'s run loop and HTTP client.
    explicit HeadlessWebView(const Platform& platform, Rect frame = {});
    ~HeadlessWebView() override;
    HeadlessWebView(const HeadlessWebView&) = delete;
    HeadlessWebView& operator=(const HeadlessWebView&) = delete;

    // The same, held by shared_ptr as every view.
    static std::shared_ptr<HeadlessWebView> create(Rect frame = {});
    static std::shared_ptr<HeadlessWebView> create(const Platform& platform, Rect frame = {});

    void loadRequest(const UrlRequest& request) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void reload() override;
    void stopLoading() override;
    bool isLoading() const override { return current_ != nullptr; }
    std::optional<UrlRequest> request() const override { return request_; }

    std::string evaluateJavaScript(const std::string& script) override;
    const std::vector<std::string>& scripts() const override { return scripts_; }

    bool navigate(const std::string& url) override;
    std::optional<std::string> documentUrl() const override { return documentUrl_; }
    std::string documentHtml() const override { return documentHtml_; }
    std::optional<UrlRequest> documentRequest() const override { return documentRequest_; }

private:
    struct Load;

    // Asks the delegate; false also when the delegate destroyed this web view meanwhile.
    bool askDelegate(const UrlRequest& request, int navigationType);
    // Interrupts the load in progress and makes `load` the current one.
    void begin(std::shared_ptr<Load> load);
    void interrupt();
    // Run-loop tasks of a load: report its start, then fetch or show it.
    void start(const std::shared_ptr<Load>& load);
    void fetch(const std::shared_ptr<Load>& load);
    void finish(std::shared_ptr<Load> load, std::string url, std::string html);
    void fail(std::shared_ptr<Load> load, const Error& error);
    // Queues `task` to run on the run loop while this web view exists.
    void post(std::function<void()> task);
    // The run loop and the HTTP client it works with.
    RunLoop& runLoop() const;
    HttpClient& httpClient() const;

    // Those of the platform that made it; none: those of the installed platform.
    std::shared_ptr<RunLoop> runLoop_;
    std::shared_ptr<HttpClient> httpClient_;

    std::shared_ptr<Load> current_;
    std::optional<UrlRequest> request_;
    std::optional<std::string> requestHtml_;  // set when the last load was an HTML text
    bool requestWasAsked_ = false;            // the last load came from loadRequest or reload
    std::optional<std::string> documentUrl_;
    std::string documentHtml_;
    std::optional<UrlRequest> documentRequest_;
    std::vector<std::string> scripts_;
    // Posted tasks and HTTP callbacks check a guard of it to know that this web view still exists.
    Lifetime lifetime_;
};

}  // namespace tirel::platform
