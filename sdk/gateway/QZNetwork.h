#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <tirel/export.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Value.h>
#include <tirel/platform/net/HttpClient.h>

namespace tirel {

namespace platform {
class View;
}
class ZobLoadView;

// The payment SDK's HTTP client for its gateway: POSTs one JSON document to the gateway
// address with the loading box up, and hands the decoded JSON reply or the failure to the
// caller on the run loop, exactly once per request, then takes the loading box down. It knows
// the reply's acceptance rules (JsonReplyReader), nothing of the document's content, and
// reaches the transport through the platform's HTTP client, which runs the transfers on its
// own threads, as many at once as it allows; there is no retry, cancellation or queue of its
// own. The callbacks are kept by the transport until one of them has run; nothing of this
// object is, so a request outlives the client that sent it.
// defaultClient() may be called from any thread; everything else on the run-loop thread.
class TIREL_EXPORT QZNetwork {
public:
    // The decoded reply: a dictionary, a list, or nothing (an empty or single-space body).
    using Success = std::function<void(const platform::Value& reply)>;
    // Takes the transport's failure.
    using Failure = std::function<void(const platform::Error& error)>;

    static constexpr double kDefaultTimeout = 30.0;  // seconds
    // The request body's "Content-Type".
    static constexpr const char* kContentType = "application/octet-stream";

    // Shows or hides the loading box: true when a request starts, false when its answer has
    // been handed over.
    using LoadingSignal = std::function<void(bool shown)>;

    // Sends through the given platform's HTTP client (by default the installed platform's),
    // with the payment SDK's loading box on that platform's first window.
    explicit QZNetwork(platform::PlatformBinding platform = {});
    // The same with `loading` told of each request instead (nothing: no loading box).
    QZNetwork(platform::PlatformBinding platform, LoadingSignal loading);

    // The platform it sends through, for the gateway client's users (the processor).
    const platform::PlatformBinding& platform() const { return platform_; }

    // The process's client: created at the first call, exactly once, never destroyed.
    static QZNetwork& defaultClient();

    // Makes the address the gateway address of every later request of the process (kURL, a
    // process-wide text kept in the source); the empty text gives the build's default back.
    void setUrl(const std::string& url);
    // The gateway address in force: kURL, or while it is empty the build's default
    // (Settings::defaultGatewayUrl(), read at each call, so that settings the host replaces at
    // start-up are heard). Run-loop thread only; no lock.
    static std::string url();

    // Sends one request: stores a given address as the gateway address, shows the loading box,
    // and sends the parameters (nothing: no body) to the gateway address. Returns at once;
    // later, on the run loop, exactly one of the callbacks runs, then the box is taken down
    // (not counted: the first answer takes it down while other requests are still under way).
    // Failures are the transport's errors, JsonReplyReader's codes -1011 and -1016 in
    // "QZNetworkErrorDomain", or the JSON parser's error. `externParams` and `action` do not
    // influence the request. An empty callback is not called.
    void postWithUrl(const std::optional<std::string>& url, const platform::Value& parameter,
                     const platform::Value& externParams, const platform::Value& action, Success success,
                     Failure failure);

    // The request: POST to `url`, the time-out, the one header "Content-Type"
    // "application/octet-stream", and the parameters as compact UTF-8 JSON; no body when they
    // are nothing. `action` does not influence it.
    platform::HttpRequest requestWithUrl(const std::string& url, const platform::Value& parameters,
                                         const platform::Value& action) const;

    // The request time-out in seconds, kDefaultTimeout unless lowered (tests lower it to meet a
    // late reply quickly). A value that is not a positive number is ignored.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds);

    // Plain accessors that nothing in the SDK uses; the overlay is UIViewQZEX's.
    const std::shared_ptr<ZobLoadView>& loadView() const { return loadView_; }
    void setLoadView(std::shared_ptr<ZobLoadView> view) { loadView_ = std::move(view); }
    const std::shared_ptr<platform::View>& maskView() const { return maskView_; }
    void setMaskView(std::shared_ptr<platform::View> view) { maskView_ = std::move(view); }

private:
    platform::PlatformBinding platform_;
    LoadingSignal loading_;
    double timeoutInterval_ = kDefaultTimeout;
    std::shared_ptr<ZobLoadView> loadView_;
    std::shared_ptr<platform::View> maskView_;
};

}  // namespace tirel
