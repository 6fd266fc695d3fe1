/*
 * Converts between bytes and padded Base64 text through mbed TLS. The encoders differ in where the
 * result goes: one asks the library for the size and fills a string, the other writes into the
 * caller's buffer. Decoding scans the whole text first, and only text that passes reaches the
 * library.
 */
#include "platform/foundation/Base64.h"

#include <mbedtls/base64.h>

#include <string>

namespace tirel::platform {

namespace {

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    size_t needed = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    // With no buffer this call only reports the size needed, which counts a terminating zero.
    mbedtls_base64_encode(nullptr, 0, &needed, src, bytes.size());
    std::string out(needed, '\0');
    size_t written = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (mbedtls_base64_encode(dst, out.size(), &written, src, bytes.size()) != 0) return {};
    // Drops the terminating zero, which the first call counted but written does not.
    out.resize(written);
    return out;
}

std::string Base64::encode(const std::vector<uint8_t>& bytes) {
    return encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<size_t> Base64::encodeTo(std::span<const uint8_t> bytes, char* out, size_t capacity) {
    // The extra one is for the terminating zero: 4 bytes make 8 characters, so a capacity of 8 is
    // refused and 9 is enough.
    if (encodedSize(bytes.size()) + 1 > capacity) return std::nullopt;
    size_t written = 0;
    if (mbedtls_base64_encode(reinterpret_cast<unsigned char*>(out), capacity, &written, bytes.data(), bytes.size()) != 0)
        return std::nullopt;
    return written;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text) {
    // mbed TLS would silently drop an unpadded tail and take a lone carriage return, so the
    // text is checked first; line breaks are taken out, in a copy, only when there are any.
    size_t characters = 0, padding = 0, breaks = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++breaks;
            continue;
        }
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                ++breaks;
                continue;
            }
            return std::nullopt;
        }
        if (c == '=') {
            ++padding;
        } else if (!isAlphabet(c) || padding > 0) {
            return std::nullopt;  // a foreign character, or data after the padding
        }
        ++characters;
    }
    if (characters % 4 != 0 || padding > 2) return std::nullopt;

    // Declared outside the block because text points into it until the decoding is done.
    std::string clean;
    if (breaks > 0) {
        clean.reserve(characters);
        for (char c : text)
            if (c != '\n' && c != '\r') clean.push_back(c);
        text = clean;
    }
    // Room for the unpadded case; "QQ==" gets 3 bytes here and is cut to the 1 written.
    std::vector<uint8_t> out(characters / 4 * 3);
    size_t written = 0;
    const auto* src = reinterpret_cast<const unsigned char*>(text.data());
    if (mbedtls_base64_decode(out.data(), out.size(), &written, src, text.size()) != 0) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace tirel::platform
