#pragma once

#include <memory>

#include <tirel/export.h>
#include <tirel/platform/foundation/WorkQueue.h>

namespace tirel::platform {

class RunLoop;

// Runs the jobs on a worker thread of its own, started with the first job, and posts each
// completion to the run loop it was made with, which must outlive the queue. The worker runs at
// the priority of the thread that made the queue (the run loop's, in a host): its jobs are what
// the player waits for (the picture that goes with a wallet hand-off), so a busy machine slows
// them no more than it slows the run loop itself, and a job queued behind another waits only
// for that one's own work. A job that throws counts
// as done: its completion still comes. When no thread can be started, the job runs on the
// caller's thread and its completion is posted all the same. Destroying the queue waits for the
// job that is running (its completion is still posted) and drops the jobs not yet started,
// with their completions. dispatch() is safe from any thread.
class TIREL_EXPORT ThreadWorkQueue final : public WorkQueue {
public:
    // A worker for this run loop, to which completions are posted; the run loop must outlive it.
    explicit ThreadWorkQueue(RunLoop& runLoop);
    ~ThreadWorkQueue() override;
    ThreadWorkQueue(const ThreadWorkQueue&) = delete;
    ThreadWorkQueue& operator=(const ThreadWorkQueue&) = delete;

    // Queues the job for the worker; the completion is posted to the run loop once it has run.
    void dispatch(Job job, Completion done) override;

private:
    struct Worker;  // the thread and its queue, kept out of this header
    std::unique_ptr<Worker> worker_;
};

}  // namespace tirel::platform
