#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/net/Reachability.h>

namespace tirel::platform {

// Keeps the reachability flags of the hosts asked about current, so that asking never waits on
// a name lookup: the first question about a host answers what is known (nothing yet: not
// reachable, Flags{}, as for a host that does not resolve) and starts watching it. A thread of
// the monitor's own then probes each watched host through the blocking Reachability it wraps
// (LinuxReachability, say) at once and again every `refreshSeconds`, with the time-out of the
// latest question. currentNetworkInfo() is the wrapped one's (it reads the kernel; no lookup).
// Any thread. Destruction stops the thread without waiting for a lookup under way, which ends
// on its own within its time-out and is dropped.
class TIREL_EXPORT ReachabilityMonitor : public Reachability {
public:
    // Called on the monitor's thread after each probe, with the monitor's lock held: it must
    // not call back into the monitor.
    using Listener = std::function<void(const std::string& host, const Flags& flags)>;

    // How often the probe is asked again, seconds, unless given.
    static constexpr double kDefaultRefreshSeconds = 10.0;

    // Watches the probe, asking it again every `refreshSeconds`.
    explicit ReachabilityMonitor(std::shared_ptr<Reachability> probe,
                                 double refreshSeconds = kDefaultRefreshSeconds);
    ~ReachabilityMonitor() override;
    ReachabilityMonitor(const ReachabilityMonitor&) = delete;
    ReachabilityMonitor& operator=(const ReachabilityMonitor&) = delete;

    // The latest flags of the host, at once; see the class comment. An empty host name is
    // never reachable and is not watched.
    Flags flagsForHost(const std::string& host, double timeoutSeconds) override;
    std::vector<Value> currentNetworkInfo() override;

    // Who is told of each change; nullptr stops telling.
    void setListener(Listener listener);

private:
    struct State;
    static void watch(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace tirel::platform
