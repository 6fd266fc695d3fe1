/*
 * Keeps events in one growing list behind a mutex and hands each new one to the listener before
 * the lock is released. The flow set last is stamped on the events recorded after it.
 */
#include "Timeline.h"

namespace tirel::demo {

Timeline::Timeline() : start_(std::chrono::steady_clock::now()) {}

void Timeline::setListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Timeline::setFlow(std::string flow) {
    std::lock_guard lock(mutex_);
    flow_ = std::move(flow);
}

std::string Timeline::flow() const {
    std::lock_guard lock(mutex_);
    return flow_;
}

void Timeline::record(EventKind kind, std::string text, platform::Value::Dict fields) {
    std::lock_guard lock(mutex_);
    // Timed under the lock, so that the times of the recorded lines never go backwards.
    TimelineEvent event{elapsed(), flow_, kind, std::move(text), std::move(fields)};
    events_.push_back(std::move(event));
    // The reference points into the vector, which a later push_back may reallocate, so a listener
    // that needs the event afterwards must copy it.
    if (listener_) listener_(events_.back());
}

double Timeline::elapsed() const {
    // Takes no lock: start_ is const, and record() calls this while it already holds the
    // non-recursive mutex.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::vector<TimelineEvent> Timeline::events() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while other threads record.
    return events_;
}

const char* Timeline::kindName(EventKind kind) {
    switch (kind) {
        case EventKind::Call: return "call";
        case EventKind::Network: return "network";
        case EventKind::Page: return "page";
        case EventKind::App: return "app";
        case EventKind::Received: return "received";
        case EventKind::Screen: return "screen";
        case EventKind::Note: return "note";
        case EventKind::Log: return "log";
        case EventKind::Check: return "check";
    }
    return "note";
}

}  // namespace tirel::demo
