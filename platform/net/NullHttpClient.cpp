#include <tirel/testing/NullHttpClient.h>

#include <atomic>
#include <utility>

#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

namespace {

// The address stays out of the text: it may be a signed one.
Error noTransport() {
    return Error(url_error::kDomain, url_error::kCannotConnectToHost, "this platform has no HTTP transport");
}

// Cancelling before the posted failure runs turns it into the cancelled error, as with a
// real transfer.
class NullRequestHandle final : public HttpRequestHandle {
public:
    void cancel() override { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace

std::shared_ptr<HttpRequestHandle> NullHttpClient::send(HttpRequest, Callback callback) {
    auto handle = std::make_shared<NullRequestHandle>();
    runLoop_.post([handle, callback = std::move(callback)] {
        HttpOutcome outcome;
        outcome.error = handle->cancelled()
                            ? Error(url_error::kDomain, url_error::kCancelled, "cancelled")
                            : noTransport();
        if (callback) callback(outcome);
    });
    return handle;
}

HttpOutcome NullHttpClient::sendSync(const HttpRequest&) {
    HttpOutcome outcome;
    outcome.error = noTransport();
    return outcome;
}

}  // namespace tirel::platform
