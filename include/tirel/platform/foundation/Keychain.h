#pragma once

#include <optional>
#include <string>

#include <tirel/export.h>

namespace tirel::platform {

// The keychain key-value store: texts under keys, kept for the host application. Values are
// secrets: implementations never log them. Run-loop thread only.
class TIREL_EXPORT Keychain {
public:
    virtual ~Keychain() = default;
    // The text stored under the key; nothing when there is none.
    virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
    // Returns false when the value could not be stored.
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    // Removing a key that is not there succeeds; false when the store could not be written.
    virtual bool removeKey(const std::string& key) = 0;
};

}  // namespace tirel::platform
