#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirel::platform {

// Helpers for plain texts. Stateless; callable from any thread.
class Text {
public:
    // Every piece between separators, in order, empty pieces included: "a&&b" gives "a", "",
    // "b"; a text without the separator, the empty text too, gives itself as the one piece.
    static std::vector<std::string> split(std::string_view text, char separator);
};

}  // namespace tirel::platform
