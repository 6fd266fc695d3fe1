/*
 * Converts text to and from percent escapes, byte by byte. The escape functions differ just in the
 * punctuation they leave as it is; decodeUtf8() reverses them and refuses malformed input.
 */
#include <tirel/platform/foundation/Percent.h>

#include <string_view>

#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

bool isAlnum(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Percent::escapeKeeping(std::string_view text, std::string_view keep) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // Bytes from 0x80 up are escaped whatever `keep` holds, so "é" becomes "%C3%A9".
        if (isAlnum(c) || (c < 0x80 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half first: "/" is 0x2F, which gives "2" and then "F".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string Percent::escapeSignedList(std::string_view text) { return escapeKeeping(text, "!$&'()*+,-./:;=?@_~"); }

std::string Percent::escapeComponent(std::string_view text) { return escapeKeeping(text, "-._~"); }

std::optional<std::string> Percent::decodeUtf8(std::string_view text) {
    // Written through a pointer into a text of the largest size, then cut: no check of the
    // room per byte.
    std::string out(text.size(), '\0');
    char* next = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        // A "+" is copied like other plain bytes and does not turn into a space.
        if (text[i] != '%') {
            *next++ = text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while "%41"
        // has size 3 and yields 4 * 16 + 1 = 65, "A".
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        *next++ = static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    out.resize(static_cast<size_t>(next - out.data()));
    // Checked after decoding, because well-formed escapes can still spell invalid UTF-8, as "%FF"
    // does.
    if (!Utf8::isValid(out)) return std::nullopt;
    return out;
}

}  // namespace tirel::platform
