#pragma once

#include <string>
#include <vector>

#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// Network reachability of a host and the current Wi-Fi network information, as the device
// reports them. Implementations: LinuxReachability (this machine) and MemoryReachability
// (settable, for tests and the console). Owned by the Platform; run-loop thread only.
class Reachability {
public:
    // Keys of a network information dictionary.
    static constexpr const char* kSSIDKey = "SSID";
    static constexpr const char* kBSSIDKey = "BSSID";

    // How a host can be reached at this moment.
    struct Flags {
        bool reachable = false;
        bool viaWiFi = false;             // reachable, and the route leaves over a wireless interface
        bool connectionRequired = false;  // a connection must be set up first (dial on demand)

        bool operator==(const Flags&) const = default;
    };

    virtual ~Reachability() = default;

    // Looks the host name up, waiting at most `timeoutSeconds`, and reads the route to it.
    // Blocks the calling thread for up to that long; a host that does not resolve in time, or
    // to which there is no route, is not reachable.
    virtual Flags flagsForHost(const std::string& host, double timeoutSeconds) = 0;

    // The current network information of each supported (Wi-Fi) interface, in the system's
    // order: a dictionary that may hold the texts kSSIDKey and kBSSIDKey, empty when the
    // interface tells nothing (not associated, or the system cannot say).
    virtual std::vector<Value> currentNetworkInfo() = 0;
};

}  // namespace tirel::platform
