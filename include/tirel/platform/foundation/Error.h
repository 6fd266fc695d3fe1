#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <tirel/export.h>

namespace tirel::platform {

// The platform's error object: a domain, a signed code and a readable description.
// A value type; copy freely. description() always names the domain and the code.
struct TIREL_EXPORT Error {
    std::string domain;
    int64_t code = 0;
    std::string detail;  // optional extra text, may be empty

    Error() = default;
    Error(std::string domain, int64_t code, std::string detail = {})
        : domain(std::move(domain)), code(code), detail(std::move(detail)) {}

    // "Error Domain=<domain> Code=<code>" followed by " \"<detail>\"" when there is one.
    std::string description() const;

    bool operator==(const Error&) const = default;
};

// Codes of the platform's URL loading, in its domain.
namespace url_error {
inline constexpr const char* kDomain = "NSURLErrorDomain";
inline constexpr int64_t kCancelled = -999;
inline constexpr int64_t kBadURL = -1000;
inline constexpr int64_t kTimedOut = -1001;
inline constexpr int64_t kUnsupportedURL = -1002;
inline constexpr int64_t kCannotFindHost = -1003;
inline constexpr int64_t kCannotConnectToHost = -1004;
inline constexpr int64_t kNetworkConnectionLost = -1005;
// The peer answered, but not in HTTP.
inline constexpr int64_t kBadServerResponse = -1011;
// The response body is larger than the client accepts.
inline constexpr int64_t kDataLengthExceedsMaximum = -1103;
inline constexpr int64_t kUnknown = -1;
}  // namespace url_error

}  // namespace tirel::platform
