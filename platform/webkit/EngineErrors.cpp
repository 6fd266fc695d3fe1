/*
 * Translates an error by searching a small constant table for its domain and code, with one
 * general result for pairs the table lacks.
 */
#include "platform/webkit/EngineErrors.h"

namespace tirel::platform {

namespace {

// Codes are numbered separately in each GLib domain, so domain and code form the key together: 24
// means a time-out only under "g-io-error-quark".
struct Mapping {
    std::string_view domain;
    int code;
    int64_t urlCode;
    const char* what;
};

// The domains are the names of the GLib error quarks the engine and GIO report with.
constexpr Mapping kMappings[] = {
    {"WebKitNetworkError", 302, url_error::kCancelled, "cancelled"},
    {"WebKitNetworkError", 301, url_error::kUnsupportedURL, "unsupported URL"},
    {"WebKitPolicyError", 101, url_error::kUnsupportedURL, "unsupported URL"},
    {"WebKitPolicyError", 102, url_error::kCancelled, "cancelled"},
    {"g-io-error-quark", 19, url_error::kCancelled, "cancelled"},
    {"g-io-error-quark", 24, url_error::kTimedOut, "timed out"},
    {"g-io-error-quark", 39, url_error::kCannotConnectToHost, "could not connect to the server"},
    {"g-io-error-quark", 44, url_error::kNetworkConnectionLost, "the connection was lost"},
    {"g-resolver-error-quark", 0, url_error::kCannotFindHost, "a server with the specified hostname could not be found"},
    {"g-resolver-error-quark", 1, url_error::kCannotFindHost, "a server with the specified hostname could not be found"},
};

}  // namespace

Error EngineErrors::toUrlError(std::string_view domain, int code) {
    // The first match wins, so a later row with the same pair would have no effect. The message
    // comes from the table and not from the engine, which keeps addresses out of it.
    for (const Mapping& mapping : kMappings)
        if (mapping.domain == domain && mapping.code == code) return Error(url_error::kDomain, mapping.urlCode, mapping.what);
    return Error(url_error::kDomain, url_error::kUnknown, "the page could not be loaded");
}

}  // namespace tirel::platform
