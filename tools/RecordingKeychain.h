#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <tirel/platform/foundation/Keychain.h>

namespace tirel::tool {

// A keychain that passes everything to another one and writes down which keys were changed:
// the text stored last, or nothing for a removed key. Owns the keychain it wraps. Run-loop
// thread only.
class RecordingKeychain : public platform::Keychain {
public:
    explicit RecordingKeychain(std::shared_ptr<platform::Keychain> keychain);

    std::optional<std::string> stringForKey(const std::string& key) const override;
    bool setString(const std::string& key, const std::string& value) override;
    bool removeKey(const std::string& key) override;

    // Every key written or removed successfully, in key order.
    const std::map<std::string, std::optional<std::string>>& changes() const { return changes_; }

private:
    std::shared_ptr<platform::Keychain> keychain_;
    std::map<std::string, std::optional<std::string>> changes_;
};

}  // namespace tirel::tool
