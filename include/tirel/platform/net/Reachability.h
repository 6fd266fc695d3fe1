#pragma once

#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// Network reachability of a host and the current Wi-Fi network information, as the device
// reports them. Implementations: LinuxReachability (this machine), MemoryReachability
// (settable, for tests and the console) and ReachabilityMonitor, which keeps another one's
// answers current on a thread of its own. Owned by the Platform; run-loop thread only.
class TIREL_EXPORT Reachability {
public:
    // Keys of a network information dictionary.
    static constexpr const char* kSSIDKey = "SSID";
    static constexpr const char* kBSSIDKey = "BSSID";

    // How a host can be reached at this moment.
    struct Flags {
        bool reachable = false;  // whether any route leads out
        bool viaWiFi = false;             // reachable, and the route leaves over a wireless interface
        bool connectionRequired = false;  // a connection must be set up first (dial on demand)

        // Equal when every flag is.
        bool operator==(const Flags&) const = default;
    };

    virtual ~Reachability() = default;

    // How the host can be reached: a host that does not resolve within `timeoutSeconds`, or to
    // which there is no route, is not reachable. LinuxReachability looks the name up and blocks
    // the calling thread for up to the time-out; ReachabilityMonitor (what a host installs)
    // answers at once with what it last learnt, so the run loop never waits on a lookup.
    virtual Flags flagsForHost(const std::string& host, double timeoutSeconds) = 0;

    // The current network information of each supported (Wi-Fi) interface, in the system's
    // order: a dictionary that may hold the texts kSSIDKey and kBSSIDKey, empty when the
    // interface tells nothing (not associated, or the system cannot say).
    virtual std::vector<Value> currentNetworkInfo() = 0;
};

}  // namespace tirel::platform
