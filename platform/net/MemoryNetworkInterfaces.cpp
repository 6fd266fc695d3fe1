/*
 * Serves a list of network interfaces held in memory: the constructor and the setter share one
 * path that sorts by index, and both readers answer from that sorted copy.
 */
#include "platform/net/MemoryNetworkInterfaces.h"

#include <algorithm>

namespace tirel::platform {

MemoryNetworkInterfaces::MemoryNetworkInterfaces(std::vector<NetworkInterface> interfaces) {
    setInterfaces(std::move(interfaces));
}

void MemoryNetworkInterfaces::setInterfaces(std::vector<NetworkInterface> interfaces) {
    // Kept in the kernel's order, whatever order the test wrote them in.
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
    interfaces_ = std::move(interfaces);
}

std::vector<NetworkInterface> MemoryNetworkInterfaces::list() const { return interfaces_; }

NetworkInterfaces::AddressReading MemoryNetworkInterfaces::hardwareAddress(unsigned index) const {
    // A set error wins over the list, so even a listed index gets an empty address and that error.
    if (readError_) return {{}, readError_};
    for (const auto& interface : interfaces_)
        if (interface.index == index) return {interface.hardwareAddress, std::nullopt};
    return {{}, ReadError::NotListed};
}

}  // namespace tirel::platform
