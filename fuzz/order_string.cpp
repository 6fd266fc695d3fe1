// The merchant's order string and the payment SDK's text helpers, each checked against a plain
// reading of its rules written here: the order split at every "&", each piece at every "=", the
// value without its double quotes; the URL component escape undone gives the text back, escapes
// no letter, digit or "-._~" and writes upper-case hex; JSON text read as a container or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <tirel/platform/foundation/Json.h>
#include "sdk/pay/NSStringQZEX.h"
#include "fuzz/ModelText.h"

namespace {

using tirel::platform::Value;

void check(bool holds) {
    if (!holds) std::abort();
}

using tirel::fuzzing::split;

Value modelOrder(std::string_view order) {
    Value dictionary = Value::dict({});
    for (const std::string& piece : split(order, '&')) {
        const std::vector<std::string> parts = split(piece, '=');
        if (parts.size() < 2) continue;
        std::string value;
        for (char c : parts[1])
            if (c != '"') value.push_back(c);
        if (!parts[0].empty() && !value.empty()) dictionary.set(parts[0], value);
    }
    return dictionary;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int upperHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The escaped text read back; aborts on anything but unreserved bytes and "%" with two
// upper-case hex digits of a byte that needed the escape.
std::string unescaped(std::string_view escaped) {
    std::string text;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            check(isUnreserved(static_cast<unsigned char>(escaped[i])));
            text.push_back(escaped[i]);
            continue;
        }
        check(i + 2 < escaped.size() && upperHex(escaped[i + 1]) >= 0 && upperHex(escaped[i + 2]) >= 0);
        const auto byte = static_cast<unsigned char>(upperHex(escaped[i + 1]) * 16 + upperHex(escaped[i + 2]));
        check(!isUnreserved(byte));
        text.push_back(static_cast<char>(byte));
        i += 2;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(tirel::NSStringQZEX::parseOrder(text) == modelOrder(text));
    check(tirel::NSStringQZEX::parseOrder(std::nullopt).isNothing());
    check(unescaped(tirel::NSStringQZEX::urlStrWithUnencode(text)) == text);
    const auto json = tirel::platform::Json::parse(text, tirel::platform::Json::TopLevel::ContainerOnly);
    check(tirel::NSStringQZEX::objectWithString(text) == json.value_or(Value()));
    return 0;
}
