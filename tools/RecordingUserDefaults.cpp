/*
 * Forwards each call to the wrapped store and records every write or removal, since the store
 * reports no failure for them. A write is recorded by reading the key back, so the record shows
 * the store's state and not the argument.
 */
#include "tools/RecordingUserDefaults.h"

#include <utility>

namespace tirel::tool {

RecordingUserDefaults::RecordingUserDefaults(std::shared_ptr<platform::UserDefaults> store)
    : store_(std::move(store)) {}

std::optional<platform::Value> RecordingUserDefaults::objectForKey(const std::string& key) const {
    return store_->objectForKey(key);
}

void RecordingUserDefaults::setObject(const std::string& key, const platform::Value& value) {
    store_->setObject(key, value);
    // What the store kept: a kind it cannot hold removes the key.
    changes_[key] = store_->objectForKey(key);
}

void RecordingUserDefaults::removeObject(const std::string& key) {
    store_->removeObject(key);
    changes_[key] = std::nullopt;
}

bool RecordingUserDefaults::synchronize() { return store_->synchronize(); }

}  // namespace tirel::tool
