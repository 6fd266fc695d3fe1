#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {

// Percent-encoding helpers. Escapes write "%" and two upper-case hex digits per byte of the
// UTF-8 text. Stateless; callable from any thread.
class TIREL_EXPORT Percent {
public:
    // Keeps letters, digits and !$&'()*+,-./:;=?_~@ (the escaping of the signed parameter list).
    static std::string escapeSignedList(std::string_view text);
    // Keeps letters, digits and -._~ only (a URL component).
    static std::string escapeComponent(std::string_view text);
    // Keeps letters, digits and the ASCII characters of `keep`; escapes everything else.
    static std::string escapeKeeping(std::string_view text, std::string_view keep);
    // Decodes every "%" with two hex digits; "+" stays "+". Nothing when an escape is broken
    // ("%" not followed by two hex digits) or the result is not valid UTF-8.
    static std::optional<std::string> decodeUtf8(std::string_view text);
};

}  // namespace tirel::platform
