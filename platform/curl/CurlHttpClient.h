#pragma once

#include <memory>
#include <mutex>

#include <tirel/platform/foundation/RunLoop.h>
#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

class CurlWorker;

// The HTTP client of this machine, on libcurl. send() queues the transfer on one worker
// thread that runs many at once (at most 6 connections to one host; further transfers wait
// for one) and posts the request's callback to the run loop exactly once: the response (any
// HTTP status), or the transport error in the URL error domain, or the cancelled error when
// the handle's cancel() comes first. Redirects are followed, up to 5, on http and https only.
// A POST always states its length ("Content-Length: 0" without a body); a body without a
// "Content-Type" goes out as a form, as on the platform; no "Expect: 100-continue" wait.
// The request's time-out bounds the whole transfer, connection included; one that is not a
// positive number means the platform's 60 seconds. A response body over maxBodyBytes() ends
// the request with the -1103 error; a response cut inside its head or body with -1005; more
// than 5 redirects with -1007; a peer that answers in something other than HTTP, or states two
// different body lengths, with -1011; a response head over 64 KB with -1017 (CurlTransfer).
// A GET with the "return cache data, else load" policy is answered from an earlier
// successful (2xx) response to the same URL when there is one, else loaded and kept.
// The run loop must outlive the client. Create, use and destroy the client on the run-loop
// thread; sendSync() may be called from any thread. Destruction stops the worker: no
// callback of this client runs afterwards, and handles that outlive it do nothing.
class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(RunLoop& runLoop);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    std::shared_ptr<HttpRequestHandle> send(HttpRequest request, Callback callback) override;
    // Runs the request on the calling thread with an easy handle of its own.
    HttpOutcome sendSync(const HttpRequest& request) override;

private:
    struct Context;
    struct Pending;
    class Handle;

    static void deliverLater(const std::shared_ptr<Context>& context, const std::shared_ptr<Pending>& pending,
                             HttpOutcome outcome);
    std::shared_ptr<CurlWorker> worker();

    std::shared_ptr<Context> context_;
    std::mutex workerMutex_;
    std::shared_ptr<CurlWorker> worker_;  // started with the first transfer
};

}  // namespace tirel::platform
