#pragma once

#include <map>
#include <optional>
#include <string>

#include <tirel/platform/foundation/UserDefaults.h>

namespace tirel::platform {

// A user-defaults store that lives in memory only, for tests and the console. Starts empty;
// synchronize() always succeeds. Run-loop thread only.
class MemoryUserDefaults : public UserDefaults {
public:
    MemoryUserDefaults() = default;

    std::optional<Value> objectForKey(const std::string& key) const override;
    void setObject(const std::string& key, const Value& value) override;
    void removeObject(const std::string& key) override;
    bool synchronize() override;

    // Whether the store can hold a value of this kind (text, number, boolean, bytes).
    static bool isStorable(const Value& value);

private:
    std::map<std::string, Value> values_;
};

}  // namespace tirel::platform
