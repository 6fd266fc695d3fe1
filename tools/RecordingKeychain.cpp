/*
 * Forwards each call to the wrapped keychain and records a change only after that keychain reports
 * success, so a failed call leaves the earlier record standing.
 */
#include "tools/RecordingKeychain.h"

#include <utility>

namespace tirel::tool {

RecordingKeychain::RecordingKeychain(std::shared_ptr<platform::Keychain> keychain) : keychain_(std::move(keychain)) {}

std::optional<std::string> RecordingKeychain::stringForKey(const std::string& key) const {
    return keychain_->stringForKey(key);
}

bool RecordingKeychain::setString(const std::string& key, const std::string& value) {
    if (!keychain_->setString(key, value)) return false;
    changes_[key] = value;
    return true;
}

bool RecordingKeychain::removeKey(const std::string& key) {
    if (!keychain_->removeKey(key)) return false;
    // The entry stays with an empty value, which tells a removed key from an untouched one.
    changes_[key] = std::nullopt;
    return true;
}

}  // namespace tirel::tool
