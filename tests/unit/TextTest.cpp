/*
 * Pins down how text is split: each separator closes one piece and opens the next, so n separators
 * give n + 1 pieces, and empty text still gives one empty piece.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Text.h"

using tirel::platform::Text;

TEST(Text, SplitKeepsEveryPieceEmptyOnesIncluded) {
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"", {""}},
        {"abc", {"abc"}},
        {"a&b", {"a", "b"}},
        {"a&&b", {"a", "", "b"}},
        {"&", {"", ""}},
        {"&a&", {"", "a", ""}},
        {"订单&é", {"订单", "é"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text::split(c.text, '&'), c.pieces);
    }
}
