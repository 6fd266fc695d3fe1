#pragma once

#include <map>
#include <optional>
#include <string>

#include <tirel/platform/foundation/Keychain.h>

namespace tirel::platform {

// A keychain that lives in memory only, for tests and the console. Starts empty; every write
// succeeds. Run-loop thread only.
class MemoryKeychain : public Keychain {
public:
    MemoryKeychain() = default;

    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool setString(const std::string& key, const std::string& value) override;
    bool removeKey(const std::string& key) override;

private:
    std::map<std::string, std::string> values_;
};

}  // namespace tirel::platform
