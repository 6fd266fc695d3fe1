/*
 * Decodes one character at a time and builds the whole-text check and the repair on that one
 * decoder, so both agree on what is well formed. A length of 0 is the signal for a bad byte:
 * isValid stops there, repaired substitutes and moves on.
 */
#include "platform/foundation/Utf8.h"

#include <cstdint>
#include <cstring>

namespace tirel::platform {

size_t Utf8::characterLength(std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    uint8_t c = s[pos];
    if (c < 0x80) return 1;
    size_t length;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) { length = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { length = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { length = 4; cp = c & 0x07; }
    else return 0;
    // Compared by subtraction, which cannot wrap because pos is below size here; a character cut
    // off by the end of the text gives 0.
    if (length > text.size() - pos) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((s[pos + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[pos + k] & 0x3F);
    }
    // An overlong form decodes to a value that needs fewer bytes: C0 80 gives 0, below 0x80.
    if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)) return 0;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return length;
}

bool Utf8::isValid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        // Runs of ASCII, the bulk of what is checked, go eight bytes at a time.
        if (text.size() - i >= sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, text.data() + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        size_t length = characterLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Utf8::repaired(std::string_view text) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (size_t length = characterLength(text, i); length != 0) {
            out.append(text, i, length);
            i += length;
        } else {
            out.append(kReplacement);
            // One byte only, so E2 82 41 becomes two replacements and then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace tirel::platform
