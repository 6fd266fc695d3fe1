#include <tirel/platform/foundation/TaskQueue.h>

#include <algorithm>

namespace tirel::platform {

Timer TaskQueue::add(double due, double interval, RunLoop::Task task) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    timers_.push_back(Entry{due, nextSeq_++, interval, std::move(task), alive});
    std::push_heap(timers_.begin(), timers_.end(), Later{});
    return Timer(alive);
}

void TaskQueue::dropDead() {
    while (!timers_.empty() && !timers_.front().alive->load()) {
        std::pop_heap(timers_.begin(), timers_.end(), Later{});
        timers_.pop_back();
    }
}

bool TaskQueue::postedFirst() const {
    if (posted_.empty()) return false;
    if (timers_.empty()) return true;
    const Entry& timer = timers_.front();
    const Posted& post = posted_.front();
    return timer.due != post.due ? timer.due > post.due : timer.seq > post.seq;
}

std::optional<TaskQueue::Entry> TaskQueue::popDue(double limit) {
    std::optional<Entry> entry;  // one object all the way to the caller
    dropDead();
    if (postedFirst()) {
        Posted& first = posted_.front();
        if (first.due > limit) return entry;
        entry.emplace(Entry{first.due, first.seq, 0, std::move(first.task), nullptr});
        posted_.pop_front();
        return entry;
    }
    if (timers_.empty() || timers_.front().due > limit) return entry;
    std::pop_heap(timers_.begin(), timers_.end(), Later{});
    entry.emplace(std::move(timers_.back()));
    timers_.pop_back();
    if (entry->interval <= 0) entry->alive->store(false);
    return entry;
}

void TaskQueue::reschedule(Entry entry) {
    if (entry.interval <= 0 || !entry.alive || !entry.alive->load()) return;
    entry.due += entry.interval;
    entry.seq = nextSeq_++;
    timers_.push_back(std::move(entry));
    std::push_heap(timers_.begin(), timers_.end(), Later{});
}

std::optional<double> TaskQueue::nextDue() {
    dropDead();
    if (postedFirst()) return posted_.front().due;
    if (timers_.empty()) return std::nullopt;
    return timers_.front().due;
}

bool TaskQueue::empty() {
    dropDead();
    return timers_.empty() && posted_.empty();
}

}  // namespace tirel::platform
