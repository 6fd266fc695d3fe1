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
//
// Lifetime of queued work. A job and its completion run later, when whoever dispatched them
// may be gone and the platform they were dispatched on may have been uninstalled or replaced
// by another; the queue itself may go first. So:
// - A job owns what it touches: it holds it by value or by shared ownership, never by a
//   reference or pointer into an object of the run loop's.
// - A completion reaches the objects it acts on only through checks made when it runs, on the
//   run loop, and does nothing when one fails: the one who dispatched it through its
//   Lifetime guard (or its weak_ptr, when it is held by shared ownership), the platform
//   through the PlatformBinding it dispatched with (stillOn()), and the order or request it
//   belongs to through that operation's own Lifetime guard (OrderTicket), the idioms of
//   Lifetime.h. A completion never asks for the installed platform afresh: it might be
//   another one, or none.
// - A queue that goes drops the jobs not yet started, with their completions; a job that is
//   running finishes, and its completion is still posted.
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
