#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>
#include <tirel/platform/foundation/Error.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// JSON reading and writing for Value. Stateless; callable from any thread.
class TIREL_EXPORT Json {
public:
    // What parse() takes at the top: any value, or an object or a list only.
    enum class TopLevel { Any, ContainerOnly };
    // The error domain of unreadable JSON.
    static constexpr const char* kErrorDomain = "NSCocoaErrorDomain";
    static constexpr int64_t kErrorCode = 3840;  // the platform's code for unreadable JSON
    // Objects and lists nested deeper than this are refused, so that hostile text cannot
    // exhaust the stack of the code that walks the value.
    static constexpr size_t kMaxDepth = 512;

    // Strict parse of UTF-8 JSON text (RFC 8259: no comments, no trailing commas, no bare
    // words). Integers that fit int64_t read as integers, other numbers as floating point; of
    // repeated keys the last wins. Invalid UTF-8, trailing garbage, nesting beyond kMaxDepth or
    // (with ContainerOnly) a bare scalar give nothing and, when `error` is given, the reason in
    // kErrorDomain with kErrorCode. The reason never quotes the text.
    static std::optional<Value> parse(std::string_view text, TopLevel top = TopLevel::Any, Error* error = nullptr);
    // Whether parse() would give a value, found without making it: for a reader that refuses
    // some valid texts whole and need not build what it throws away.
    static bool isValid(std::string_view text, TopLevel top = TopLevel::Any);

    // Compact writer: no spaces or line breaks between tokens. Always valid UTF-8 JSON: text
    // stays UTF-8 (no escape sequences), and bytes that are not valid UTF-8, in keys as in values,
    // are replaced by U+FFFD. Integers write without a fraction, floating point always with
    // one ("2.0"); NaN and infinities write as null. Nothing writes as null, bytes as Base64
    // text, an error as {"error":{"domain":…,"code":…}}. Keys come in byte order.
    static std::string write(const Value& value);
    // Indented writer: one member or item per line, four spaces per level, ": " after keys.
    static std::string writePretty(const Value& value);
};

}  // namespace tirel::platform
