/*
 * Checks the regex wrapper: compiling a pattern, searching UTF-8 text, and reporting matches as
 * byte offsets with groups that may be unset. The patterns at the top pull names and values out of
 * replies and command addresses. Most tests compile through a helper that reports a bad pattern,
 * then reduce the matches to plain pairs, strings or offsets and compare those with literals. The
 * last tests cover running time, searching from inside a visitor, and several threads sharing one
 * pattern.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/Regex.h"

using tirel::platform::Regex;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Leaves "." stopping at line breaks, which is why "memo={line\nbreak}" gives no pair with the
// reply pattern.
const Regex::Options kCaseless{.caseInsensitive = true};
const Regex::Options kCaselessDotAll{.caseInsensitive = true, .dotMatchesLineBreaks = true};

// The name must be quoted and followed by a colon, so "open_id" standing as a value is not taken
// for a name. The quote before the value is optional, which lets bare numbers through. A value
// holds only word characters, ".", ":" and "/", so it stops at a hyphen.
const char* const kAutoLoginPattern =
    "\"(cdn_version|new_server|open_id|token|timestamp|login_key|auto_login)\"\\s?:\\s?\"?([\\w\\.:/]+)[\"\\,\\}]?";
const char* const kCommandValuePattern = "=([^&]+)";
// The first group is greedy and may itself contain "=", so the split falls on the last "=" that
// has text after it: "k=v=w" gives "k=v" and "w".
const char* const kQueryPairPattern = "([^&]+)=([^&]+)";
// Nothing anchors the start of the name, so it is also found at the end of a longer one such as
// "myopen_id".
const char* const kSessionPattern = "(open_id|timestamp|token|login_key)=([^&]+)";
// The value is the shortest text of at least one character that stands before "};" or a final "}".
// The lookahead does not consume that ending, so a match stops just before the closing brace.
const char* const kReplyPattern = "(\\w+)=\\{(.+?)(?=\\}(;|$))";

Regex compiled(const char* pattern, Regex::Options options = {}) {
    auto regex = Regex::compile(pattern, options);
    EXPECT_TRUE(regex) << pattern;
    return regex ? std::move(*regex) : *Regex::compile("$^");
}

// Groups 1 and 2 of every match, in order.
Pairs pairsOf(const Regex& regex, std::string_view text) {
    Pairs pairs;
    for (const auto& match : regex.findAll(text)) {
        EXPECT_GE(match.groups.size(), 3u);
        // The failure is already recorded; skipping the match avoids reading groups that are not
        // there.
        if (match.groups.size() < 3) continue;
        // "<unset>" keeps a group that took no part apart from one that matched empty text.
        pairs.emplace_back(match.groups[1].value_or("<unset>"), match.groups[2].value_or("<unset>"));
    }
    return pairs;
}

std::vector<std::string> firstGroups(const Regex& regex, std::string_view text) {
    std::vector<std::string> values;
    // at() throws if the pattern has no group, instead of reading past the end.
    for (const auto& match : regex.findAll(text)) values.push_back(match.groups.at(1).value_or("<unset>"));
    return values;
}

template <typename F>
double secondsOf(F&& work) {
    // A steady clock is not moved by changes to the system time, which could otherwise distort the
    // measurement.
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(Regex, InvalidPatternGivesNothing) {
    EXPECT_FALSE(Regex::compile("(unclosed"));
    // The lower bound of the repeat is above the upper one.
    EXPECT_FALSE(Regex::compile("a{2,1}"));
    EXPECT_FALSE(Regex::compile("\xFF"));  // a pattern that is not UTF-8
    EXPECT_FALSE(Regex::compile("a\\C"));  // one byte of a character: not in the platform's syntax
}

TEST(Regex, ReplyPairs) {
    const Regex reply = compiled(kReplyPattern, kCaseless);
    struct Case {
        const char* text;
        Pairs expected;
    };
    // In "memo={};result={x}" the value needs one character, so it takes the first "}" and can
    // then end only before the final one. In "result={}" nothing follows that "}", so there is no
    // match.
    const Case cases[] = {
        {"resultStatus={6001};memo={abc};result={x=1&y=2}",
         {{"resultStatus", "6001"}, {"memo", "abc"}, {"result", "x=1&y=2"}}},
        // An empty value is not read as empty: the value runs on to the next "};" or final "}".
        {"memo={};result={x}", {{"memo", "};result={x"}}},
        {"result={}", {}},
        {"memo={abc};result={}", {{"memo", "abc"}}},
        // Braces and semicolons inside a value, as long as no "};" occurs in it.
        {"result={a}b;c{d}};memo={m}", {{"result", "a}b;c{d}"}, {"memo", "m"}}},
        {"RESULTSTATUS={6001}", {{"RESULTSTATUS", "6001"}}},
        {"memo={支付成功};k2={v}", {{"memo", "支付成功"}, {"k2", "v"}}},
        // Text between pairs that does not fit the shape is skipped.
        {"junk;resultStatus={9000};tail;memo={ok}", {{"resultStatus", "9000"}, {"memo", "ok"}}},
        // A "}" not followed by ";" stays inside the value.
        {"memo={a} b};x={y}", {{"memo", "a} b"}, {"x", "y"}}},
        {"x=1;memo={a};", {{"memo", "a"}}},
        {"memo={line\nbreak}", {}},  // "." stops at a line break unless told otherwise
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(pairsOf(reply, c.text), c.expected) << c.text;

    // The third group took part as ";" or as the empty end of the text.
    auto matches = reply.findAll("a={1};b={2}");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].groups[3], ";");
    EXPECT_EQ(matches[1].groups[3], "");
    // "a={1};" fills bytes 0 to 5, so the second match starts at 6. `end` is exclusive and leaves
    // out the closing brace: "b={2" covers 6 to 9.
    EXPECT_EQ(matches[1].start, 6u);
    EXPECT_EQ(matches[1].end, 10u);
}

TEST(Regex, AutoLoginReplyValues) {
    const Regex values = compiled(kAutoLoginPattern, kCaselessDotAll);
    const std::string body =
        "{\"code\":0,\"open_id\":\"10086\",\"token\":\"ab12\",\"timestamp\":1466000000,\n"
        "\"new_server\":\"http://a.b:8080/x\",\"auto_login\" : \"1\",\"CDN_VERSION\":\"v2\","
        "\"login_key\":\"k-9\",\"nick\":\"open_id\"}";
    // "CDN_VERSION" matches without regard to case but is returned as written. "k-9" is cut to "k"
    // at the hyphen, and "nick" gives nothing because it is not a listed name.
    EXPECT_EQ(pairsOf(values, body), (Pairs{{"open_id", "10086"},
                                            {"token", "ab12"},
                                            {"timestamp", "1466000000"},
                                            {"new_server", "http://a.b:8080/x"},
                                            {"auto_login", "1"},
                                            {"CDN_VERSION", "v2"},
                                            {"login_key", "k"}}));
    // \w covers letters beyond ASCII.
    EXPECT_EQ(pairsOf(values, "{\"open_id\":\"玩家_1\"}"), (Pairs{{"open_id", "玩家_1"}}));
}

TEST(Regex, CommandAndQueryPatterns) {
    const Regex value = compiled(kCommandValuePattern, kCaselessDotAll);
    EXPECT_EQ(firstGroups(value, "sdk://pay?msg=a=b"), (std::vector<std::string>{"a=b"}));
    // The "=" after y is followed directly by "&", so it has no value and is skipped rather than
    // reported as empty.
    EXPECT_EQ(firstGroups(value, "sdk://set?x=1&y=&z=3"), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(firstGroups(value, "sdk://close"), std::vector<std::string>{});

    const Regex pair = compiled(kQueryPairPattern, kCaselessDotAll);
    // "c" has no "=", "=x" has no name and "d=" has no value, so only the first two pairs are
    // found.
    EXPECT_EQ(pairsOf(pair, "a=1&b=2&c&=x&d="), (Pairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(pairsOf(pair, "k=v=w"), (Pairs{{"k=v", "w"}}));

    const Regex session = compiled(kSessionPattern, kCaselessDotAll);
    // The line break stays in the value of "timestamp", since only "&" ends it, and "%2F" is
    // returned undecoded.
    EXPECT_EQ(pairsOf(session, "sdk://login?myopen_id=1&TOKEN=t&timestamp=5\n&login_key=k%2F"),
              (Pairs{{"open_id", "1"}, {"TOKEN", "t"}, {"timestamp", "5\n"}, {"login_key", "k%2F"}}));
}

TEST(Regex, OptionsAndLineBreaks) {
    struct Case {
        const char* pattern;
        Regex::Options options;
        const char* text;
        bool matches;
    };
    // A carriage return and U+2028 count as line breaks too. "^" and "$" refer to the whole text,
    // not to its lines, so "^b$" does not find the second line of "a\nb". The literal before "b"
    // is split because "b" would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"a.b", {}, "a\nb", false},
        {"a.b", {}, "a\rb", false},
        {"a.b", {}, "a\u2028b", false},
        {"a.b", {.dotMatchesLineBreaks = true}, "a\nb", true},
        {"a.b", {}, "a\xC3\xA9" "b", true},  // one character, two bytes
        {"token", {}, "TOKEN", false},
        {"token", kCaseless, "TOKEN", true},
        {"é", kCaseless, "É", true},
        {"^b$", {}, "a\nb", false},
        {"x$", {}, "x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!compiled(c.pattern, c.options).findAll(c.text).empty(), c.matches) << c.pattern << " on " << c.text;
}

TEST(Regex, UnsetGroupsAreNothing) {
    auto matches = compiled("(a)|(b)").findAll("ba");
    ASSERT_EQ(matches.size(), 2u);
    // Group 0 is the whole match, followed by one entry per group of the pattern, so the size is 3
    // whichever branch matched.
    EXPECT_EQ(matches[0].groups, (std::vector<std::optional<std::string>>{"b", std::nullopt, "b"}));
    // Groups past the last one that took part are there, and unset.
    EXPECT_EQ(matches[1].groups, (std::vector<std::optional<std::string>>{"a", "a", std::nullopt}));

    // A group that took part with no text is empty, not nothing.
    auto empty = compiled("(a*)b").findAll("b");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].groups[1], "");
}

TEST(Regex, EmptyMatchesMoveOnByOneCharacter) {
    auto spans = [](const Regex& regex, std::string_view text) {
        std::vector<std::pair<size_t, size_t>> out;
        for (const auto& m : regex.findAll(text)) out.emplace_back(m.start, m.end);
        return out;
    };
    using Spans = std::vector<std::pair<size_t, size_t>>;
    // An empty match at 0 moves the search on to 1, where "aa" matches up to 3. One more empty
    // match is then found at the end of the text.
    EXPECT_EQ(spans(compiled("a*"), "baa"), (Spans{{0, 0}, {1, 3}, {3, 3}}));
    // Byte offsets of characters of two, three and four bytes: never inside a character.
    EXPECT_EQ(spans(compiled("x*"), "é中😀"), (Spans{{0, 0}, {2, 2}, {5, 5}, {9, 9}}));
    // Empty text is still searched once, at offset 0.
    EXPECT_EQ(spans(compiled(""), ""), (Spans{{0, 0}}));
}

TEST(Regex, InvalidUtf8TextGivesNoMatch) {
    // The "a" before the bad byte would match on its own, but the text is refused as a whole. The
    // literal is split so that the last "a" is not read as part of the hex escape.
    EXPECT_TRUE(compiled("a").findAll("a\xFF" "a").empty());
}

TEST(Regex, CopiesShareTheCompiledPattern) {
    Regex original = compiled(kReplyPattern, kCaseless);
    Regex copy = original;
    // Moved from after the copy was taken; the copy must go on working, and `original` is not used
    // again.
    Regex moved = std::move(original);
    EXPECT_EQ(pairsOf(copy, "memo={a}"), (Pairs{{"memo", "a"}}));
    EXPECT_EQ(pairsOf(moved, "memo={a}"), (Pairs{{"memo", "a"}}));
}

TEST(Regex, HostileInputFinishesQuickly) {
    std::string opens;
    // 333,333 repeats of three bytes make 999,999 bytes.
    for (int i = 0; i < 1'000'000 / 3; ++i) opens += "a={";
    const Regex reply = compiled(kReplyPattern, kCaseless);
    struct Case {
        const char* name;
        // Only a reference, so the patterns must be declared before the table and outlive it.
        const Regex& regex;
        std::string text;
    };
    // A run of letters can be divided among the nested repeats in exponentially many ways. The "!"
    // at the end makes every one of them fail, so an engine that tried them all would not finish.
    const Regex nested = compiled("^(\\w+\\s?)+$");
    const Case cases[] = {
        {"1 MB of a={", reply, opens},
        // A closing brace that ends no value: every start position scans to the end.
        {"1 MB of a={ then }x", reply, opens + "}x"},
        {"nested repeats", nested, std::string(50'000, 'a') + "!"},
    };
    for (const auto& c : cases) {
        std::vector<Regex::Match> matches;
        double seconds = secondsOf([&] { matches = c.regex.findAll(c.text); });
        // A wide limit, meant to catch growth faster than linear rather than small differences in
        // speed.
        EXPECT_LT(seconds, 0.5) << c.name;
        EXPECT_TRUE(matches.empty()) << c.name;
    }

    // Many small pairs in a large text are all found, in linear time.
    std::string many;
    for (int i = 0; i < 50'000; ++i) many += "k" + std::to_string(i) + "={v" + std::to_string(i) + "};";
    std::vector<Regex::Match> matches;
    double seconds = secondsOf([&] { matches = reply.findAll(many); });
    EXPECT_LT(seconds, 0.5);
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_EQ(matches.size(), 50'000u);
    EXPECT_EQ(matches.back().groups[2], "v49999");
}

TEST(Regex, ForEachSeesWhatFindAllFinds) {
    const Regex reply = compiled(kReplyPattern, kCaseless);
    // "junk;" fits no pair and "c={}" has no value, so two matches are expected here.
    const std::string text = "a={1};junk;b={2};c={}";
    std::vector<std::pair<size_t, size_t>> spans;
    std::vector<std::vector<std::optional<std::string>>> groups;
    reply.forEach(text, [&](const Regex::MatchView& match) {
        spans.emplace_back(match.start, match.end);
        auto& copied = groups.emplace_back();
        // Copied into strings while the visitor runs, so that nothing kept for later refers to the
        // match it was given.
        for (const auto& group : match.groups) copied.emplace_back(group ? std::optional<std::string>(*group) : std::nullopt);
    });
    const auto all = reply.findAll(text);
    ASSERT_EQ(spans.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(spans[i], std::make_pair(all[i].start, all[i].end));
        EXPECT_EQ(groups[i], all[i].groups);
    }
}

// The thread's match buffers are in use while a visitor runs: a search from inside it, with the
// same pattern or another one of more groups, must not disturb the search under way.
TEST(Regex, VisitorMaySearchAgain) {
    const Regex pair = compiled(kQueryPairPattern, kCaselessDotAll);
    const Regex wide = compiled("(a)(b)(c)(d)(e)");
    Pairs outer;
    std::vector<size_t> inner;
    // The inner searches give 3 pairs and 6 groups, which is five plus the whole match. With two
    // outer matches that makes 3, 6, 3, 6.
    pair.forEach("k=v&x=y", [&](const Regex::MatchView& match) {
        inner.push_back(pair.findAll("1=2&3=4&5=6").size());
        inner.push_back(wide.findAll("abcde").at(0).groups.size());
        // Read only after the inner searches, so it would show the wrong text if they had
        // overwritten the outer match.
        outer.emplace_back(*match.groups[1], *match.groups[2]);
    });
    EXPECT_EQ(outer, (Pairs{{"k", "v"}, {"x", "y"}}));
    EXPECT_EQ(inner, (std::vector<size_t>{3, 6, 3, 6}));
}

TEST(Regex, ThreadsMatchWithOnePatternAtOnce) {
    const Regex reply = compiled(kReplyPattern, kCaseless);
    std::string text;
    for (int i = 0; i < 2'000; ++i) text += "k" + std::to_string(i) + "={v" + std::to_string(i) + "};";
    // Sized before the threads start and never resized, so each thread can add to its own element
    // without a lock.
    std::vector<size_t> found(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < found.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs; the
        // rest is shared by reference.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) found[t] += reply.findAll(text).size();
        });
    }
    // Every thread must finish before `found` is read, and before the text and pattern they refer
    // to are destroyed.
    for (auto& thread : threads) thread.join();
    // Each thread finds 2,000 pairs in each of 20 rounds, 40,000 in all; a disturbed search would
    // change a count.
    EXPECT_EQ(found, std::vector<size_t>(4, 20 * 2'000));
}
