#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tirel/export.h>

namespace tirel::platform {

// The origin of a web address: scheme and host in lower case, and the port (the scheme's
// default for http and https when none is written). Pages' addresses carry signed lists in
// their query and fragment unescaped, so those are cut off before the address is parsed.
// A value type; any thread.
struct TIREL_EXPORT WebOrigin {
    std::string scheme;
    std::string host;
    int port = -1;  // -1: none written, and no default for the scheme

    // Nothing for text that is no absolute address with a host.
    static std::optional<WebOrigin> of(std::string_view address);
    // "scheme://host": what a diagnostic may show of an address (never its path or query).
    std::string describe() const { return scheme + "://" + host; }

    bool operator==(const WebOrigin&) const = default;
};

}  // namespace tirel::platform
