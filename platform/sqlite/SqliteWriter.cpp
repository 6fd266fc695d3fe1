/*
 * Jobs pass from post() to one worker thread through a queue guarded by mutex_. One condition
 * variable serves both sides: the worker waits on it for work, drain() for an empty queue with
 * nothing running.
 */
#include "platform/sqlite/SqliteWriter.h"

#include <utility>

namespace tirel::platform {

SqliteWriter::SqliteWriter() : thread_([this] { work(); }) {}

SqliteWriter::~SqliteWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SqliteWriter::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void SqliteWriter::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void SqliteWriter::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
        // What was queued before the end is still written.
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        job();
        // Destroyed before busy_ clears, so its captures are gone when drain() returns, and while
        // unlocked, since their destructors may call post().
        job = nullptr;
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) changed_.notify_all();
    }
}

}  // namespace tirel::platform
