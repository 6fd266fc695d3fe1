/*
 * Keeps key and value texts in a map, where a second write replaces the first.
 */
#include "platform/foundation/MemoryKeychain.h"

namespace tirel::platform {

std::optional<std::string> MemoryKeychain::stringForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemoryKeychain::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    return true;
}

bool MemoryKeychain::removeKey(const std::string& key) {
    // Erasing an absent key changes nothing and still counts as success.
    values_.erase(key);
    return true;
}

}  // namespace tirel::platform
