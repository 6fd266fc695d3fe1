#include "platform/curl/CurlWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <system_error>

namespace tirel::platform {

namespace {

// How long one poll may sleep without news; libcurl's own timers and wake() end it sooner.
constexpr int kPollMilliseconds = 1000;
// Like the platform's URL loading, at most this many connections to one host at a time;
// further transfers to it wait for a free connection instead of flooding the server.
constexpr long kConnectionsPerHost = 6;

HttpOutcome failure(const char* detail) {
    HttpOutcome outcome;
    outcome.error = Error(url_error::kDomain, url_error::kUnknown, detail);
    return outcome;
}

}  // namespace

void CurlWorker::MultiDeleter::operator()(CurlMulti* multi) const { curl_multi_cleanup(multi); }

CurlWorker::CurlWorker() {
    if (!CurlTransfer::initLibrary()) return;
    multi_.reset(curl_multi_init());
    if (!multi_) return;
    curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, kConnectionsPerHost);
    try {
        thread_ = std::thread(&CurlWorker::run, this);
    } catch (const std::system_error&) {
        // No thread: start() reports every transfer as failed.
    }
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        wake();
        thread_.join();
    }
}

uint64_t CurlWorker::start(std::unique_ptr<CurlTransfer> transfer, Done done) {
    if (!thread_.joinable()) {
        done(failure("the HTTP worker could not be started"));
        return 0;
    }
    uint64_t id;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        incoming_.push_back(Job{id, std::move(transfer), std::move(done)});
    }
    wake();
    return id;
}

void CurlWorker::cancel(uint64_t id) {
    Job dropped;  // destroyed after the lock is released
    {
        std::lock_guard lock(mutex_);
        auto queued = std::find_if(incoming_.begin(), incoming_.end(), [id](const Job& job) { return job.id == id; });
        if (queued != incoming_.end()) {
            dropped = std::move(*queued);
            incoming_.erase(queued);
            return;
        }
        cancelled_.push_back(id);
    }
    wake();
}

void CurlWorker::wake() {
    if (multi_) curl_multi_wakeup(multi_.get());
}

void CurlWorker::run() {
    while (takeRequests()) {
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        collectFinished();
        curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
    // The jobs themselves go with the worker, on the thread that destroys it.
    for (const auto& entry : active_) curl_multi_remove_handle(multi_.get(), entry.first);
}

bool CurlWorker::takeRequests() {
    std::vector<Job> jobs;
    std::vector<uint64_t> cancels;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        jobs.swap(incoming_);
        cancels.swap(cancelled_);
    }
    for (auto& job : jobs) {
        CurlEasy* easy = job.transfer->handle();
        if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
            job.done(failure("the transfer could not be started"));
            continue;
        }
        active_.emplace(easy, std::move(job));
    }
    for (uint64_t id : cancels) {
        auto found =
            std::find_if(active_.begin(), active_.end(), [id](const auto& entry) { return entry.second.id == id; });
        if (found == active_.end()) continue;  // already finished
        curl_multi_remove_handle(multi_.get(), found->first);
        active_.erase(found);
    }
    return true;
}

void CurlWorker::collectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message dies with the handle's removal: read it first.
        CurlEasy* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        auto found = active_.find(easy);
        if (found == active_.end()) continue;
        curl_multi_remove_handle(multi_.get(), easy);
        Job job = std::move(found->second);
        active_.erase(found);
        job.done(job.transfer->finish(result));
    }
}

}  // namespace tirel::platform
