#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <tirel/platform/net/Reachability.h>

namespace tirel::platform {

// Reachability of this Linux machine. flagsForHost() resolves the host on a worker thread
// (a lookup that outlives its time-out finishes there, detached, and is then dropped), then
// asks the kernel for the route to each address in turn by connecting a UDP socket (which sends
// nothing) and matching its local address to an interface with getifaddrs(). The host is
// reachable when some address has a route, and reached over Wi-Fi when that route's interface
// is wireless (NET/IF/wireless or NET/IF/phy80211 exists). Linux has no dial-on-demand flag, so
// a connection is never required first. currentNetworkInfo() lists the wireless interfaces by
// index and reads each one's SSID and access point with the kernel's wireless ioctls
// (SIOCGIWESSID, SIOCGIWAP); an interface that is not associated, or a kernel without those
// ioctls, gives an empty dictionary. Keeps no state between calls; any thread.
class LinuxReachability : public Reachability {
public:
    // Resolves a host name to numeric addresses (dotted IPv4 or IPv6 text), in preference
    // order; may block. Empty when the name does not resolve.
    using Resolver = std::function<std::vector<std::string>(const std::string& host)>;

    // `resolver` defaults to the system's getaddrinfo(); `netClassDir` is where the kernel lists
    // interfaces (/sys/class/net).
    explicit LinuxReachability(Resolver resolver = systemResolver(),
                               std::filesystem::path netClassDir = "/sys/class/net");

    Flags flagsForHost(const std::string& host, double timeoutSeconds) override;
    std::vector<Value> currentNetworkInfo() override;

    // getaddrinfo() for stream sockets of either family.
    static Resolver systemResolver();

private:
    bool isWireless(const std::string& interfaceName) const;

    Resolver resolver_;
    std::filesystem::path netClassDir_;
};

}  // namespace tirel::platform
