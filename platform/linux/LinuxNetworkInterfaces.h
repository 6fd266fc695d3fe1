#pragma once

#include <tirel/platform/net/NetworkInterfaces.h>

namespace tirel::platform {

// This Linux machine's interfaces: names and indexes from if_nameindex(), "wireless" when
// /sys/class/net/NAME/wireless or /sys/class/net/NAME/phy80211 exists, hardware addresses from
// getifaddrs() (AF_PACKET), else from /sys/class/net/NAME/address. Reads the kernel afresh on
// every call and keeps no state; safe from any thread.
class LinuxNetworkInterfaces : public NetworkInterfaces {
public:
    std::vector<NetworkInterface> list() const override;
    AddressReading hardwareAddress(unsigned index) const override;
};

}  // namespace tirel::platform
