#include <gtest/gtest.h>

#include <string>

#include "platform/net/HttpResponseCache.h"

namespace {

using tirel::platform::HttpResponse;
using tirel::platform::HttpResponseCache;

// A response whose stored size is the URL's length plus `bodySize` (no headers, no url).
HttpResponse withBody(std::size_t bodySize, char fill = 'x') {
    HttpResponse response;
    response.status = 200;
    response.body.assign(bodySize, fill);
    return response;
}

TEST(HttpResponseCache, KeepsTheMostRecentlyUsedWithinItsCapacity) {
    HttpResponseCache cache(100);
    cache.store("a", withBody(39));  // 40 bytes each
    cache.store("b", withBody(39));
    ASSERT_TRUE(cache.find("a"));  // "b" is now the least recently used
    cache.store("c", withBody(39));

    EXPECT_TRUE(cache.find("a"));
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("c"));
}

TEST(HttpResponseCache, ReplacingAnEntryFreesItsOldSize) {
    HttpResponseCache cache(100);
    cache.store("a", withBody(59, 'o'));
    cache.store("a", withBody(9, 'n'));  // 10 bytes now, not 70
    cache.store("b", withBody(79));      // fits beside the new "a" only

    ASSERT_TRUE(cache.find("a"));
    EXPECT_EQ(cache.find("a")->body, std::string(9, 'n'));
    EXPECT_TRUE(cache.find("b"));
}

TEST(HttpResponseCache, DoesNotKeepAResponseLargerThanTheCapacity) {
    HttpResponseCache cache(100);
    cache.store("a", withBody(10));
    cache.store("huge", withBody(200));

    EXPECT_FALSE(cache.find("huge"));
    EXPECT_TRUE(cache.find("a")) << "an oversized response evicted what fitted";
}

}  // namespace
