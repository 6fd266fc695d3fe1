/*
 * Keeps responses in a list ordered by use, with a map from URL to list position. List, map and
 * bytes_ must change together under mutex_.
 */
#include "platform/net/HttpResponseCache.h"

namespace tirel::platform {

HttpResponseCache::HttpResponseCache(std::size_t capacityBytes) : capacity_(capacityBytes) {}

std::optional<HttpResponse> HttpResponseCache::find(const std::string& url) {
    std::lock_guard lock(mutex_);
    auto found = index_.find(url);
    if (found == index_.end()) return std::nullopt;
    // Moves the entry to the recent end; splice keeps its iterator valid, so index_ needs no
    // update.
    entries_.splice(entries_.end(), entries_, found->second);
    return found->second->second;
}

void HttpResponseCache::store(const std::string& url, const HttpResponse& response) {
    Entry entry{url, response};
    const std::size_t size = sizeOf(entry);
    std::lock_guard lock(mutex_);
    if (auto old = index_.find(url); old != index_.end()) {
        bytes_ -= sizeOf(*old->second);
        entries_.erase(old->second);
        index_.erase(old);
    }
    // The old entry is already gone, so a response too large to keep leaves nothing for that URL.
    if (size > capacity_) return;
    evictUntilFits(size);
    entries_.push_back(std::move(entry));
    index_.emplace(url, std::prev(entries_.end()));
    bytes_ += size;
}

std::size_t HttpResponseCache::sizeOf(const Entry& entry) {
    std::size_t size = entry.first.size() + entry.second.body.size() + entry.second.url.size();
    for (const auto& [name, value] : entry.second.headers) size += name.size() + value.size();
    return size;
}

void HttpResponseCache::evictUntilFits(std::size_t incoming) {
    // With capacity 100, 80 stored and 30 incoming, entries go until at most 70 remain.
    while (!entries_.empty() && bytes_ + incoming > capacity_) {
        bytes_ -= sizeOf(entries_.front());
        // Must precede pop_front, which destroys the key being read.
        index_.erase(entries_.front().first);
        entries_.pop_front();
    }
}

}  // namespace tirel::platform
