/*
 * Checks the Value type, which holds one of several kinds of data, and the JSON reader and writers
 * built on it. The Value tests settle which kind a constructor gives, what accessors answer for
 * the wrong kind, and that its dictionary behaves as a std::map. The parsing tests settle what is
 * accepted, how a refusal is reported and how deep nesting may go. The writing tests compare exact
 * text, then feed it back through the parser, so reader and writers have to agree on numbers,
 * escapes and repaired bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/Utf8.h"
#include <tirel/platform/foundation/Value.h>

using tirel::platform::Error;
using tirel::platform::Json;
using tirel::platform::Utf8;
using tirel::platform::Value;

// The kind follows from the type and range of the argument: 2.0 stays Real although it is a whole
// number, and an unsigned number is Integer only while it fits int64.
TEST(Value, KindsOfConstructedValues) {
    struct Case {
        const char* name;
        Value value;
        Value::Kind kind;
    };
    // A typed null pointer, so that the row builds a Value from a const char* just as the literal
    // row does. It must give Nothing, not an empty text.
    const char* noText = nullptr;
    const Case cases[] = {
        {"default", Value(), Value::Kind::Nothing},
        {"null", Value::null(), Value::Kind::Null},
        {"bool", Value(false), Value::Kind::Bool},
        {"int", Value(-7), Value::Kind::Integer},
        {"unsigned fitting int64", Value(uint64_t{42}), Value::Kind::Integer},
        {"unsigned above int64", Value(std::numeric_limits<uint64_t>::max()), Value::Kind::Real},
        {"double", Value(2.0), Value::Kind::Real},
        {"literal", Value("x"), Value::Kind::Text},
        {"null pointer text", Value(noText), Value::Kind::Nothing},
        {"bytes", Value(Value::Bytes{1, 2}), Value::Kind::Bytes},
        {"list", Value::list({1, "a"}), Value::Kind::List},
        {"dict", Value::dict({{"k", 1}}), Value::Kind::Dict},
        {"error", Value(Error("D", 1000)), Value::Kind::Error},
        {"empty optional", Value(std::optional<std::string>()), Value::Kind::Nothing},
        {"full optional", Value(std::optional<std::string>("t")), Value::Kind::Text},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.kind(), c.kind) << c.name;
}

// The largest uint64 is about 1.845e19. Had it been squeezed into int64 it would have wrapped to
// -1, which the lower bound of 1.8e19 catches.
TEST(Value, LargeUnsignedKeepsItsMagnitude) {
    Value v(std::numeric_limits<uint64_t>::max());
    ASSERT_TRUE(v.real());
    EXPECT_GT(*v.real(), 1.8e19);
    // The largest number that still fits int64 stays an exact integer.
    EXPECT_EQ(*Value(uint64_t{9223372036854775807ULL}).integer(), INT64_MAX);
}

// Accessors do not convert between text and numbers: "6001" is not read as 6001, nor 3 written as
// "3". The one widening is numberValue(), which gives an integer as a double.
TEST(Value, AccessorsOfTheWrongKindGiveNothing) {
    Value text("6001");
    EXPECT_EQ(text.integer(), nullptr);
    EXPECT_EQ(text.dict(), nullptr);
    EXPECT_FALSE(text.numberValue());
    EXPECT_EQ(text.textValue(), "6001");
    // Looking up a member in something that is not a dictionary is allowed and gives Nothing, so
    // callers can index without checking the kind first.
    EXPECT_TRUE(text["memo"].isNothing());
    EXPECT_FALSE(text.has("memo"));

    Value number(3);
    EXPECT_EQ(number.numberValue(), 3.0);
    EXPECT_FALSE(number.textValue());
}

TEST(Value, DictionaryMembersAndPaths) {
    Value v;
    // v starts as Nothing; the first set() turns it into a dictionary.
    v.set("memo", Value::dict({{"ResultStatus", "6001"}}));
    v.set("result", "x");
    ASSERT_TRUE(v.isDict());
    EXPECT_EQ(v.at({"memo", "ResultStatus"}), Value("6001"));
    // A member along the path that is not a dictionary counts as missing.
    EXPECT_TRUE(v.at({"result", "anything"}).isNothing());
    EXPECT_TRUE(v.at({"missing", "ResultStatus"}).isNothing());

    v.remove("result");
    EXPECT_FALSE(v.has("result"));

    Value text("t");
    // set() makes a dictionary out of Nothing, but leaves a value of another kind as it was: the
    // text is not overwritten.
    text.set("k", 1);
    EXPECT_EQ(text, Value("t"));
}

// The dictionary is a sorted block used as a std::map: the same operations in any order leave
// the same members in the same order, and answer the same.
TEST(Value, DictionaryActsAsAMap) {
    // The fixed seed gives the same sequence of operations on each run, so a failing step can be
    // reproduced.
    std::mt19937 random(27);
    std::map<std::string, Value> model;
    Value::Dict dict;
    // With 300 possible keys and 4000 steps, keys come up again and again, so operations meet both
    // present and missing members.
    const auto key = [&random] { return "k" + std::to_string(random() % 300); };
    for (int step = 0; step < 4000; ++step) {
        const std::string k = key();
        // The step number as the value makes each write distinct, which shows whether an old
        // member was kept or overwritten.
        const int value = step;
        switch (random() % 7) {
            // emplace leaves a present member alone, while insert_or_assign in the next case
            // overwrites it. In both, second tells whether a member was added, and the two
            // containers must agree on it.
            case 0: EXPECT_EQ(dict.emplace(k, value).second, model.emplace(k, value).second) << k; break;
            case 1: EXPECT_EQ(dict.insert_or_assign(k, value).second, model.insert_or_assign(k, value).second); break;
            case 2: dict[k] = value, model[k] = value; break;
            case 3: EXPECT_EQ(dict.erase(k), model.erase(k)) << k; break;
            case 4: {
                // A hint anywhere, right or wrong, only speeds the search.
                const auto hint = dict.begin() + static_cast<long>(random() % (dict.size() + 1));
                // The hint can be any position from begin() to end(), hence the size() + 1 above.
                // As with emplace, a present member keeps its value, and the returned iterator
                // points at k either way.
                const auto at = dict.emplace_hint(hint, k, value);
                EXPECT_EQ(at->first, k);
                model.emplace(k, value);
                break;
            }
            case 5: {
                const auto found = dict.find(k);
                const auto expected = model.find(k);
                // ASSERT, because the line after it dereferences both iterators on the strength of
                // one check.
                ASSERT_EQ(found == dict.end(), expected == model.end()) << k;
                if (found != dict.end()) {
                    EXPECT_EQ(found->second, expected->second);
                }
                // lower_bound also answers for missing keys, with the next one in order. The order
                // is that of text, so "k10" comes before "k2".
                const auto lower = dict.lower_bound(k);
                const auto expectedLower = model.lower_bound(k);
                ASSERT_EQ(lower == dict.end(), expectedLower == model.end());
                if (lower != dict.end()) {
                    EXPECT_EQ(lower->first, expectedLower->first);
                }
                break;
            }
            case 6:
                // An empty dictionary has nothing to erase, and the modulo by its size would
                // divide by zero.
                if (!dict.empty()) {
                    const auto at = dict.begin() + static_cast<long>(random() % dict.size());
                    // The model goes first: at->first belongs to the element that the next line
                    // erases, so it could not be read afterwards.
                    model.erase(at->first);
                    dict.erase(at);
                }
                break;
        }
        ASSERT_EQ(dict.size(), model.size()) << "step " << step;
    }
    // The form of std::equal with both ends also compares lengths, and walking the two side by
    // side checks the order as well as the members.
    ASSERT_TRUE(std::equal(dict.begin(), dict.end(), model.begin(), model.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));

    // Of members given twice in a list the first is kept, as a map keeps it; at() of a missing
    // key throws as the map's does.
    const Value::Dict listed{{"b", 1}, {"a", 2}, {"b", 3}};
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    EXPECT_EQ(listed, (Value::Dict{{"a", 2}, {"b", 1}}));
    EXPECT_THROW((void)listed.at("c"), std::out_of_range);
    EXPECT_EQ(listed.count("a"), 1u);
    EXPECT_FALSE(listed.contains("c"));
}

TEST(Value, CopiesAreDeep) {
    Value original = Value::dict({{"list", Value::list({1, 2})}});
    Value copy = original;
    // Changes a list inside a dictionary, two levels down, so a copy that shared its inner
    // containers would show up as a third element in the original.
    copy.dict()->at("list").list()->push_back(3);
    EXPECT_EQ(original["list"].list()->size(), 2u);
    EXPECT_NE(original, copy);
}

// The message is added in quotes when there is one; without it the description ends at the code.
TEST(Value, ErrorDescriptionNamesDomainAndCode) {
    EXPECT_EQ(Error("ZobErrorDomain", 1000).description(), "Error Domain=ZobErrorDomain Code=1000");
    EXPECT_EQ(Error("NSURLErrorDomain", -1001, "timed out").description(),
              "Error Domain=NSURLErrorDomain Code=-1001 \"timed out\"");
}

// Covers strict JSON: no trailing commas, comments, single quotes, leading zeros or text after the
// value. ContainerOnly further refuses a bare text or number that Any accepts.
TEST(JsonParse, AcceptsAndRefuses) {
    struct Case {
        std::string text;
        Json::TopLevel top;
        std::optional<Value> expected;  // nothing: refused
    };
    const auto any = Json::TopLevel::Any;
    const auto containers = Json::TopLevel::ContainerOnly;
    // Whole numbers are exact up to the int64 limits; 9223372036854775808 is one above and is
    // expected as a double. 1e400 is beyond the range of a double and is refused rather than read
    // as infinity. Of a repeated key the last value counts, unlike a Dict built from a list, which
    // keeps the first.
    const Case cases[] = {
        {R"({"a":[1,2.5,"x",null,true]})", containers,
         Value::dict({{"a", Value::list({1, 2.5, "x", Value::null(), true})}})},
        {" [ ] ", containers, Value(Value::List{})},
        {R"("x")", any, Value("x")},
        {R"("x")", containers, std::nullopt},
        {"12", any, Value(12)},
        {"12", containers, std::nullopt},
        {"1.0", any, Value(1.0)},
        {"1e2", any, Value(100.0)},
        {"-9223372036854775808", any, Value(INT64_MIN)},
        {"9223372036854775807", any, Value(INT64_MAX)},
        {"9223372036854775808", any, Value(9223372036854775808.0)},
        {R"({"a":1,"a":2})", any, Value::dict({{"a", 2}})},
        // After a byte-order mark the text takes the other reader; members in any order, the
        // later of a key's two kept.
        {"\xEF\xBB\xBF{\"b\":1,\"a\":{\"y\":2,\"x\":3},\"b\":4}", any,
         Value::dict({{"a", Value::dict({{"x", 3}, {"y", 2}})}, {"b", 4}})},
        {R"("\u00e9\ud83d\ude00")", any, Value("\xC3\xA9\xF0\x9F\x98\x80")},
        {R"("中文")", any, Value("中文")},
        {"", any, std::nullopt},
        {"[1,]", any, std::nullopt},
        {"{\"a\":1,}", any, std::nullopt},
        {"// note\n[]", any, std::nullopt},
        {"[1] x", any, std::nullopt},
        {"[1][2]", any, std::nullopt},
        {"{'a':1}", any, std::nullopt},
        {"NaN", any, std::nullopt},
        {"01", any, std::nullopt},
        {"1e400", any, std::nullopt},
        {"\"\xFF\"", any, std::nullopt},                // invalid UTF-8
        {R"("\ud800")", any, std::nullopt},           // lone surrogate escape
        {"\"a\nb\"", any, std::nullopt},                // raw control character in a string
    };
    for (const auto& c : cases) {
        // The whole optional is compared, so a refusal (nullopt) is not confused with a
        // successfully read null.
        auto parsed = Json::parse(c.text, c.top);
        EXPECT_EQ(parsed, c.expected) << c.text;
    }
}

TEST(JsonParse, ErrorNamesDomainAndCodeButNotTheText) {
    Error error;
    // The object is never closed, so parsing fails after the token has already been read.
    EXPECT_FALSE(Json::parse(R"({"token":"s3cr3t-value")", Json::TopLevel::Any, &error));
    EXPECT_EQ(error.domain, Json::kErrorDomain);
    EXPECT_EQ(error.code, Json::kErrorCode);
    // Descriptions may end up in logs, so the text being parsed must not be quoted in them.
    EXPECT_EQ(error.description().find("s3cr3t"), std::string::npos) << error.description();

    // Cleared so that the code checked below cannot be left over from the first failure.
    error = Error();
    EXPECT_FALSE(Json::parse("42", Json::TopLevel::ContainerOnly, &error));
    EXPECT_EQ(error.code, Json::kErrorCode);
}

TEST(JsonParse, NestingIsBounded) {
    // nested(2) gives "[[]]": balanced and valid, so only the depth can be the reason for a
    // refusal.
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // kMaxDepth itself is still allowed; one level more is refused.
    EXPECT_TRUE(Json::parse(nested(Json::kMaxDepth)));
    EXPECT_FALSE(Json::parse(nested(Json::kMaxDepth + 1)));
    // Deep enough to exhaust the stack of a recursive reader: refused, not a crash.
    EXPECT_FALSE(Json::parse(std::string(1'000'000, '[')));
    // This text is wrong in its grammar as well: the second '{' stands where a key is needed.
    EXPECT_FALSE(Json::parse(std::string(500'000, '{') + "\"a\":1"));
}

TEST(JsonWrite, CompactText) {
    struct Case {
        const char* name;
        Value value;
        std::string expected;
    };
    // A whole double is written as "3.0" so that it does not read back as an integer. JSON has no
    // NaN or infinity, so both become null, as does Nothing. Bytes and errors have no JSON form
    // either: they become Base64 text and an object that leaves out the message.
    const Case cases[] = {
        {"nested containers, keys in byte order",
         Value::dict({{"b", Value::dict({})}, {"a", Value::list({1, Value::null(), true, Value::list({})})}}),
         R"({"a":[1,null,true,[]],"b":{}})"},
        {"integer", Value(3), "3"},
        {"negative integer", Value(INT64_MIN), "-9223372036854775808"},
        {"integral floating point keeps a fraction", Value(3.0), "3.0"},
        {"floating point", Value(0.1), "0.1"},
        {"not a number", Value(std::nan("")), "null"},
        {"infinity", Value(std::numeric_limits<double>::infinity()), "null"},
        {"non-ASCII stays UTF-8", Value("é中😀"), "\"é中😀\""},
        {"escapes", Value("q\"b\\n\n\t\x01"), R"("q\"b\\n\n\t\u0001")"},
        {"invalid UTF-8 replaced", Value("a\xFF" "b\xE4\xB8"), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"nothing", Value(), "null"},
        {"bytes as Base64", Value(Value::Bytes{'a', 'b', 'c'}), "\"YWJj\""},
        {"error", Value(Error("ZobErrorDomain", 1000, "x")), R"({"error":{"code":1000,"domain":"ZobErrorDomain"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(Json::write(c.value), c.expected) << c.name;
}

TEST(JsonWrite, InvalidUtf8KeysStillGiveValidJson) {
    // FE and FF can never occur in UTF-8, so each of these keys is repaired to the same U+FFFD.
    Value v = Value::dict({{"\xFE", 1}, {"\xFF", 2}, {"ok", "\xC0\xAF"}});
    // Two of the three members fall together, and the value 2 of the later key remains. "ok" comes
    // first because 'o' sorts before the byte EF.
    EXPECT_EQ(Json::write(v), "{\"ok\":\"\xEF\xBF\xBD\xEF\xBF\xBD\",\"\xEF\xBF\xBD\":2}");
    for (const auto& text : {Json::write(v), Json::writePretty(v)}) {
        EXPECT_TRUE(Utf8::isValid(text)) << text;
        auto back = Json::parse(text, Json::TopLevel::ContainerOnly);
        // ASSERT, since back is dereferenced in the checks that follow.
        ASSERT_TRUE(back) << text;
        // The two keys differ only in bad bytes: they become one member, not a repeated key.
        EXPECT_EQ(back->dict()->size(), 2u) << text;
        EXPECT_EQ((*back)["ok"], Value("\xEF\xBF\xBD\xEF\xBF\xBD"));
    }
}

// Four spaces for each level, one member or element to a line and a space after the colon; empty
// containers stay on one line as "{}" and "[]".
TEST(JsonWrite, PrettyText) {
    Value v = Value::dict({{"a", Value::list({1, "é"})}, {"b", Value::dict({})}, {"c", Value::dict({{"d", 2.5}})}});
    EXPECT_EQ(Json::writePretty(v),
              "{\n"
              "    \"a\": [\n"
              "        1,\n"
              "        \"é\"\n"
              "    ],\n"
              "    \"b\": {},\n"
              "    \"c\": {\n"
              "        \"d\": 2.5\n"
              "    }\n"
              "}");
    EXPECT_EQ(Json::writePretty(Value::list({})), "[]");
}

TEST(JsonWrite, BothWritersReadBackToTheSameValue) {
    // Picked for what is easily lost: the int64 limits would be rounded if they passed through a
    // double, 1.0 has to keep its fraction, and there are an empty key, an empty text and an empty
    // dictionary inside nested lists.
    const Value values[] = {
        Value::dict({{"memo", Value::dict({{"ResultStatus", "6001"}, {"memo", "用户中途取消"}})}, {"result", ""}}),
        Value::list({INT64_MAX, INT64_MIN, 0.5, -1e300, 1.0, false, Value::null(), "line\nbreak\u2028"}),
        Value::dict({{"", Value::dict({{"x", Value::list({Value::list({Value::dict({})})})}})}}),
    };
    for (const auto& v : values) {
        // parse() gives an optional, and an empty one is not equal to any value, so text that
        // could not be read back also fails here.
        EXPECT_EQ(Json::parse(Json::write(v)), v) << Json::write(v);
        EXPECT_EQ(Json::parse(Json::writePretty(v)), v) << Json::writePretty(v);
    }
}
