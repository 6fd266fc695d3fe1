/*
 * Builds repetitive text up to a size limit, stopping before the first piece that would cross it.
 */
#include "bench/support/HostileInput.h"

namespace tirel::bench {

// `size` does not count the suffix. Prefix 2, unit 3 and size 10 give 8 bytes before it; an empty
// unit adds nothing.
std::string hostileInput(std::string_view prefix, std::string_view unit, size_t size, std::string_view suffix) {
    std::string text(prefix);
    text.reserve(size + suffix.size());
    while (!unit.empty() && text.size() + unit.size() <= size) text.append(unit);
    text.append(suffix);
    return text;
}

std::string numberedInput(std::string_view prefix, std::string_view before, std::string_view after, size_t size) {
    std::string text(prefix);
    text.reserve(size);
    for (size_t n = 0;; ++n) {
        const std::string number = std::to_string(n);
        // With "a", "," and size 7 the result is "a0,a1,".
        if (text.size() + before.size() + number.size() + after.size() > size) break;
        text.append(before).append(number).append(after);
    }
    return text;
}

}  // namespace tirel::bench
