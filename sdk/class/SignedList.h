#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// The text of a signed parameter list: its entries ("key=value") sorted by byte value and
// joined with "&", then "&sign=" and the signature. Pure functions on texts; any thread. The
// results carry login keys and passwords: they are never logged.
class SignedList {
public:
    static std::string sortedAndJoined(std::vector<std::string> entries);
    // The list as an address carries it when some values were signed as typed: `entries` (the
    // signed entries) with the values of the entries whose keys are `keys` URL-escaped, sorted
    // and joined again, and the signature of `signedList` unchanged.
    static std::string withEscapedValues(std::vector<std::string> entries, std::initializer_list<std::string_view> keys,
                                         std::string_view signedList);
};

}  // namespace tirel
