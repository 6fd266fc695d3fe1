/*
 * Checks the byte-level helpers for UTF-8 and Base64. The UTF-8 tests cover strict validation, the
 * length of the character that starts at a position, and a repair whose result must pass that same
 * validation. The Base64 tests cover padded encoding and a decoder that tolerates line breaks but
 * refuses other departures from the padded form. A last test sends byte values 0 to 255 through
 * both directions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Utf8.h"

using tirel::platform::Base64;
using tirel::platform::Utf8;

TEST(Utf8, Validity) {
    struct Case {
        // Failures print this name, because many of the texts are not printable.
        const char* name;
        std::string text;
        bool valid;
    };
    // The bad rows sit right at the limits: F4 8F BF BF is U+10FFFF and F4 90 80 80 is one above
    // it, while ED A0 80 would be the surrogate U+D800. The NUL row gives its length so that the
    // string does not end after "a".
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"two, three and four bytes", "é中😀", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"truncated at the end", "\xE4\xB8", false},
        {"continuation without lead", "a\x80", false},
        {"lead followed by ASCII", "\xC3" "A", false},
        {"byte FF", "\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8::isValid(c.text), c.valid) << c.name;
}

TEST(Utf8, CharacterLengthAndRepair) {
    const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF";
    // One entry for each byte position: the length of the character that starts there, or 0 for a
    // continuation byte, a bad byte or the end. The text has 11 bytes, so index 10 is the lone FF
    // and index 11 is past the end.
    const size_t expected[] = {1, 2, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0};  // the last: past the end
    for (size_t pos = 0; pos < std::size(expected); ++pos)
        EXPECT_EQ(Utf8::characterLength(text, pos), expected[pos]) << "at " << pos;

    EXPECT_EQ(Utf8::repaired("ok é"), "ok é");
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and 'b' is one.
    EXPECT_EQ(Utf8::repaired("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Each bad byte of a cut-off character is replaced on its own.
    EXPECT_EQ(Utf8::repaired("\xE4\xB8"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // Mixes a surrogate, an overlong form and a byte that can start no character; whatever is put
    // in their place, the result has to be valid.
    EXPECT_TRUE(Utf8::isValid(Utf8::repaired("\xED\xA0\x80\xC0\xAF\xF8")));
}

// The lengths cover each remainder by three: "f" needs two '=', "fo" one and "foo" none. FF FE
// gives "//4=", which fixes the alphabet to the one with '/'.
TEST(Base64, EncodesWithPadding) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE", "//4="},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64::encode(plain), encoded) << plain;
}

TEST(Base64, DecodesStrictly) {
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    struct Case {
        const char* text;
        // nullopt means refused; an empty text is accepted and decodes to an empty vector.
        std::optional<std::vector<uint8_t>> expected;
    };
    const Case cases[] = {
        {"", bytes("")},
        {"Zm9vYmFy", bytes("foobar")},
        {"Zg==", bytes("f")},
        {"Zm9v\nYmFy\n", bytes("foobar")},    // line breaks of a reply are allowed
        {"Zm9v\r\nYmFy", bytes("foobar")},
        {"Zm8", std::nullopt},                // unpadded: would lose its last bytes
        {"Zg=", std::nullopt},
        {"=", std::nullopt},
        {"Zm9vY", std::nullopt},
        {"Zm9 v", std::nullopt},              // space inside
        {"Zm9v!A==", std::nullopt},           // outside the alphabet
        {"Zg===", std::nullopt},
        {"Z=g=", std::nullopt},               // padding in the middle
    };
    for (const auto& c : cases) EXPECT_EQ(Base64::decode(c.text), c.expected) << c.text;
}

TEST(Base64, EveryByteRoundTrips) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
    // Cutting 0 to 3 bytes gives lengths 256, 255, 254 and 253, whose remainders by three are 1,
    // 0, 2 and 1, so each kind of padding is met.
    for (size_t cut = 0; cut < 4; ++cut) {
        std::vector<uint8_t> part(all.begin(), all.end() - cut);
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part) << cut;
    }
}
