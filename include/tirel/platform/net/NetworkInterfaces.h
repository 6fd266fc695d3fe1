#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>

namespace tirel::platform {

// One network interface as the kernel lists it.
struct TIREL_EXPORT NetworkInterface {
    std::string name;  // the kernel's name ("wlan0")
    unsigned index = 0;     // the kernel's interface index, never 0 for a listed interface
    bool wireless = false;  // a Wi-Fi interface
    std::vector<uint8_t> hardwareAddress;  // link-level address; empty when it has none

    // Equal when every field is.
    bool operator==(const NetworkInterface&) const = default;
};

// The host's network interfaces: the list in the kernel's order and the link-level (hardware)
// address of one interface. Implementations: LinuxNetworkInterfaces (this machine) and
// MemoryNetworkInterfaces (settable, for tests and the console). Owned by the Platform.
class TIREL_EXPORT NetworkInterfaces {
public:
    // Why a hardware address could not be read.
    enum class ReadError {
        QueryFailed,  // the kernel's link-level listing could not be obtained
        OutOfMemory,  // there was no memory for the listing
        NotListed,    // the listing holds no link-level entry for that interface (it is gone)
    };
    // The address bytes, or the reason there are none.
    struct AddressReading {
        std::vector<uint8_t> bytes;  // what was read
        std::optional<ReadError> error;  // why nothing could be read
    };

    virtual ~NetworkInterfaces() = default;

    // Every interface, in ascending index order; empty when none can be listed.
    virtual std::vector<NetworkInterface> list() const = 0;
    // Reads the hardware address of the interface with that index afresh.
    virtual AddressReading hardwareAddress(unsigned index) const = 0;

    // The index of the interface with that name, 0 when there is none.
    unsigned indexOf(const std::string& name) const;
    // The name of the first wireless interface of list(), nothing when there is none.
    std::optional<std::string> firstWireless() const;
};

}  // namespace tirel::platform
