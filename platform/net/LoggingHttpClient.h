#pragma once

#include <memory>

#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

class Log;

// Writes what crosses the network to the log at debug level, around another HTTP client that
// does the work: one line when a request goes out (method and address without its query) and
// one when its outcome comes back (status, body size and time taken, or the error's domain and
// code). Nothing is built while the log drops debug lines. The body limit set on this client
// is the one the inner client applies. Owns the inner client; same threads as it.
class LoggingHttpClient final : public HttpClient {
public:
    LoggingHttpClient(std::shared_ptr<HttpClient> inner, std::shared_ptr<Log> log);

    std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) override;
    HttpOutcome sendSync(const HttpRequest& request) override;

private:
    std::shared_ptr<HttpClient> inner_;
    std::shared_ptr<Log> log_;
};

}  // namespace tirel::platform
