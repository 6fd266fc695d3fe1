/*
 * Turns one finished HTTP outcome into an error or a decoded value through a chain of early
 * returns, so the first check that fails decides the answer and the later ones do not run.
 */
#include "sdk/gateway/JsonReplyReader.h"

#include <algorithm>
#include <array>

#include <tirel/platform/foundation/Json.h>

namespace tirel {

namespace {

constexpr std::array<const char*, 4> kAcceptedTypes = {"application/json", "text/json", "text/javascript", "text/html"};
// What a reply without any "Content-Type" is taken to be.
constexpr const char* kDefaultType = "application/octet-stream";

JsonReplyReader::Result failure(platform::Error error) { return {std::move(error), {}}; }

}  // namespace

JsonReplyReader::Result JsonReplyReader::read(const platform::HttpOutcome& outcome) {
    if (outcome.error) return failure(*outcome.error);
    if (!outcome.response)
        return failure(platform::Error(platform::url_error::kDomain, platform::url_error::kUnknown, "no response"));
    const platform::HttpResponse& response = *outcome.response;

    // The body plays no part here: a 400 with a JSON explanation yields only the status in the
    // error text.
    if (response.status < 200 || response.status > 299)
        return failure(platform::Error(kErrorDomain, kBadStatusCode,
                                       "Expected status code in (200-299), got " + std::to_string(response.status)));

    // A 204 without a "Content-Type" fails here with kBadContentType, because the empty-body rule
    // comes later.
    const std::string type = response.mimeType().value_or(kDefaultType);
    const bool accepted =
        std::any_of(kAcceptedTypes.begin(), kAcceptedTypes.end(), [&](const char* t) { return type == t; });
    if (!accepted) {
        // Spelled out by hand, so it has to change together with kAcceptedTypes.
        const std::string detail = "Expected content type {application/json, text/json, text/javascript, text/html}, got ";
        return failure(platform::Error(kErrorDomain, kBadContentType, detail + type));
    }

    // The empty result leaves `error` unset, which marks success. Two spaces or a lone line feed
    // do not match and go to the parser.
    if (response.body.empty() || response.body == " ") return {};
    platform::Error parseError;
    auto value = platform::Json::parse(response.body, platform::Json::TopLevel::ContainerOnly, &parseError);
    if (!value) return failure(parseError);
    return {std::nullopt, std::move(*value)};
}

}  // namespace tirel
