/*
 * Tells whether a host has a route and whether that route is wireless, and reads the network
 * details of the wireless interfaces. flagsForHost gets addresses from resolveWithin, gives them
 * one by one to routeInterface and stops at the first that has a route; isWireless then judges
 * that interface. currentNetworkInfo picks interfaces with the same isWireless test and asks
 * wirelessInfo about each. The host itself is not contacted, so reachable means that the kernel
 * knows a way there, not that the host answers.
 */
#include "platform/linux/LinuxReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
// After <net/if.h>, which the kernel header then leaves alone.
#include <linux/wireless.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

// Owns a socket descriptor.
class Socket {
public:
    // A failed socket() leaves -1, so callers check valid() before use. SOCK_CLOEXEC keeps the
    // descriptor from programs started meanwhile.
    explicit Socket(int family) : fd_(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

struct FreeIfaddrs {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

struct FreeAddrinfo {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// What the worker thread hands back; shared so that a lookup that outlives its wait is safe.
struct Lookup {
    // Guards `done` and `addresses`, which the worker writes and the waiting caller reads.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<std::string> addresses;
};

// Gives the resolver's addresses, or an empty list when it fails, throws or takes too long; the
// caller cannot tell these apart.
std::vector<std::string> resolveWithin(const LinuxReachability::Resolver& resolver, const std::string& host,
                                       double timeoutSeconds) {
    if (!(timeoutSeconds > 0)) timeoutSeconds = 0;  // also for NaN
    auto lookup = std::make_shared<Lookup>();
    try {
        // Everything is captured by value, because the thread may outlive this call and the
        // references passed to it.
        std::thread([lookup, resolver, host] {
            std::vector<std::string> found;
            // An exception that left the thread function would end the whole program.
            try {
                found = resolver(host);
            } catch (...) {  // a resolver that throws found nothing
            }
            std::lock_guard lock(lookup->mutex);
            lookup->addresses = std::move(found);
            lookup->done = true;
            lookup->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread to be had: treat the host as not resolved
    }
    std::unique_lock lock(lookup->mutex);
    // The predicate covers a worker that finished before the wait began, and wake-ups without a
    // result. With a time-out of 0 it is still checked once.
    lookup->finished.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return lookup->done; });
    if (!lookup->done) return {};
    // The worker does not touch the addresses after setting `done`, so they can be moved out under
    // the lock.
    return std::move(lookup->addresses);
}

// Compares family and address only. Ports must stay out of it: the probe's local address has one
// picked by the kernel, which no interface address would match.
bool sameAddress(const sockaddr* a, const sockaddr_storage& b) {
    if (a->sa_family != b.ss_family) return false;
    if (a->sa_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&b)->sin_addr.s_addr;
    }
    if (a->sa_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(&b)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

// The interface of the kernel's route to a numeric address: nothing when there is no route,
// an empty name when the route's local address belongs to no listed interface.
std::optional<std::string> routeInterface(const std::string& address) {
    sockaddr_storage destination{};
    socklen_t destinationLength = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&destination);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&destination);
    // inet_pton accepts numeric text only, so a host name that was never resolved ends in nullopt.
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(80);
        destinationLength = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(80);
        destinationLength = sizeof(sockaddr_in6);
    } else {
        return std::nullopt;
    }
    Socket probe(destination.ss_family);
    if (!probe.valid()) return std::nullopt;
    // Connecting a datagram socket only selects the route and the local address.
    if (::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&destination), destinationLength) != 0)
        return std::nullopt;
    // The kernel chose this source address when it selected the route; its owner among the
    // interfaces is the one the route uses.
    sockaddr_storage local{};
    socklen_t localLength = sizeof local;
    if (::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return std::nullopt;

    ifaddrs* raw = nullptr;
    // The route is known to exist by now, so an empty name is returned: flagsForHost then reports
    // reachable without Wi-Fi.
    if (getifaddrs(&raw) != 0) return std::string();
    std::unique_ptr<ifaddrs, FreeIfaddrs> list(raw);
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_name && sameAddress(entry->ifa_addr, local)) return std::string(entry->ifa_name);
    }
    return std::string();
}

// Gives 0 when the file cannot be read; real indexes start at 1, so such an interface sorts first.
unsigned interfaceIndex(const std::filesystem::path& dir) {
    std::ifstream file(dir / "ifindex");
    unsigned index = 0;
    if (!(file >> index)) return 0;
    return index;
}

// The SSID and access point of one interface from the kernel's wireless ioctls.
Value wirelessInfo(const std::string& name) {
    Value info = Value(Value::Dict{});
    // IFNAMSIZ is 16 and includes the final zero, so the longest name that fits has 15 characters.
    // The request starts zeroed, which ends the copied name.
    if (name.size() >= IFNAMSIZ) return info;
    // Only a handle for the ioctls; it is never connected.
    Socket control(AF_INET);
    if (!control.valid()) return info;

    iwreq request{};
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    char essid[IW_ESSID_MAX_SIZE + 1] = {};
    request.u.essid.pointer = essid;
    // Goes in as the room in the buffer and comes back as the SSID's length, which is limited
    // again before use.
    request.u.essid.length = IW_ESSID_MAX_SIZE;
    if (::ioctl(control.fd(), SIOCGIWESSID, &request) == 0) {
        std::string ssid(essid, std::min<size_t>(request.u.essid.length, IW_ESSID_MAX_SIZE));
        while (!ssid.empty() && ssid.back() == '\0') ssid.pop_back();  // some drivers count a zero byte
        // An SSID may be any bytes; one that is not valid UTF-8 is left out.
        if (!ssid.empty() && Utf8::isValid(ssid)) info.set(Reachability::kSSIDKey, ssid);
    }

    // The answers share a union, so the SSID's pointer and length are cleared before the next
    // query.
    request = iwreq{};
    std::memcpy(request.ifr_name, name.c_str(), name.size());
    if (::ioctl(control.fd(), SIOCGIWAP, &request) == 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(request.u.ap_addr.sa_data);
        // An address of six zero bytes means no access point.
        const bool associated = std::any_of(bytes, bytes + 6, [](unsigned char b) { return b != 0; });
        if (associated) {
            // Six pairs of digits, five colons and the final zero: 12 + 5 + 1 = 18.
            char text[18];
            std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                          bytes[4], bytes[5]);
            info.set(Reachability::kBSSIDKey, std::string(text));
        }
    }
    return info;
}

}  // namespace

LinuxReachability::LinuxReachability(Resolver resolver, std::filesystem::path netClassDir)
    : resolver_(std::move(resolver)), netClassDir_(std::move(netClassDir)) {}

LinuxReachability::Resolver LinuxReachability::systemResolver() {
    return [](const std::string& host) {
        std::vector<std::string> addresses;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        // Without a socket type getaddrinfo() would return each address once per type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* raw = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0) return addresses;
        std::unique_ptr<addrinfo, FreeAddrinfo> list(raw);
        for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* address = nullptr;
            if (entry->ai_family == AF_INET)
                address = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
            else if (entry->ai_family == AF_INET6)
                address = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
            if (address && inet_ntop(entry->ai_family, address, text, sizeof text)) addresses.emplace_back(text);
        }
        return addresses;
    };
}

bool LinuxReachability::isWireless(const std::string& interfaceName) const {
    // An empty name would make `dir` the class folder itself, and an interface called "wireless"
    // there would pass as the mark.
    if (interfaceName.empty()) return false;
    std::error_code ignored;
    const auto dir = netClassDir_ / interfaceName;
    return std::filesystem::exists(dir / "wireless", ignored) || std::filesystem::exists(dir / "phy80211", ignored);
}

// Flags stay at their defaults when the host is empty, does not resolve in time or has no route.
Reachability::Flags LinuxReachability::flagsForHost(const std::string& host, double timeoutSeconds) {
    Flags flags;
    if (host.empty() || !resolver_) return flags;
    for (const auto& address : resolveWithin(resolver_, host, timeoutSeconds)) {
        const auto interfaceName = routeInterface(address);
        if (!interfaceName) continue;
        flags.reachable = true;
        // Only the first address with a route decides this; later ones are not looked at.
        flags.viaWiFi = isWireless(*interfaceName);
        break;
    }
    return flags;
}

std::vector<Value> LinuxReachability::currentNetworkInfo() {
    std::vector<std::pair<unsigned, std::string>> wireless;
    std::error_code error;
    // A missing folder sets `error` and gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(netClassDir_, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isWireless(name)) wireless.emplace_back(interfaceIndex(it->path()), name);
    }
    // Sorts by index as a number, then by name: index 3 comes before index 10.
    std::sort(wireless.begin(), wireless.end());
    std::vector<Value> info;
    for (const auto& entry : wireless) info.push_back(wirelessInfo(entry.second));
    return info;
}

}  // namespace tirel::platform
