#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <tirel/platform/net/HttpClient.h>

namespace tirel::platform {

// In-memory store of earlier successful responses by the exact text of the request's URL,
// for the "return cache data, else load" policy. Bounded: once the stored responses exceed
// the capacity the least recently used go first, and a response larger than the whole
// capacity is not kept. Owned by its HTTP client; safe from any thread.
class HttpResponseCache {
public:
    static constexpr std::size_t kDefaultCapacity = 4 * 1024 * 1024;  // bytes

    explicit HttpResponseCache(std::size_t capacityBytes = kDefaultCapacity);

    // The response stored for that URL, if any; marks it as recently used.
    std::optional<HttpResponse> find(const std::string& url);
    // Stores a copy of the response for that URL, replacing what was there.
    void store(const std::string& url, const HttpResponse& response);

private:
    using Entry = std::pair<std::string, HttpResponse>;

    static std::size_t sizeOf(const Entry& entry);
    void evictUntilFits(std::size_t incoming);

    const std::size_t capacity_;
    std::mutex mutex_;
    std::list<Entry> entries_;  // least recently used first
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    std::size_t bytes_ = 0;
};

}  // namespace tirel::platform
