#include "sdk/class/TirelGetWifiMac.h"

#include <cctype>
#include <cstdio>

#include <tirel/platform/Platform.h>
#include <tirel/platform/net/NetworkInterfaces.h>
#include <tirel/sdk/settings.h>

namespace tirel {

namespace {

using platform::NetworkInterfaces;

std::optional<std::string> fail(const char* message) {
    // The messages go to standard output, as on the device; they carry no address.
    std::fputs(message, stdout);
    std::fflush(stdout);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> TirelGetWifiMac::macaddress(const platform::Platform& platform) {
    try {
        const NetworkInterfaces& interfaces = platform.networkInterfaces();
        std::optional<std::string> name = Settings::shared().wifiInterface;
        if (name->empty()) name = interfaces.firstWireless();
        const unsigned index = name ? interfaces.indexOf(*name) : 0;
        if (index == 0) return fail("Error: if_nametoindex error\n");

        const auto reading = interfaces.hardwareAddress(index);
        if (reading.error == NetworkInterfaces::ReadError::QueryFailed) return fail("Error: sysctl, take 1\n");
        if (reading.error == NetworkInterfaces::ReadError::OutOfMemory)
            return fail("Could not allocate memory. error!\n");
        // An interface that went away, or one without a six-byte address, has nothing to report:
        // reading six bytes regardless would report bytes that are no address.
        if (reading.error || reading.bytes.size() != 6) return fail("Error: sysctl, take 2");

        char digits[13];
        std::snprintf(digits, sizeof digits, "%02x%02x%02x%02x%02x%02x", reading.bytes[0], reading.bytes[1],
                      reading.bytes[2], reading.bytes[3], reading.bytes[4], reading.bytes[5]);
        std::string address(digits);
        for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return address;
    } catch (...) {
        // Nothing may escape to the caller; an address that cannot be read is no address.
        return std::nullopt;
    }
}

}  // namespace tirel
