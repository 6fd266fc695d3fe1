#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tirel/export.h>

namespace tirel::platform {

// Helpers for plain texts. Stateless; callable from any thread.
class TIREL_EXPORT Text {
public:
    // Every piece between separators, in order, empty pieces included: "a&&b" gives "a", "",
    // "b"; a text without the separator, the empty text too, gives itself as the one piece.
    static std::vector<std::string> split(std::string_view text, char separator);

    // The pieces of split(), handed to `visit` one at a time as views into `text`, without
    // copying or collecting them: what a reader of outside input uses, where the pieces can
    // be as many as the bytes.
    template <typename Visit>
    static void forEachPiece(std::string_view text, char separator, Visit&& visit) {
        size_t start = 0;
        for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
            visit(text.substr(start, at - start));
            start = at + 1;
        }
        visit(text.substr(start));
    }
};

}  // namespace tirel::platform
