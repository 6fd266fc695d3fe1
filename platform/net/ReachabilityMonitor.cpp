/*
 * Answers reachability queries at once from remembered flags while one background thread does the
 * slow lookups. The first query for a host adds it to a shared map and wakes the thread, which
 * probes the host due first, stores the result, tells the listener and sets the time of the next
 * probe. Both sides share one State under its mutex, which is released during a lookup.
 */
#include <tirel/platform/net/ReachabilityMonitor.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace tirel::platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Watched {
    Reachability::Flags flags;  // not reachable until the first probe ends
    double timeoutSeconds = 0;
    Clock::time_point nextProbe;  // a new host is due at once
};

}  // namespace

// Shared with the thread, which may outlive the monitor by one lookup.
struct ReachabilityMonitor::State {
    // Set in the constructor and not replaced afterwards, so it is read without the mutex.
    std::shared_ptr<Reachability> probe;
    Clock::duration refresh;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Watched> hosts;
    Listener listener;
    bool started = false;
    bool stopped = false;
};

ReachabilityMonitor::ReachabilityMonitor(std::shared_ptr<Reachability> probe, double refreshSeconds)
    : state_(std::make_shared<State>()) {
    state_->probe = std::move(probe);
    // The negated test also catches NaN, which fails every comparison; 0.001 itself falls back to
    // the default, 0.002 is kept.
    if (!(refreshSeconds > 0.001) || !std::isfinite(refreshSeconds)) refreshSeconds = kDefaultRefreshSeconds;
    state_->refresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(refreshSeconds));
}

ReachabilityMonitor::~ReachabilityMonitor() {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    state_->listener = nullptr;
    state_->changed.notify_all();
}

Reachability::Flags ReachabilityMonitor::flagsForHost(const std::string& host, double timeoutSeconds) {
    if (host.empty() || !state_->probe) return {};
    std::lock_guard lock(state_->mutex);
    auto [entry, added] = state_->hosts.try_emplace(host);
    // A known host takes over the newest caller's time-out for its next probe.
    entry->second.timeoutSeconds = timeoutSeconds;
    if (added) {
        entry->second.nextProbe = Clock::now();
        if (!state_->started) {
            try {
                // Detached: destruction must not wait for a lookup that may take its whole time-out.
                std::thread(watch, state_).detach();
                state_->started = true;
            } catch (const std::system_error&) {
                // No thread to be had: the host stays unknown, and the next new host tries again.
                state_->hosts.erase(entry);
                return {};
            }
        }
        state_->changed.notify_all();
    }
    // For a host just added these are still the default flags; a later call sees what the probe
    // found.
    return entry->second.flags;
}

std::vector<Value> ReachabilityMonitor::currentNetworkInfo() {
    return state_->probe ? state_->probe->currentNetworkInfo() : std::vector<Value>{};
}

void ReachabilityMonitor::setListener(Listener listener) {
    std::lock_guard lock(state_->mutex);
    state_->listener = std::move(listener);
}

void ReachabilityMonitor::watch(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->stopped) {
        // The host whose probe is due first.
        std::optional<std::map<std::string, Watched>::iterator> next;
        for (auto it = state->hosts.begin(); it != state->hosts.end(); ++it)
            if (!next || it->second.nextProbe < (*next)->second.nextProbe) next = it;
        if (!next) {
            state->changed.wait(lock);
            continue;
        }
        if ((*next)->second.nextProbe > Clock::now()) {
            // A new host or a stop ends this wait early, and the loop then chooses again.
            state->changed.wait_until(lock, (*next)->second.nextProbe);
            continue;
        }
        // Copied because the map may change once the lock is released.
        const std::string host = (*next)->first;
        const double timeout = (*next)->second.timeoutSeconds;
        lock.unlock();
        const Flags flags = state->probe->flagsForHost(host, timeout);
        lock.lock();
        if (state->stopped) break;
        auto it = state->hosts.find(host);
        if (it == state->hosts.end()) continue;
        it->second.flags = flags;
        // Counted from the end of the lookup: with a 10 s refresh, a single host whose lookup
        // takes 2 s is probed about every 12 s.
        it->second.nextProbe = Clock::now() + state->refresh;
        // Runs on the watching thread with the mutex held, so a replaced listener is not called
        // once setListener() has returned. A listener must not call flagsForHost() or
        // setListener() on this monitor, as both take the same mutex.
        if (state->listener) state->listener(host, flags);
    }
}

}  // namespace tirel::platform
