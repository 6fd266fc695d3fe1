#pragma once

#include <functional>

#include <tirel/export.h>

namespace tirel::platform {

// Where work that would hold up the run loop goes (encoding a picture of the whole screen, say):
// the job runs off the run loop, then its completion on the run-loop thread. The jobs of one
// queue run one at a time in the order dispatched, and their completions come in that order.
// A job touches only what it was given, never the view tree, the stores or the platform's
// services, which belong to the run loop; the completion may touch everything. dispatch() is
// safe from any thread.
class TIREL_EXPORT WorkQueue {
public:
    // Work for the queue, and what runs on the run loop once it is done.
    using Job = std::function<void()>;
    using Completion = std::function<void()>;  // runs on the run loop once the job is done

    virtual ~WorkQueue() = default;

    // Runs `job` off the run loop and then `done` on the run loop; `done` may be empty.
    virtual void dispatch(Job job, Completion done) = 0;
};

}  // namespace tirel::platform
