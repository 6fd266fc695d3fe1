/*
 * Makes a Platform built from the in-memory services the current one; the function-local static
 * runs that on the first call only.
 */
#include "bench/support/MemoryHost.h"

#include <memory>

#include <tirel/testing/MemoryPlatform.h>
#include <tirel/platform/Platform.h>

namespace tirel::bench {

void installMemoryHost() {
    static const bool installed = [] {
        platform::Platform::install(std::make_shared<platform::Platform>(platform::MemoryPlatform::services()));
        return true;
    }();
    (void)installed;
}

}  // namespace tirel::bench
