/*
 * Looks up response headers without regard to case, derives the media type from them, and builds
 * the error for a body over the limit.
 */
#include <tirel/platform/net/HttpClient.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tirel::platform {

namespace {
bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    // The sizes are compared first, so std::equal cannot run past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}
}  // namespace

Error HttpClient::bodyTooLargeError(std::size_t limit) {
    return Error(url_error::kDomain, url_error::kDataLengthExceedsMaximum,
                 "The response body is larger than the " + std::to_string(limit) + " bytes accepted.");
}

// When a header occurs more than once, the first one wins.
std::optional<std::string> HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoreCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> HttpResponse::mimeType() const {
    auto type = header("Content-Type");
    if (!type) return std::nullopt;
    // " Text/HTML ; charset=utf-8" ends as "text/html". Without a semicolon find gives npos and
    // the whole value is taken; a blank value gives an empty string, not nullopt.
    std::string mime = type->substr(0, type->find(';'));
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    mime.erase(mime.begin(), std::find_if(mime.begin(), mime.end(), notSpace));
    mime.erase(std::find_if(mime.rbegin(), mime.rend(), notSpace).base(), mime.end());
    std::transform(mime.begin(), mime.end(), mime.begin(), [](unsigned char c) { return std::tolower(c); });
    return mime;
}

}  // namespace tirel::platform
