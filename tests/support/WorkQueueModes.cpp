/*
 * Swaps the work queue of the current test platform and waits for dispatched work by running the
 * manual loop. A test chooses the queue first, because the wait goes to whichever queue is current
 * when it is called.
 */
#include "tests/support/WorkQueueModes.h"

#include <memory>

#include <tirel/testing/InlineWorkQueue.h>
#include <tirel/platform/foundation/ThreadWorkQueue.h>
#include <tirel/platform/foundation/WorkQueue.h>

#include "tests/support/TestPlatform.h"

namespace tirel::testing {

std::string queueModeName(const ::testing::TestParamInfo<QueueMode>& info) {
    return info.param == QueueMode::threaded ? "Threaded" : "Inline";
}

void PrintTo(QueueMode mode, std::ostream* out) {
    *out << (mode == QueueMode::threaded ? "the threaded work queue" : "the inline work queue");
}

void useWorkQueue(QueueMode mode) {
    // The threaded queue is tied to the loop that manualLoop() gives now, the one
    // finishQueuedWork() runs.
    replaceServices([mode](platform::Platform::Services& services) {
        if (mode == QueueMode::threaded)
            services.workQueue = std::make_shared<platform::ThreadWorkQueue>(manualLoop());
        else
            services.workQueue = std::make_shared<platform::InlineWorkQueue>();
    });
}

bool finishQueuedWork(double realTimeout) {
    // Shared, because after a timeout the marker's completion can still run once this call has
    // returned, when a local bool would be gone.
    auto done = std::make_shared<bool>(false);
    currentPlatform().workQueue().dispatch(nullptr, [done] { *done = true; });
    return manualLoop().waitFor([done] { return *done; }, realTimeout);
}

}  // namespace tirel::testing
