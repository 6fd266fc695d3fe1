#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Html.h"

using tirel::platform::Html;

TEST(Html, EscapeAttributeReplacesTheFiveMarkupCharactersOnly) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain text 123", "plain text 123"},
        {"&<>\"'", "&amp;&lt;&gt;&quot;&#39;"},
        // An existing reference is escaped again: the text is taken as text, never as markup.
        {"&amp;", "&amp;amp;"},
        {"订单 é", "订单 é"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Html::escapeAttribute(c.text), c.escaped);
    }
}
