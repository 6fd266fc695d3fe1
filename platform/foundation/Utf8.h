#pragma once

#include <string_view>

namespace tirel::platform {

// UTF-8 validity (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
class Utf8 {
public:
    static bool isValid(std::string_view text);
};

}  // namespace tirel::platform
