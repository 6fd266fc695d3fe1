#include "bench/support/HostileInput.h"

namespace tirel::bench {

std::string hostileInput(std::string_view prefix, std::string_view unit, size_t size, std::string_view suffix) {
    std::string text(prefix);
    text.reserve(size + suffix.size());
    while (!unit.empty() && text.size() + unit.size() <= size) text.append(unit);
    text.append(suffix);
    return text;
}

}  // namespace tirel::bench
