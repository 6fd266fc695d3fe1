#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Bundle.h>

namespace tirel::platform {

// A bundle whose information keys and resources the test or host sets. Starts empty.
// Run-loop thread only.
class MemoryBundle : public Bundle {
public:
    MemoryBundle() = default;

    std::optional<std::string> infoString(const std::string& key) const override;
    // Looks the path up exactly as it was given to setResource().
    std::optional<std::vector<uint8_t>> resource(const std::string& relativePath) const override;

    void setInfoString(const std::string& key, const std::string& value);
    void removeInfoString(const std::string& key);
    void setResource(const std::string& relativePath, std::vector<uint8_t> bytes);
    void removeResource(const std::string& relativePath);

private:
    std::map<std::string, std::string> info_;
    std::map<std::string, std::vector<uint8_t>> resources_;
};

}  // namespace tirel::platform
