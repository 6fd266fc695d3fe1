/*
 * Lists the network interfaces and finds the hardware address of one by its index. Both public
 * methods take a fresh set of link-level addresses from packetAddresses and turn to sysfs for an
 * interface missing from it. They treat a failed query differently: list goes on with sysfs alone,
 * while hardwareAddress returns the error.
 */
#include "platform/linux/LinuxNetworkInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <variant>

namespace tirel::platform {

namespace {

using Addresses = std::map<unsigned, std::vector<uint8_t>>;

struct FreeIfaddrs {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
struct FreeNameIndex {
    void operator()(struct if_nameindex* list) const { if_freenameindex(list); }
};

// The link-level address of every interface that getifaddrs() reports one for.
std::variant<Addresses, NetworkInterfaces::ReadError> packetAddresses() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return errno == ENOMEM ? NetworkInterfaces::ReadError::OutOfMemory : NetworkInterfaces::ReadError::QueryFailed;
    }
    std::unique_ptr<ifaddrs, FreeIfaddrs> list(raw);
    Addresses addresses;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        // An entry may have no address at all, and the same interface appears again for its IPv4
        // and IPv6 addresses.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // sll_halen can exceed the eight bytes of sll_addr: a 20-byte InfiniBand address is cut to
        // its first 8.
        size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
        // A length of 0 still makes an entry, with no bytes; the interface then counts as known
        // and sysfs is not asked.
        addresses[static_cast<unsigned>(link->sll_ifindex)].assign(link->sll_addr, link->sll_addr + length);
    }
    return addresses;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa:bb:cc:dd:ee:ff" from /sys/class/net/NAME/address; nothing when unreadable or malformed.
std::optional<std::vector<uint8_t>> sysfsAddress(const std::string& name) {
    std::ifstream file(std::filesystem::path("/sys/class/net") / name / "address");
    std::string text;
    if (!file || !std::getline(file, text)) return std::nullopt;
    std::vector<uint8_t> bytes;
    // Each step covers two digits and a colon: in "0a:1b" the pairs start at 0 and 3, and the
    // colon is checked at 2. An empty line gives an empty vector, not nullopt.
    for (size_t i = 0; i < text.size(); i += 3) {
        if (i + 1 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0 || (i + 2 < text.size() && text[i + 2] != ':')) return std::nullopt;
        // "ab" gives 10 * 16 + 11 = 171.
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return bytes;
}

// The error_code overloads do not throw on a file system error; an entry that cannot be examined
// counts as not wireless.
bool isWireless(const std::string& name) {
    std::error_code ignored;
    const auto dir = std::filesystem::path("/sys/class/net") / name;
    return std::filesystem::exists(dir / "wireless", ignored) || std::filesystem::exists(dir / "phy80211", ignored);
}

}  // namespace

std::vector<NetworkInterface> LinuxNetworkInterfaces::list() const {
    std::unique_ptr<struct if_nameindex, FreeNameIndex> names(if_nameindex());
    if (!names) return {};
    auto addresses = packetAddresses();
    std::vector<NetworkInterface> interfaces;
    // The array has no count; it ends with an entry of index 0 and a null name.
    for (const struct if_nameindex* entry = names.get(); entry->if_index != 0 && entry->if_name; ++entry) {
        NetworkInterface interface;
        interface.name = entry->if_name;
        interface.index = entry->if_index;
        interface.wireless = isWireless(interface.name);
        // get_if gives null when the query failed, so every interface then takes the sysfs branch.
        if (const auto* known = std::get_if<Addresses>(&addresses); known && known->count(interface.index)) {
            interface.hardwareAddress = known->at(interface.index);
        } else if (auto fromSysfs = sysfsAddress(interface.name)) {
            interface.hardwareAddress = std::move(*fromSysfs);
        }
        interfaces.push_back(std::move(interface));
    }
    std::sort(interfaces.begin(), interfaces.end(),
              [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
    return interfaces;
}

NetworkInterfaces::AddressReading LinuxNetworkInterfaces::hardwareAddress(unsigned index) const {
    auto addresses = packetAddresses();
    if (const auto* error = std::get_if<ReadError>(&addresses)) return {{}, *error};
    const auto& known = std::get<Addresses>(addresses);
    if (auto found = known.find(index); found != known.end()) return {found->second, std::nullopt};
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(index, name)) {
        if (auto fromSysfs = sysfsAddress(name)) return {std::move(*fromSysfs), std::nullopt};
    }
    // Reached both for an index that names no interface and for an interface whose sysfs address
    // cannot be read.
    return {{}, ReadError::NotListed};
}

}  // namespace tirel::platform
