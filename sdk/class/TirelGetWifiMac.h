#pragma once

#include <optional>
#include <string>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// Reads the Wi-Fi interface's hardware address for the device descriptor of the signed
// parameter list. The interface is the one Settings::wifiInterface names, or else the first
// wireless interface the platform lists. Run-loop thread only.
class TirelGetWifiMac {
public:
    // The address as 12 upper-case hex digits without separators ("001A2B3C4D5E"), or nothing
    // when it cannot be read; each failure writes its message to standard output. Never throws.
    static std::optional<std::string> macaddress(const platform::Platform& platform);
};

}  // namespace tirel
