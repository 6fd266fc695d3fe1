#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <vector>

#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

// Time-ordered queue of tasks shared by the run-loop implementations. Not thread-safe by
// itself: the owner locks around it. Entries with the same due time run in the order added.
class TaskQueue {
public:
    struct Entry {
        double due = 0;
        uint64_t seq = 0;
        double interval = 0;  // > 0 for a repeating timer
        RunLoop::Task task;
        std::shared_ptr<std::atomic<bool>> alive;
    };

    Timer add(double due, double interval, RunLoop::Task task);
    // Removes and returns the earliest live entry due at or before `limit`.
    std::optional<Entry> popDue(double limit);
    // Puts a repeating entry back for its next due time (if still valid).
    void reschedule(Entry entry);
    // Due time of the earliest live entry.
    std::optional<double> nextDue();
    bool empty();

private:
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    void dropDead();
    std::priority_queue<Entry, std::vector<Entry>, Later> heap_;
    uint64_t nextSeq_ = 0;
};

}  // namespace tirel::platform
