#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <tirel/platform/foundation/UserDefaults.h>

namespace tirel::tool {

// A user-defaults store that passes everything to another one and writes down which keys were
// changed: the value stored last, or nothing for a removed key. Owns the store it wraps.
// Run-loop thread only.
class RecordingUserDefaults : public platform::UserDefaults {
public:
    explicit RecordingUserDefaults(std::shared_ptr<platform::UserDefaults> store);

    std::optional<platform::Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const platform::Value& value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;

    // Every key written or removed, in key order.
    const std::map<std::string, std::optional<platform::Value>>& changes() const { return changes_; }

private:
    std::shared_ptr<platform::UserDefaults> store_;
    std::map<std::string, std::optional<platform::Value>> changes_;
};

}  // namespace tirel::tool
