#pragma once

#include <optional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// The application's standard user-defaults store: texts, numbers (integer, floating point,
// boolean) and bytes under text keys. Shared with the game. Run-loop thread only.
class TIREL_EXPORT UserDefaults {
public:
    virtual ~UserDefaults() = default;

    // The stored value, or nothing when the key is missing.
    virtual std::optional<Value> objectForKey(const std::string& key) const = 0;
    // Stores a text, number, boolean or bytes value; any other kind removes the key.
    virtual void setObject(const std::string& key, const Value& value) = 0;
    virtual void removeObject(const std::string& key) = 0;
    // Makes every change so far durable. Returns false when the store could not be written.
    virtual bool synchronize() = 0;

    // A stored text; a stored number is written as text (as the platform does); else nothing.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // A stored number; a stored text is read as the platform reads a text as a number
    // (leading white space, then the longest leading decimal number; 0 when there is none).
    double doubleForKey(const std::string& key) const;

    // The platform's reading of a text as a floating-point number.
    static double textAsDouble(const std::string& text);
};

}  // namespace tirel::platform
