#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tirel::platform {

// The thread that writes a store's file, so that the run loop never waits on a disk sync: its
// jobs run one at a time, in the order posted. A store that has one touches its SQLite
// connection from jobs only, once it has been opened. Destroying the writer runs every job
// still queued, then ends the thread. post() and drain() are safe from any thread but the
// writer's own.
class SqliteWriter {
public:
    using Job = std::function<void()>;

    SqliteWriter();
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    void post(Job job);
    // Returns once every job posted before the call has run.
    void drain();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    bool busy_ = false;      // a job taken off the queue is running
    bool stopping_ = false;
    std::thread thread_;     // last: it starts once the rest is made
};

}  // namespace tirel::platform
