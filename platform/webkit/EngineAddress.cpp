/*
 * Looks for the dropped colon in the host part alone, and returns a plain copy of the text as soon
 * as one condition fails.
 */
#include "platform/webkit/EngineAddress.h"

namespace tirel::platform {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether `host` ends in "=" and a scheme name (a letter, then letters, digits, "+", "-", ".").
bool endsInEqualsAndScheme(std::string_view host) {
    size_t start = host.size();
    while (start > 0) {
        const char c = host[start - 1];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') break;
        --start;
    }
    // For "changeServer=http" the scan stops with start at 13, just past the "=". An empty name,
    // as in "a=", and one that begins with a digit, as in "a=9p", are refused.
    if (start == host.size() || start == 0 || host[start - 1] != '=') return false;
    return isAlpha(host[start]);
}

}  // namespace

std::string EngineAddress::asWritten(std::string_view engineForm) {
    const size_t mark = engineForm.find("://");
    if (mark == std::string_view::npos) return std::string(engineForm);
    const size_t hostStart = mark + 3;
    const size_t hostEnd = engineForm.find_first_of("/?#", hostStart);
    // A text that ends in a single "/" is unequal here, as compare() takes only the characters
    // left.
    if (hostEnd == std::string_view::npos || engineForm.compare(hostEnd, 2, "//") != 0 ||
        !endsInEqualsAndScheme(engineForm.substr(hostStart, hostEnd - hostStart)))
        return std::string(engineForm);
    std::string written(engineForm.substr(0, hostEnd));
    written.push_back(':');
    written.append(engineForm.substr(hostEnd));
    return written;
}

}  // namespace tirel::platform
