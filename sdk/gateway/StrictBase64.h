#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tirel {

// Base64 reading for the gateway's texts (public keys, replies). Standard alphabet with "="
// padding. Line feeds and carriage-return line-feed pairs are skipped; any other character
// outside the alphabet, a lone carriage return, misplaced padding or a number of characters
// that is not a multiple of 4 makes the text invalid. Unlike a lenient decoder it never drops
// an unpadded tail. Stateless; callable from any thread.
class StrictBase64 {
public:
    // The decoded bytes, or nothing when the text is not valid Base64.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

}  // namespace tirel
