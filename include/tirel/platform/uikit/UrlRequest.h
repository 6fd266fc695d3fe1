#pragma once

#include <string>

#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

// What a web view is asked to load: the address as text, the method, the cache policy and the
// time-out in seconds. A plain value type; the defaults are those of a plain request.
struct UrlRequest {
    static constexpr double kDefaultTimeout = 60.0;

    std::string url;
    std::string method = "GET";
    CachePolicy cachePolicy = CachePolicy::UseProtocolCachePolicy;
    double timeout = kDefaultTimeout;

    bool operator==(const UrlRequest&) const = default;
};

}  // namespace tirel::platform
