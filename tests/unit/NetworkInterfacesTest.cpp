// This machine's network interfaces, read through the platform and compared with what the
// kernel shows in /sys/class/net.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "sdk/class/TirelGetWifiMac.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include <tirel/sdk/settings.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::platform::LinuxNetworkInterfaces;
using tirel::platform::NetworkInterface;

// The first test reads the machine's interfaces and checks each one against sysfs, then looks it
// up again by index and by name. The second installs the same reader as the platform's service and
// follows one address through the SDK. Nothing is simulated, so what gets checked depends on the
// machine.
const std::filesystem::path kSysNet = "/sys/class/net";

// A file that is missing or cannot be read gives an empty string, the same text that colonHex()
// gives for no bytes.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Writes the bytes as sysfs does, in lower case: 0x02, 0xab becomes "02:ab".
std::string colonHex(const std::vector<uint8_t>& bytes) {
    std::string text;
    // A colon, two digits and the terminating zero.
    char pair[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, i ? ":%02x" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

TEST(LinuxNetworkInterfaces, ListMatchesTheKernel) {
    const LinuxNetworkInterfaces interfaces;
    const auto list = interfaces.list();
    ASSERT_FALSE(list.empty()) << "every Linux machine has at least the loopback interface";
    unsigned previous = 0;
    for (const NetworkInterface& interface : list) {
        SCOPED_TRACE(interface.name);
        EXPECT_GT(interface.index, previous) << "ascending index order";
        previous = interface.index;
        const auto dir = kSysNet / interface.name;
        if (!std::filesystem::exists(dir)) continue;  // a machine without sysfs for this one
        EXPECT_EQ(std::to_string(interface.index), firstLine(dir / "ifindex"));
        EXPECT_EQ(interface.wireless, std::filesystem::exists(dir / "wireless") || std::filesystem::exists(dir / "phy80211"));
        EXPECT_EQ(colonHex(interface.hardwareAddress), firstLine(dir / "address"));

        const auto reading = interfaces.hardwareAddress(interface.index);
        EXPECT_FALSE(reading.error);
        EXPECT_EQ(reading.bytes, interface.hardwareAddress);
        EXPECT_EQ(interfaces.indexOf(interface.name), interface.index);
    }
    // The order is ascending, so previous now holds the highest index and 1000 beyond it is not in
    // the list.
    EXPECT_EQ(interfaces.hardwareAddress(previous + 1000).error, LinuxNetworkInterfaces::ReadError::NotListed);
    EXPECT_EQ(interfaces.indexOf("no-such-if0"), 0u);
}

// The address the descriptor would carry, read from the real kernel for an interface the
// setting names.
TEST(LinuxNetworkInterfaces, MacAddressOfTheNamedInterface) {
    auto kernel = std::make_shared<LinuxNetworkInterfaces>();
    const NetworkInterface* chosen = nullptr;
    // Kept in a variable because chosen points into it until the end of the test.
    const auto list = kernel->list();
    for (const auto& interface : list)
        if (interface.hardwareAddress.size() == 6) chosen = &interface;
    if (!chosen) GTEST_SKIP() << "no interface with a six-byte hardware address on this machine";

    tirel::testing::replaceServices([&](auto& services) { services.networkInterfaces = kernel; });
    // A copy, not a reference, so it can restore the settings after the name is changed.
    const auto saved = tirel::Settings::shared();
    tirel::Settings::shared().wifiInterface = chosen->name;
    const auto address = tirel::TirelGetWifiMac::macaddress(tirel::testing::currentPlatform());
    tirel::Settings::shared() = saved;

    // The SDK's form has no colons and upper-case digits: "02:ab" becomes "02AB".
    std::string expected;
    for (char c : firstLine(kSysNet / chosen->name / "address"))
        if (c != ':') expected.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    EXPECT_EQ(address, expected);
}

}  // namespace
