#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <tirel/export.h>

namespace tirel::platform {

// The platform's error object: a domain, a signed code and a readable description.
// A value type; copy freely. description() always names the domain and the code.
struct TIREL_EXPORT Error {
    std::string domain;  // who defines the code
    int64_t code = 0;  // its code in that domain
    std::string detail;  // optional extra text, may be empty

    Error() = default;
    // An error of the domain with the code and an optional detail text.
    Error(std::string domain, int64_t code, std::string detail = {})
        : domain(std::move(domain)), code(code), detail(std::move(detail)) {}

    // "Error Domain=<domain> Code=<code>" followed by " \"<detail>\"" when there is one.
    std::string description() const;

    // Equal when domain, code and detail are.
    bool operator==(const Error&) const = default;
};

// Codes of the platform's URL loading, in its domain.
namespace url_error {
// The domain of these codes and the codes themselves.
inline constexpr const char* kDomain = "NSURLErrorDomain";
inline constexpr int64_t kCancelled = -999;
inline constexpr int64_t kBadURL = -1000;
inline constexpr int64_t kTimedOut = -1001;
inline constexpr int64_t kUnsupportedURL = -1002;
inline constexpr int64_t kCannotFindHost = -1003;
inline constexpr int64_t kCannotConnectToHost = -1004;
// The connection ended before the response was whole: inside its head or its body.
inline constexpr int64_t kNetworkConnectionLost = -1005;
// More redirects than the client follows.
inline constexpr int64_t kHTTPTooManyRedirects = -1007;
// The peer answered, but not in HTTP, or with a head that contradicts itself (two different
// body lengths).
inline constexpr int64_t kBadServerResponse = -1011;
// The response head is too large to read: a header line, or all of them, over the client's limit.
inline constexpr int64_t kCannotParseResponse = -1017;
// The response body is larger than the client accepts.
inline constexpr int64_t kDataLengthExceedsMaximum = -1103;
// A failure the platform has no other code for.
inline constexpr int64_t kUnknown = -1;
}  // namespace url_error

}  // namespace tirel::platform
