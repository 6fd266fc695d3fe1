#pragma once

#include <optional>
#include <vector>

#include <tirel/platform/net/NetworkInterfaces.h>

namespace tirel::platform {

// A settable interface list for tests and the in-memory platform: no interfaces until set. A read error,
// when set, is what every hardwareAddress() call reports. Run-loop thread only.
class MemoryNetworkInterfaces : public NetworkInterfaces {
public:
    MemoryNetworkInterfaces() = default;
    explicit MemoryNetworkInterfaces(std::vector<NetworkInterface> interfaces);

    void setInterfaces(std::vector<NetworkInterface> interfaces);
    void setReadError(std::optional<ReadError> error) { readError_ = error; }

    std::vector<NetworkInterface> list() const override;
    AddressReading hardwareAddress(unsigned index) const override;

private:
    std::vector<NetworkInterface> interfaces_;
    std::optional<ReadError> readError_;
};

}  // namespace tirel::platform
