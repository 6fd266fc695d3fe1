#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

class RunLoop;

// An HTTP client that never reaches a network: every request fails with "cannot connect to
// host" (-1004), asynchronously on the run loop given at construction, or at once for
// sendSync. For platforms that have no transport (the in-memory platform of the console).
// Held by the platform; the run loop must outlive it. Run-loop thread only.
class TIREL_EXPORT NullHttpClient final : public HttpClient {
public:
    // Fails every request on this run loop, which must outlive the client.
    explicit NullHttpClient(RunLoop& runLoop) : runLoop_(runLoop) {}

    // Posts the "cannot connect to host" failure to the callback.
    std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) override;
    HttpOutcome sendSync(const HttpRequest& request) override;

private:
    RunLoop& runLoop_;
};

}  // namespace tirel::platform
