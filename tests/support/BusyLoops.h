#pragma once

#include <array>
#include <optional>
#include <sys/types.h>

namespace tirel::testing {

// Two cores of this machine.
using CorePair = std::array<int, 2>;

// Pins the calling thread (and the threads it starts from now on) to the first two cores it
// may run on, and says which; nothing when it may run on fewer than two. Call it at the start
// of main, before any thread is started, so that the whole program shares those two cores.
std::optional<CorePair> pinToTwoCores();

// Two busy loops, child processes that spin without pause, each pinned to one of `cores`: the
// load of a machine whose every core is taken. They end with this object, or on their own
// after `limitSeconds` (the bound that keeps a crashed program from leaving them behind).
// Neither copied nor moved.
class BusyLoops {
public:
    BusyLoops(const CorePair& cores, unsigned limitSeconds);
    ~BusyLoops();
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

    // Whether both loops were started.
    bool running() const { return children_[0] > 0 && children_[1] > 0; }

private:
    std::array<pid_t, 2> children_{-1, -1};
};

}  // namespace tirel::testing
