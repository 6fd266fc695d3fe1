#pragma once

#include <tirel/export.h>
#include <tirel/platform/foundation/WorkQueue.h>

namespace tirel::platform {

// Runs each job and then its completion at once, inside dispatch(): for the in-memory platform,
// tests and tools, where effects should come in the order of the calls that cause them, and for
// hosts without threads. Call it on the run-loop thread, as its completions run where it is
// called. Stateless.
class TIREL_EXPORT InlineWorkQueue final : public WorkQueue {
public:
    // Runs the job, then the completion, at once on the calling thread.
    void dispatch(Job job, Completion done) override;
};

}  // namespace tirel::platform
