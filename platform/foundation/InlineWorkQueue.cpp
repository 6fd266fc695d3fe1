/*
 * Runs the job, then its completion, on the calling thread before returning.
 */
#include <tirel/testing/InlineWorkQueue.h>

namespace tirel::platform {

void InlineWorkQueue::dispatch(Job job, Completion done) {
    if (job) job();
    if (done) done();
}

}  // namespace tirel::platform
