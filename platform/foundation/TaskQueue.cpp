#include <tirel/platform/foundation/TaskQueue.h>

namespace tirel::platform {

Timer TaskQueue::add(double due, double interval, RunLoop::Task task) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    heap_.push(Entry{due, nextSeq_++, interval, std::move(task), alive});
    return Timer(alive);
}

void TaskQueue::dropDead() {
    while (!heap_.empty() && !heap_.top().alive->load()) heap_.pop();
}

std::optional<TaskQueue::Entry> TaskQueue::popDue(double limit) {
    dropDead();
    if (heap_.empty() || heap_.top().due > limit) return std::nullopt;
    Entry entry = heap_.top();
    heap_.pop();
    return entry;
}

void TaskQueue::reschedule(Entry entry) {
    if (entry.interval <= 0 || !entry.alive->load()) return;
    entry.due += entry.interval;
    entry.seq = nextSeq_++;
    heap_.push(std::move(entry));
}

std::optional<double> TaskQueue::nextDue() {
    dropDead();
    if (heap_.empty()) return std::nullopt;
    return heap_.top().due;
}

bool TaskQueue::empty() {
    dropDead();
    return heap_.empty();
}

}  // namespace tirel::platform
