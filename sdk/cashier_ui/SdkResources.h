#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Bundle.h>

namespace tirel {

// The SDK's own resources, built into its library from sdk/resources: the web cashier's
// toolbar pictures ("ZobrelSDK.bundle/bar.png", "ZobrelSDK.bundle/shutdown@2x.png", ...), so
// that the SDK finds them wherever it is installed and a game's bundle need not carry them.
// A bundle of resources only, without information keys; paths as in the main bundle. The
// shared instance is never destroyed. Any thread.
class SdkResources final : public platform::Bundle {
public:
    struct File {
        const char* path;
        const unsigned char* bytes;
        size_t size;
    };

    static const std::shared_ptr<SdkResources>& shared();

    std::optional<std::string> infoString(const std::string& key) const override;
    std::optional<std::vector<uint8_t>> resource(const std::string& relativePath) const override;

private:
    // Made from the files at build time (cmake/TirelEmbed.cmake).
    static const File kFiles[];
    static const size_t kFileCount;
};

}  // namespace tirel
