/*
 * Asks glibc to return free heap memory and reads the process's minor fault count.
 */
#include "bench/support/FreshMemory.h"

#include <malloc.h>
#include <sys/resource.h>

namespace tirel::bench {

void releaseFreeMemory() { malloc_trim(0); }

long minorPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace tirel::bench
