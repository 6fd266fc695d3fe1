/*
 * Keeps values in a map by key, letting in the kinds that isStorable() accepts and handing out
 * copies.
 */
#include "platform/foundation/MemoryUserDefaults.h"

namespace tirel::platform {

std::optional<Value> MemoryUserDefaults::objectForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryUserDefaults::setObject(const std::string& key, const Value& value) {
    // A value of another kind also drops what the key held before, so a later read finds nothing
    // instead of a stale value.
    if (isStorable(value))
        values_[key] = value;
    else
        values_.erase(key);
}

void MemoryUserDefaults::removeObject(const std::string& key) { values_.erase(key); }

bool MemoryUserDefaults::synchronize() { return true; }

bool MemoryUserDefaults::isStorable(const Value& value) {
    return value.isText() || value.isInteger() || value.isReal() || value.isBool() || value.isBytes();
}

}  // namespace tirel::platform
