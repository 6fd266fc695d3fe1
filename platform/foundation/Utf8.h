#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tirel::platform {

// UTF-8 checks and repair (RFC 3629: no overlong forms, no surrogates, nothing above
// U+10FFFF). Stateless; callable from any thread.
class Utf8 {
public:
    static bool isValid(std::string_view text);
    // Byte length of the well-formed character that starts at `pos`; 0 when the bytes there
    // do not form one (or `pos` is at or past the end).
    static size_t characterLength(std::string_view text, size_t pos);
    // The text with every byte that is not part of a well-formed character replaced by
    // U+FFFD; valid text comes back unchanged.
    static std::string repaired(std::string_view text);
};

}  // namespace tirel::platform
