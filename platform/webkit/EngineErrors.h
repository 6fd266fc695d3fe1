#pragma once

#include <string_view>

#include <tirel/platform/foundation/Error.h>

namespace tirel::platform {

// The engine's load errors as the platform's URL errors, by GLib error domain name and code:
// a cancelled load is url_error::kCancelled, a refused connection kCannotConnectToHost, a
// name that does not resolve kCannotFindHost, a time-out kTimedOut, a scheme the engine
// cannot load kUnsupportedURL; anything else kUnknown. The texts never carry the address.
class EngineErrors {
public:
    static Error toUrlError(std::string_view domain, int code);
};

}  // namespace tirel::platform
