#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/RunLoop.h>

namespace tirel::platform {

// Time-ordered queue of tasks shared by the run-loop implementations. Not thread-safe by
// itself: the owner locks around it. Entries with the same due time run in the order added.
// Posted tasks (due at once, no timer handle) wait in a plain first-in first-out ring, so that
// posting costs no allocation of a timer state and no heap reordering; timers wait in a heap.
class TIREL_EXPORT TaskQueue {
public:
    // A queued task: when it is due, its place in the order, and what it runs.
    struct Entry {
        double due = 0;    // the run loop's time at which it runs
        uint64_t seq = 0;  // its place among the tasks due at the same time
        double interval = 0;  // > 0 for a repeating timer
        RunLoop::Task task;  // what the entry runs
        std::shared_ptr<std::atomic<bool>> alive;  // the timer's state; none for a posted task
    };

    // Queues a task due at `now` without a timer handle. `now` should not go back between
    // posts (a clock that does is taken as standing still), so posts keep their order.
    void post(double now, RunLoop::Task task) {
        if (postedCount_ != 0 && !(now >= postedAt(postedCount_ - 1).due)) now = postedAt(postedCount_ - 1).due;
        if (postedCount_ == posted_.size()) growPosted();
        Posted& slot = postedAt(postedCount_++);
        slot.due = now;
        slot.seq = nextSeq_++;
        slot.task = std::move(task);
    }
    Timer add(double due, double interval, RunLoop::Task task);
    // Removes and returns the earliest live entry due at or before `limit`. A one-shot
    // entry's timer reads invalid from then on.
    std::optional<Entry> popDue(double limit);
    // The same for the common case, cheaper (inline: the loops call it once per task): when the
    // earliest entry is a posted task due at or before `limit`, swaps it into `task` (which
    // should be empty) and returns true; otherwise leaves the queue alone.
    bool popPosted(double limit, RunLoop::Task& task) {
        if (postedCount_ == 0 || postedAt(0).due > limit) return false;
        if (!timers_.empty()) {
            dropDead();
            if (!postedFirst()) return false;
        }
        task.swap(postedAt(0).task);
        dropFirstPosted();
        return true;
    }
    // Puts a repeating entry back for its next due time (if still valid).
    void reschedule(Entry entry);
    // Due time of the earliest live entry.
    std::optional<double> nextDue();
    bool empty();
    // Whether a timer is queued (live or not yet dropped).
    bool hasTimers() const { return !timers_.empty(); }

private:
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
    struct Posted {
        double due = 0;
        uint64_t seq = 0;
        RunLoop::Task task;
    };
    // The i-th posted task from the first.
    Posted& postedAt(size_t i) { return posted_[(firstPosted_ + i) & (posted_.size() - 1)]; }
    const Posted& postedAt(size_t i) const { return posted_[(firstPosted_ + i) & (posted_.size() - 1)]; }
    void dropFirstPosted();
    void growPosted();
    void dropDead();
    // Whether the earliest entry is the first posted task rather than the first timer.
    bool postedFirst() const;
    std::vector<Entry> timers_;  // a heap ordered by Later
    // The posted tasks in due order, as posted: a ring whose size is a power of two, doubled
    // when full. Once it has grown to the loop's usual backlog, posting and running allocate
    // nothing (a deque takes and frees a block every few tasks, on the posting and the running
    // thread in turn).
    std::vector<Posted> posted_;
    size_t firstPosted_ = 0, postedCount_ = 0;
    uint64_t nextSeq_ = 0;
};

}  // namespace tirel::platform
