#pragma once

#include <optional>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

// What a web view is asked to load: the address as text, the method, the cache policy and the
// time-out in seconds, and for a navigation who started it. A plain value type; the defaults
// are those of a plain request.
struct TIREL_EXPORT UrlRequest {
    // The platform's time-out, seconds.
    static constexpr double kDefaultTimeout = 60.0;

    std::string url;  // the absolute address
    std::string method = "GET";  // GET, POST, ...
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;  // whether an earlier answer may serve it
    double timeout = kDefaultTimeout;  // seconds
    // Set by a web view when it asks its delegate about a navigation: for one a page made, an
    // address of the document (or frame) that started it, as the web view knows it for certain
    // (at least that document's origin; never an address of another origin); for the redirect
    // of a load the host made with loadRequest or reload, that load's address. Nothing for the
    // host's own requests, and where the web view cannot tell (a document without an origin, a
    // page that sends no referrer).
    std::optional<std::string> initiator;

    // Equal when every field is.
    bool operator==(const UrlRequest&) const = default;
};

}  // namespace tirel::platform
