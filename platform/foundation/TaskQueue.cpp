/*
 * Merges a heap of timers and a ring of posted tasks into one sequence, ordered by due time and
 * then by sequence number. A cancelled timer stays in the heap until it reaches the front, where
 * dropDead() discards it before the front is used. Nothing here locks, so callers must serialize
 * their calls.
 */
#include <tirel/platform/foundation/TaskQueue.h>

#include <algorithm>

namespace tirel::platform {

Timer TaskQueue::add(double due, double interval, RunLoop::Task task) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    timers_.push_back(Entry{due, nextSeq_++, interval, std::move(task), alive});
    std::push_heap(timers_.begin(), timers_.end(), Later{});
    return Timer(alive);
}

namespace {
// A ring emptied after a burst larger than this is let go, so that it does not hold the memory.
constexpr size_t kKeptPosted = 4096;
constexpr size_t kFirstPosted = 16;
}  // namespace

void TaskQueue::dropFirstPosted() {
    // The mask wraps the index because the ring's size is 16 doubled some number of times: from
    // slot 15 of 16, 16 & 15 gives 0.
    firstPosted_ = (firstPosted_ + 1) & (posted_.size() - 1);
    if (--postedCount_ == 0 && posted_.size() > kKeptPosted) {
        posted_ = {};
        firstPosted_ = 0;
    }
}

void TaskQueue::growPosted() {
    std::vector<Posted> larger(posted_.empty() ? kFirstPosted : 2 * posted_.size());
    // Moved in queue order, so the oldest post lands in slot 0.
    for (size_t i = 0; i < postedCount_; ++i) larger[i] = std::move(postedAt(i));
    posted_ = std::move(larger);
    firstPosted_ = 0;
}

void TaskQueue::dropDead() {
    while (!timers_.empty() && !timers_.front().alive->load()) {
        std::pop_heap(timers_.begin(), timers_.end(), Later{});
        timers_.pop_back();
    }
}

bool TaskQueue::postedFirst() const {
    if (postedCount_ == 0) return false;
    if (timers_.empty()) return true;
    const Entry& timer = timers_.front();
    const Posted& post = postedAt(0);
    // With both due at 5.0, a timer numbered 7 runs before a post numbered 8.
    return timer.due != post.due ? timer.due > post.due : timer.seq > post.seq;
}

std::optional<TaskQueue::Entry> TaskQueue::popDue(double limit) {
    std::optional<Entry> entry;  // one object all the way to the caller
    dropDead();
    if (postedFirst()) {
        Posted& first = postedAt(0);
        if (first.due > limit) return entry;
        entry.emplace(Entry{first.due, first.seq, 0, std::move(first.task), nullptr});
        // A moved-from function may still hold something, and its slot stays in the ring.
        first.task = nullptr;
        dropFirstPosted();
        return entry;
    }
    if (timers_.empty() || timers_.front().due > limit) return entry;
    std::pop_heap(timers_.begin(), timers_.end(), Later{});
    entry.emplace(std::move(timers_.back()));
    timers_.pop_back();
    // A one-shot is spent once taken; a repeating timer stays alive, so cancelling it while it
    // runs stops reschedule().
    if (entry->interval <= 0) entry->alive->store(false);
    return entry;
}

void TaskQueue::reschedule(Entry entry) {
    if (entry.interval <= 0 || !entry.alive || !entry.alive->load()) return;
    // Counted from the previous due time, so lateness does not add up: due at 10.0 every 0.5, it
    // is next due at 10.5 even if it ran at 10.2.
    entry.due += entry.interval;
    entry.seq = nextSeq_++;
    timers_.push_back(std::move(entry));
    std::push_heap(timers_.begin(), timers_.end(), Later{});
}

std::optional<double> TaskQueue::nextDue() {
    dropDead();
    if (postedFirst()) return postedAt(0).due;
    if (timers_.empty()) return std::nullopt;
    return timers_.front().due;
}

bool TaskQueue::empty() {
    dropDead();
    return timers_.empty() && postedCount_ == 0;
}

}  // namespace tirel::platform
