/*
 * Answers lookups from two maps, one of texts and one of byte vectors, which the setters fill and
 * the removers empty. Lookups return copies, so a later change does not reach a caller's result.
 */
#include "platform/foundation/MemoryBundle.h"

namespace tirel::platform {

std::optional<std::string> MemoryBundle::infoString(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<uint8_t>> MemoryBundle::resource(const std::string& relativePath) const {
    auto it = resources_.find(relativePath);
    // A resource stored with no bytes is still found and gives an empty vector, not nullopt.
    if (it == resources_.end()) return std::nullopt;
    return it->second;
}

void MemoryBundle::setInfoString(const std::string& key, const std::string& value) { info_[key] = value; }

void MemoryBundle::removeInfoString(const std::string& key) { info_.erase(key); }

void MemoryBundle::setResource(const std::string& relativePath, std::vector<uint8_t> bytes) {
    resources_[relativePath] = std::move(bytes);
}

void MemoryBundle::removeResource(const std::string& relativePath) { resources_.erase(relativePath); }

}  // namespace tirel::platform
