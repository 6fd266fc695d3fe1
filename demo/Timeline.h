#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Value.h>

namespace tirel::demo {

// What a line of the timeline tells.
enum class EventKind {
    Call,      // the game called the SDK
    Network,   // a request reached a sandbox server (method, path, status; never a query)
    Page,      // the player, acting as a hosted page or the cashier page, did something
    App,       // another app or the system was handed an address
    Received,  // the game received something: a notification, a callback, an address
    Screen,    // what is on the screen changed (pages, cashier, loading box, alerts)
    Note,      // the demo itself says something
    Log,       // a diagnostic line of the SDK (already redacted by the platform log)
    Check,     // an expectation of the flow that did not hold
};

// One line. `text` is for people, `fields` for programs; neither ever carries an application
// key, a password, a login key, a token or a signed address.
struct TimelineEvent {
    double seconds = 0;  // since the timeline started
    std::string flow;    // the flow running when it happened; empty outside flows
    EventKind kind = EventKind::Note;
    std::string text;
    platform::Value::Dict fields;
};

// The demo's record of what happened, in the order it happened. The sandbox servers record
// from their own threads, everything else from the run-loop thread, so every member is safe
// from any thread. The listener (the live printer) is called under the timeline's lock, so
// that lines come out in the order they are recorded; it must not call back into the timeline.
class Timeline {
public:
    using Listener = std::function<void(const TimelineEvent&)>;

    Timeline();

    void setListener(Listener listener);
    // The flow that later events belong to; the empty text ends it.
    void setFlow(std::string flow);
    std::string flow() const;

    void record(EventKind kind, std::string text, platform::Value::Dict fields = {});
    // Seconds since the timeline was made.
    double elapsed() const;

    std::vector<TimelineEvent> events() const;

    static const char* kindName(EventKind kind);

private:
    const std::chrono::steady_clock::time_point start_;
    mutable std::mutex mutex_;
    Listener listener_;
    std::string flow_;
    std::vector<TimelineEvent> events_;
};

}  // namespace tirel::demo
