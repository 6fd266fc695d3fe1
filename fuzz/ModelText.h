#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tirel::fuzzing {

// The pieces of `text` between every `separator`, empty ones included: the plain splitting the
// targets' own readings of a format are written with, kept apart from the SDK's fast paths.
inline std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace tirel::fuzzing
