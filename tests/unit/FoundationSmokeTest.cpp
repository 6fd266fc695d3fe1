/*
 * Parses one JSON text and expects writing it back to give identical bytes.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.h"

TEST(Json, RoundTrip) {
    auto v = tirel::platform::Json::parse("{\"a\":[1,2.5,\"x\",null,true]}");
    ASSERT_TRUE(v);
    EXPECT_EQ(tirel::platform::Json::write(*v), "{\"a\":[1,2.5,\"x\",null,true]}");
}
