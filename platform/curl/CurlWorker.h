#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/curl/CurlTransfer.h"
#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

// libcurl's multi handle (its CURLM type is void), named here so that curl's header stays
// out of ours.
using CurlMulti = void;

// One worker thread that drives many transfers at once through a libcurl multi handle, with
// at most 6 connections to one host.
// start() and cancel() are safe from any thread. The worker owns each transfer from start()
// until it ends; its `done` function then runs on the worker thread, once. Destruction stops
// the thread and joins it: transfers still running are dropped and their `done` never runs.
class CurlWorker {
public:
    using Done = std::function<void(HttpOutcome)>;

    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    // Queues the transfer and returns its id for cancel(). When the worker has no multi
    // handle (libcurl could not make one), `done` runs at once with an error instead.
    uint64_t start(std::unique_ptr<CurlTransfer> transfer, Done done);
    // Stops the transfer of that id if it still runs; its `done` then never runs.
    void cancel(uint64_t id);

private:
    struct Job {
        uint64_t id = 0;
        std::unique_ptr<CurlTransfer> transfer;
        Done done;
    };
    struct MultiDeleter {
        void operator()(CurlMulti* multi) const;
    };

    void run();
    // Takes in queued jobs and cancellations; false once the worker is stopping.
    bool takeRequests();
    void collectFinished();
    void wake();

    std::unique_ptr<CurlMulti, MultiDeleter> multi_;
    std::mutex mutex_;  // guards the four fields below
    std::vector<Job> incoming_;
    std::vector<uint64_t> cancelled_;
    bool stopping_ = false;
    uint64_t nextId_ = 1;
    std::unordered_map<CurlEasy*, Job> active_;  // the worker thread's, until it is joined
    std::thread thread_;                         // last: starts once everything above exists
};

}  // namespace tirel::platform
