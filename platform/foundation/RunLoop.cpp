/*
 * Defaults for run loops without stall monitoring: a monitor handed in is dropped, and none is
 * reported.
 */
#include <tirel/platform/foundation/RunLoop.h>

#include <tirel/platform/foundation/StallMonitor.h>

namespace tirel::platform {

void RunLoop::setStallMonitor(std::shared_ptr<StallMonitor>) {}

std::shared_ptr<StallMonitor> RunLoop::stallMonitor() const { return nullptr; }

}  // namespace tirel::platform
