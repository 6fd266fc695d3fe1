#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>

namespace tirel::platform {

// The main bundle: information keys (CFBundleIdentifier, CFBundleShortVersionString,
// CFBundleDisplayName, CFBundleVersion, Tirel_SDK_IVC, ...; any may be missing) and read-only
// resources addressed by relative path ("ZobrelSDK.bundle/bar@2x.png").
class TIREL_EXPORT Bundle {
public:
    virtual ~Bundle() = default;
    // The information key's text; nothing when the key is missing.
    virtual std::optional<std::string> infoString(const std::string& key) const = 0;
    // The bytes of a resource file, or nothing when there is no such file.
    virtual std::optional<std::vector<uint8_t>> resource(const std::string& relativePath) const = 0;
};

}  // namespace tirel::platform
