/*
 * Decodes Base64 in two steps: a scan copies the text without its line breaks and refuses
 * malformed input, then mbed TLS decodes the copy, whose failure also yields nothing.
 */
#include "gateway/StrictBase64.h"

#include <mbedtls/base64.h>

#include <string>

namespace tirel {

namespace {

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::optional<std::vector<uint8_t>> StrictBase64::decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') continue;
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c == '=') {
            ++padding;
        } else if (!isAlphabet(c) || padding > 0) {
            return std::nullopt;  // a foreign character, or data after the padding
        }
        clean.push_back(c);
    }
    // Whole groups of four are required: "QQ==" passes, while "QQ" has only 2 characters and
    // "A===" has 3 padding signs.
    if (clean.size() % 4 != 0 || padding > 2) return std::nullopt;

    // Three bytes per four characters is the upper bound: "QQ==" reserves 3, decodes to 1 and is
    // cut to that.
    std::vector<uint8_t> out(clean.size() / 4 * 3);
    size_t written = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(clean.data());
    if (mbedtls_base64_decode(out.data(), out.size(), &written, src, clean.size()) != 0) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace tirel
