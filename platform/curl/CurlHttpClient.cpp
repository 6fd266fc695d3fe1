/*
 * Sends HTTP requests through libcurl, either queued on a shared worker with the answer posted to
 * the run loop, or blocking on the calling thread. Both ways consult the same response cache
 * before a transfer is made and fill it afterwards. Posted tasks and handles hold the shared
 * Context and Pending instead of the client; the alive flag silences them once the client goes,
 * and the settled flag lets either the delivery or the cancellation reach the callback.
 */
#include "platform/curl/CurlHttpClient.h"

#include <atomic>
#include <variant>

#include "platform/curl/CurlTransfer.h"
#include "platform/curl/CurlWorker.h"
#include "platform/net/HttpResponseCache.h"
#include <tirel/platform/foundation/StallMonitor.h>

namespace tirel::platform {

namespace {

HttpOutcome responseOutcome(HttpResponse response) {
    HttpOutcome outcome;
    outcome.response = std::move(response);
    return outcome;
}

HttpOutcome errorOutcome(Error error) {
    HttpOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

// The method is compared exactly, so "get" in lower case bypasses the cache.
bool usesCache(const HttpRequest& request) {
    return request.cachePolicy == CachePolicy::ReturnCacheDataElseLoad && request.method == "GET";
}

// Redirects, client errors and server errors are delivered but not stored: 204 is kept, 304 and
// 404 are not. A transport error has no response and fails the first test.
bool worthKeeping(const HttpOutcome& outcome) {
    return outcome.response && outcome.response->status >= 200 && outcome.response->status < 300;
}

}  // namespace

// What the client's pending work shares with it; outlives the client while tasks hold it.
struct CurlHttpClient::Context {
    explicit Context(RunLoop& loop) : runLoop(loop) {}
    RunLoop& runLoop;
    std::atomic<bool> alive{true};  // false once the client is being destroyed
    HttpResponseCache cache;
};

// One request's callback, taken by whichever comes first of its delivery and cancel().
struct CurlHttpClient::Pending {
    explicit Pending(Callback cb) : callback(std::move(cb)) {}
    Callback callback;
    // Whoever changes this from false to true owns the callback and may move it out; the loser
    // must not touch it.
    std::atomic<bool> settled{false};
};

class CurlHttpClient::Handle : public HttpRequestHandle {
public:
    Handle(std::shared_ptr<Context> context, std::shared_ptr<Pending> pending, std::weak_ptr<CurlWorker> worker,
           uint64_t id)
        : context_(std::move(context)), pending_(std::move(pending)), worker_(std::move(worker)), id_(id) {}

    // Settles the request before stopping the transfer, so a completion already on its way is
    // dropped at delivery. The callback gets its cancelled error from a posted task, not from
    // inside this call. A second cancel(), or one after delivery, does nothing.
    void cancel() override {
        if (!context_->alive.load() || pending_->settled.exchange(true)) return;
        Callback callback = std::move(pending_->callback);
        if (auto worker = worker_.lock()) worker->cancel(id_);
        context_->runLoop.post([context = context_, callback = std::move(callback)] {
            if (context->alive.load() && callback)
                callback(errorOutcome(Error(url_error::kDomain, url_error::kCancelled, "The request was cancelled.")));
        });
    }

private:
    const std::shared_ptr<Context> context_;
    const std::shared_ptr<Pending> pending_;
    const std::weak_ptr<CurlWorker> worker_;  // empty for a request answered without a transfer
    const uint64_t id_;
};

CurlHttpClient::CurlHttpClient(RunLoop& runLoop) : context_(std::make_shared<Context>(runLoop)) {}

CurlHttpClient::~CurlHttpClient() {
    // First silence every task already posted, then stop the transfers.
    context_->alive.store(false);
    std::lock_guard lock(workerMutex_);
    worker_.reset();
}

// Both flags are tested when the task runs, not when it is posted, so a cancel() made in between
// still wins and the outcome is discarded.
void CurlHttpClient::deliverLater(const std::shared_ptr<Context>& context, const std::shared_ptr<Pending>& pending,
                                  HttpOutcome outcome) {
    context->runLoop.post([context, pending, outcome = std::move(outcome)] {
        if (!context->alive.load() || pending->settled.exchange(true)) return;
        // Moved out so that a handle kept by the caller no longer holds on to whatever the
        // callback captured.
        Callback callback = std::move(pending->callback);
        if (!callback) return;
        // Named after the one who asked, which the task's own name does not tell.
        const StallMonitor::Entry timed(context->runLoop, callback.target_type(), "operator()");
        callback(outcome);
    });
}

// Reached only once a transfer has been created, so cache hits and rejected requests start no
// worker.
std::shared_ptr<CurlWorker> CurlHttpClient::worker() {
    std::lock_guard lock(workerMutex_);
    if (!worker_) worker_ = std::make_shared<CurlWorker>();
    return worker_;
}

std::shared_ptr<HttpRequestHandle> CurlHttpClient::send(HttpRequest request, Callback callback) {
    auto pending = std::make_shared<Pending>(std::move(callback));
    const bool cached = usesCache(request);
    if (cached) {
        if (auto response = context_->cache.find(request.url)) {
            // Even a cache hit goes through the run loop, so the callback does not run before
            // send() has returned its handle.
            deliverLater(context_, pending, responseOutcome(std::move(*response)));
            // With no worker to reach, cancel() on this handle can still beat the posted delivery.
            return std::make_shared<Handle>(context_, pending, std::weak_ptr<CurlWorker>(), 0);
        }
    }
    auto created = CurlTransfer::create(request, maxBodyBytes());
    if (auto* error = std::get_if<Error>(&created)) {
        deliverLater(context_, pending, errorOutcome(std::move(*error)));
        return std::make_shared<Handle>(context_, pending, std::weak_ptr<CurlWorker>(), 0);
    }
    auto worker = this->worker();
    // Captures the context rather than the client, which may be gone when the transfer ends. The
    // key is the URL asked for, not the one a redirect led to, so the next identical request finds
    // it. Storing comes before the settled test, so a successful response can be kept even if its
    // request was cancelled.
    auto done = [context = context_, pending, cached, url = request.url](HttpOutcome outcome) {
        if (cached && worthKeeping(outcome)) context->cache.store(url, *outcome.response);
        deliverLater(context, pending, std::move(outcome));
    };
    const uint64_t id = worker->start(std::move(std::get<std::unique_ptr<CurlTransfer>>(created)), std::move(done));
    return std::make_shared<Handle>(context_, pending, worker, id);
}

// Uses neither the worker nor the run loop, and gives out no handle, so the caller blocks until
// the transfer ends and cannot cancel it.
HttpOutcome CurlHttpClient::sendSync(const HttpRequest& request) {
    const bool cached = usesCache(request);
    if (cached) {
        if (auto response = context_->cache.find(request.url)) return responseOutcome(std::move(*response));
    }
    auto created = CurlTransfer::create(request, maxBodyBytes());
    if (auto* error = std::get_if<Error>(&created)) return errorOutcome(std::move(*error));
    HttpOutcome outcome = std::get<std::unique_ptr<CurlTransfer>>(created)->perform();
    if (cached && worthKeeping(outcome)) context_->cache.store(request.url, *outcome.response);
    return outcome;
}

}  // namespace tirel::platform
