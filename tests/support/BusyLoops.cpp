/*
 * Narrows the calling thread to two cores and keeps each of them occupied by a forked child that
 * only counts. The loops take the pair that the pinning returned, and the destructor kills and
 * reaps the children.
 */
#include "tests/support/BusyLoops.h"

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tirel::testing {

std::optional<CorePair> pinToTwoCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return std::nullopt;
    CorePair cores{-1, -1};
    size_t found = 0;
    // With cores 2, 5 and 7 allowed, the scan stops after its second hit and gives {2, 5}.
    for (int cpu = 0; cpu < CPU_SETSIZE && found < cores.size(); ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cores[found++] = cpu;
    if (found < cores.size()) return std::nullopt;
    cpu_set_t pair;
    CPU_ZERO(&pair);
    for (int cpu : cores) CPU_SET(cpu, &pair);
    if (sched_setaffinity(0, sizeof pair, &pair) != 0) return std::nullopt;
    return cores;
}

BusyLoops::BusyLoops(const CorePair& cores, unsigned limitSeconds) {
    for (size_t i = 0; i < cores.size(); ++i) {
        const pid_t child = fork();
        if (child == 0) {
            // Only async-signal-safe calls between fork and the end: the parent has threads.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cores[i], &one);
            sched_setaffinity(0, sizeof one, &one);
            alarm(limitSeconds);  // its default action ends the process
            volatile unsigned long spins = 0;
            for (;;) spins = spins + 1;
        }
        children_[i] = child;
    }
}

BusyLoops::~BusyLoops() {
    for (const pid_t child : children_) {
        // A failed fork() leaves -1 here, and kill(-1, SIGKILL) would signal every process this
        // user may signal.
        if (child <= 0) continue;
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

}  // namespace tirel::testing
