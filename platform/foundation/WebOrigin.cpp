/*
 * Reduces an address to the scheme, host and port by which origins are compared.
 */
#include "platform/foundation/WebOrigin.h"

#include <algorithm>
#include <cctype>

#include <tirel/platform/foundation/Url.h>

namespace tirel::platform {

namespace {
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

std::optional<WebOrigin> WebOrigin::of(std::string_view address) {
    // Without "?" or "#" the search gives npos and the whole text is kept.
    address = address.substr(0, address.find_first_of("?#"));
    const auto url = Url::parse(address);
    if (!url || !url->scheme() || !url->host() || url->host()->empty()) return std::nullopt;
    WebOrigin origin{lowerCase(*url->scheme()), lowerCase(*url->host()), -1};
    // A written port wins; otherwise https gets 443, so writing :443 or omitting it compares
    // equal.
    if (url->port()) {
        origin.port = *url->port();
    } else if (origin.scheme == "http") {
        origin.port = 80;
    } else if (origin.scheme == "https") {
        origin.port = 443;
    }
    return origin;
}

}  // namespace tirel::platform
