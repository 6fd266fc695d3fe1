#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace tirel::platform {

// JSON reading and writing for Value. Stateless; callable from any thread.
class Json {
public:
    enum class TopLevel { Any, ContainerOnly };  // ContainerOnly: an object or a list
    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kErrorCode = 3840;  // the platform's code for unreadable JSON

    // Strict parse of UTF-8 JSON text. Invalid UTF-8, trailing garbage, or (with ContainerOnly)
    // a bare scalar give nothing and, when `error` is given, the reason.
    static std::optional<Value> parse(std::string_view text, TopLevel top = TopLevel::Any, Error* error = nullptr);

    // Compact writer: no spaces or line breaks between tokens. Always valid UTF-8 JSON: text that
    // is not valid UTF-8 has its bad bytes replaced by U+FFFD. Nothing writes as null, bytes as
    // Base64 text, an error as {"error":{"domain":…,"code":…}}.
    static std::string write(const Value& value);
    // Indented writer: one member per line, four spaces per level.
    static std::string writePretty(const Value& value);
};

}  // namespace tirel::platform
