#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// Standard Base64 with "=" padding and no line breaks (mbed TLS underneath).
class Base64 {
public:
    static std::string encode(const std::vector<uint8_t>& bytes);
    static std::string encode(std::string_view bytes);
    // Nothing when the text is not valid Base64.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

}  // namespace tirel::platform
