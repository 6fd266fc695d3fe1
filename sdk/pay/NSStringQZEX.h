#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <tirel/platform/foundation/Value.h>

namespace tirel {

// The payment SDK's text helpers: splitting an order string, percent-encoding a URL
// component, making random texts and reading JSON. Stateless class functions; any thread.
class NSStringQZEX {
public:
    // The order's key="value" pairs as a dictionary of text to text, double quotes removed from
    // the values; nothing for an absent order. Pieces are split at every "&" and then at every
    // "=": a piece without "=" is skipped, a value ends at its first "=", an entry with an
    // empty key or value is left out, and a later key replaces an earlier one.
    static platform::Value parseOrder(const std::optional<std::string>& order);

    // The text's UTF-8 bytes percent-encoded ("%" and two upper-case hex digits) except ASCII
    // letters, digits and "-", ".", "_", "~", so that it can stand as a query value.
    static std::string urlStrWithUnencode(const std::string& text);

    // `count` characters drawn independently and uniformly from the 36 digits and lower-case
    // letters (kSourceString), from the SDK's one strongly seeded generator; count 0 gives the
    // empty text. The empty text also when no random bytes can be had or the count is too large
    // to hold, so a caller never stores a value of the wrong length.
    static std::string randomNumWithCount(uint64_t count);

    // The dictionary or list that the text holds as JSON; nothing for an absent text, a parse
    // failure or a JSON text whose top level is not a container.
    static platform::Value objectWithString(const std::optional<std::string>& text);
};

}  // namespace tirel
