/*
 * Checks how URL text is split into parts and how percent-escapes are written and read. Url::parse
 * either refuses a text or gives parts exactly as written, with escapes left in place. Percent
 * does the other half: two escaping functions that differ in which punctuation they leave alone,
 * and one decoder that refuses malformed escapes and results that are not UTF-8. Each test walks a
 * table of inputs and expected results, and the last one joins escaping and decoding in a round
 * trip.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/foundation/Url.h>

using tirel::platform::Percent;
using tirel::platform::Url;

// Parts are neither decoded nor normalised: "HTTP" and "CDN.Example.com" keep their case, and
// "a%20b" and "a+b" stay as they are.
TEST(Url, PartsAsTheTextCarriesThem) {
    struct Case {
        std::string text;
        std::string scheme;
        std::optional<std::string> host;
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const auto none = std::nullopt;
    // The host leaves out what surrounds it: "user:pw@" is dropped and "[::1]" loses its brackets.
    // Without "//" there is no host, so in the mailto row the address is the path.
    const Case cases[] = {
        {"sdklite://h5quit?end_code=6001&memo=a%20b", "sdklite", "h5quit", none, "", "end_code=6001&memo=a%20b", none},
        {"myapp://back/done?a=1", "myapp", "back", none, "/done", "a=1", none},
        {"x://h?", "x", "h", none, "", "", none},
        {"x://h?#", "x", "h", none, "", "", ""},
        {"HTTP://CDN.Example.com:8080/Page.html?v=1&q=a+b#pay_result&force", "HTTP", "CDN.Example.com", 8080,
         "/Page.html", "v=1&q=a+b", "pay_result&force"},
        {"fendix://platformapi/startapp?%7B%22memo%22%3A1%7D", "fendix", "platformapi", none, "/startapp",
         "%7B%22memo%22%3A1%7D", none},
        {"x://h#frag?not-a-query", "x", "h", none, "", none, "frag?not-a-query"},
        {"http://user:pw@h:1/p", "http", "h", 1, "/p", none, none},
        {"http://[::1]:8080/", "http", "::1", 8080, "/", none, none},
        {"file:///tmp/x", "file", none, none, "/tmp/x", none, none},
        {"mailto:a@b.c?subject=x", "mailto", none, none, "a@b.c", "subject=x", none},
        {"x://h:99999999999/", "x", "h", none, "/", none, none},  // a port beyond int is no port
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        // Must be an ASSERT: the checks below dereference url, which is not allowed when parsing
        // gave nothing.
        ASSERT_TRUE(url) << c.text;
        // The full text comes back unchanged even where a part could not be represented, as with
        // the port 99999999999.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->port(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
    }
}

TEST(Url, InvalidOrRelativeTextGivesNothing) {
    const std::string cases[] = {
        "",
        "sdk://pay?a b",
        "http://h/a b",
        "fendix://x?resultStatus={6001}",  // raw braces must be escaped
        "x://h/%zz",
        "x://h/%4",
        "relative/path",
        "//h/p",
        "x://h\"q",
        std::string("x://h/\0tail", 11),  // a NUL byte does not end the text
    };
    for (const auto& text : cases) EXPECT_FALSE(Url::parse(text)) << text;
}

// Letters, digits and "-._~" stay; other bytes become '%' and two upper-case hex digits. Escaping
// goes byte by byte, so "é" (C3 A9) gives "%C3%A9", and NUL or a lone FF is escaped too instead of
// being refused.
TEST(Percent, EscapeComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b&c=d/é", "a%20b%26c%3Dd%2F%C3%A9"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"{\"k\":\"v\"}\n", "%7B%22k%22%3A%22v%22%7D%0A"},
        {"中", "%E4%B8%AD"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(Percent::escapeComponent(text), escaped) << text;
}

// This variant also keeps "!$&'()*+,/:;=?@", which escapeComponent escapes. So "00:11:22" keeps
// its colons while '|' becomes "%7C" and a space "%20". '%' is escaped as well, so text that is
// already escaped would be escaped a second time.
TEST(Percent, EscapeSignedList) {
    const std::pair<std::string, std::string> cases[] = {
        {"!$&'()*+,-./:;=?@_~AZaz09", "!$&'()*+,-./:;=?@_~AZaz09"},
        {"iPhone|iOS 7.1|00:11:22", "iPhone%7CiOS%207.1%7C00:11:22"},
        {"||", "%7C%7C"},
        {"100%", "100%25"},
        {"\"#<>[]\\^`{}", "%22%23%3C%3E%5B%5D%5C%5E%60%7B%7D"},
        {"角色", "%E8%A7%92%E8%89%B2"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(Percent::escapeSignedList(text), escaped) << text;
}

// '+' is not read as a space, and hex digits may be in either case. The decoded bytes as a whole
// must be valid UTF-8, so "%C3" is refused although the escape itself is well formed.
TEST(Percent, DecodeUtf8) {
    struct Case {
        std::string text;
        // nullopt means refused, which is different from the empty string that an empty text
        // decodes to.
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"a%20b", "a b"},
        {"a+b", "a+b"},
        {"%2B", "+"},
        {"%e4%b8%ad%E6%96%87", "中文"},
        {"%2541", "%41"},  // decoded once only
        {"resultStatus%3D%7B6001%7D%3Bmemo%3D%7Babc%7D", "resultStatus={6001};memo={abc}"},
        {"already é", "already é"},
        {"%00", std::string("\0", 1)},
        {"", ""},
        {"%", std::nullopt},
        {"abc%", std::nullopt},
        {"%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%G1", std::nullopt},
        {"%C3", std::nullopt},       // a cut-off character
        {"%FF", std::nullopt},
        {"%C0%AF", std::nullopt},    // overlong
        {"\xFF", std::nullopt},      // raw bad byte
    };
    for (const auto& c : cases) EXPECT_EQ(Percent::decodeUtf8(c.text), c.expected) << c.text;
}

TEST(Percent, ComponentEscapingRoundTrips) {
    // "%2B+%" is the telling one: it escapes to "%252B%2B%25", and a single decoding pass gives
    // the original back. Decoding twice, or reading '+' as a space, would break it.
    for (std::string text : {"a b&c=d/é", "{\"memo\":\"用户中途取消\"}\r\n", "%2B+%"})
        EXPECT_EQ(Percent::decodeUtf8(Percent::escapeComponent(text)), text);
}
