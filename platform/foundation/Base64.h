#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/export.h>

namespace tirel::platform {

// Standard Base64 with "=" padding and no line breaks (mbed TLS underneath). Stateless;
// callable from any thread.
class TIREL_EXPORT Base64 {
public:
    static std::string encode(const std::vector<uint8_t>& bytes);
    static std::string encode(std::string_view bytes);
    // The characters needed for the Base64 of `size` bytes.
    static size_t encodedSize(size_t size) { return 4 * ((size + 2) / 3); }
    // Writes the Base64 of the bytes and a zero byte to `out`, which has room for `capacity`
    // bytes, and returns the number of characters; nothing, and nothing written, when
    // encodedSize() + 1 is more than the capacity.
    static std::optional<size_t> encodeTo(std::span<const uint8_t> bytes, char* out, size_t capacity);
    // Line feeds and carriage-return line-feed pairs are skipped. Nothing when the text is not
    // valid Base64: a character outside the alphabet (a lone carriage return too), misplaced
    // padding, or a length (without line breaks) that is not a multiple of four, since
    // unpadded input would otherwise lose its last bytes without a word.
    static std::optional<std::vector<uint8_t>> decode(std::string_view text);
};

}  // namespace tirel::platform
