#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>

namespace tirel::platform {

// The platform's request cache policies, with their codes.
enum class CachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

// One HTTP request.
struct TIREL_EXPORT HttpRequest {
    std::string method = "GET";  // GET, POST, ...
    std::string url;  // the absolute address
    std::vector<std::pair<std::string, std::string>> headers;  // in order; names as given
    std::optional<std::string> body;  // nothing: no body at all
    double timeout = 60.0;            // seconds; the platform's default
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;  // whether an earlier answer may serve it
};

// An answer, whatever its status.
struct TIREL_EXPORT HttpResponse {
    int status = 0;  // the HTTP status code
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
    std::string body;  // the bytes of the body
    std::string url;  // the address that answered

    // First header of that name, compared without letter case.
    std::optional<std::string> header(const std::string& name) const;
    // The media type of "Content-Type" in lower case, without parameters; nothing without the header.
    std::optional<std::string> mimeType() const;
};

// Exactly one of the two is set. A status like 404 or 500 is a response, not an error.
struct TIREL_EXPORT HttpOutcome {
    std::optional<HttpResponse> response;  // the answer, when one came
    std::optional<Error> error;  // the transport's failure, when none came
};

// Cancels a request in flight; its callback then receives the cancelled error (-999).
class TIREL_EXPORT HttpRequestHandle {
public:
    virtual ~HttpRequestHandle() = default;
    // Cancels the request; its callback receives the cancelled error unless it has run already.
    virtual void cancel() = 0;
};

// HTTP transport. Transfers run on worker threads; every asynchronous callback is posted to
// the run loop given at construction, exactly once per request, never from inside send().
// Transport failures carry the platform's URL error codes (url_error in Error.h).
class TIREL_EXPORT HttpClient {
public:
    // Receives the outcome of a request, once, on the run loop.
    using Callback = std::function<void(const HttpOutcome&)>;
    // A few megabytes: every answer the SDK expects is a small page or document.
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{4} << 20;

    virtual ~HttpClient() = default;

    // The largest response body accepted. A response whose body would be larger ends its
    // request with url_error::kDataLengthExceedsMaximum instead, without keeping more than
    // the limit in memory. Every implementation honours it; any thread.
    void setMaxBodyBytes(std::size_t bytes) { maxBodyBytes_.store(bytes, std::memory_order_relaxed); }
    std::size_t maxBodyBytes() const { return maxBodyBytes_.load(std::memory_order_relaxed); }
    // The error of a response body over `limit` bytes.
    static Error bodyTooLargeError(std::size_t limit);

    // Starts the request; `callback` receives its outcome on a later run-loop task.
    virtual std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) = 0;
    // Blocks the calling thread until the answer or the time-out.
    virtual HttpOutcome sendSync(const HttpRequest& request) = 0;

private:
    std::atomic<std::size_t> maxBodyBytes_{kDefaultMaxBodyBytes};
};

}  // namespace tirel::platform
