// The grammar of the command addresses hosted pages navigate to: which addresses are
// commands, their names, and the ways a command's argument is read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sdk/class/SdkCommand.h"

namespace {

using tirel::SdkCommand;
using Kind = SdkCommand::Kind;

TEST(SdkCommand, NamesAndKinds) {
    struct Case {
        std::string address;
        std::optional<std::string> name;  // nothing: not a command
        Kind kind = Kind::unknown;
        bool closes = false;
    };
    const std::vector<Case> cases = {
        {"sdk://login?open_id=1", "login", Kind::login, true},
        {"sdk://pay", "pay", Kind::pay, true},
        {"sdk://center?msg=closed", "center", Kind::center, true},
        {"sdk://share?msg=shared", "share", Kind::share, true},
        {"sdk://zobrel?order?", "zobrel", Kind::zobrel, false},
        {"sdk://applePay?amount=6", "applePay", Kind::applePay, false},
        {"sdk://changeServer=http://a.b:8080", "changeServer", Kind::changeServer, false},
        {"sdk://changeCdnVersion=2", "changeCdnVersion", Kind::changeCdnVersion, false},
        {"sdk://changeStyleName=night", "changeStyleName", Kind::changeStyleName, false},
        {"sdk://set?a=1", "set", Kind::set, false},
        {"sdk://open=https://x.example/", "open", Kind::open, false},
        {"sdk://error?msg=network_error", "error", Kind::error, true},
        {"sdk://exit", "exit", Kind::exit, true},
        // The name is cut at the first "=", then at the first "?", and ends at a further "://".
        {"sdk://set=a?b", "set", Kind::set, false},
        {"sdk://pay?a=b=c", "pay", Kind::pay, true},
        {"sdk://exit://more", "exit", Kind::exit, true},
        // Names are compared exactly.
        {"sdk://Login", "Login", Kind::unknown, false},
        {"sdk://somethingelse?a=1", "somethingelse", Kind::unknown, false},
        {"sdk://paying", "paying", Kind::unknown, false},
        {"sdk://", "", Kind::unknown, false},
        {"sdk", "", Kind::unknown, false},
        // The scheme is compared exactly, as the text before the first "://".
        {"SDK://login", std::nullopt},
        {"Sdk://login", std::nullopt},
        {"sdk:login", std::nullopt},
        {"sdkx://login", std::nullopt},
        {" sdk://login", std::nullopt},
        {"http://sdk://login", std::nullopt},
        {"http://cdn.example/static/sdk/login.html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto command = SdkCommand::parse(c.address);
        ASSERT_EQ(command.has_value(), c.name.has_value());
        if (!command) continue;
        EXPECT_EQ(command->name(), *c.name);
        EXPECT_EQ(command->kind(), c.kind);
        EXPECT_EQ(command->closesPage(), c.closes);
        EXPECT_EQ(command->address(), c.address);
    }
}

// The three readings of an argument, each as the address writes it (never decoded).
TEST(SdkCommand, ArgumentReadings) {
    struct Case {
        std::string address;
        std::string value;                 // the command's value
        std::optional<std::string> rest;   // the rest after the first "="
        std::optional<std::vector<SdkCommand::Pair>> pairs;  // the query pairs
    };
    using Pairs = std::vector<SdkCommand::Pair>;
    const std::vector<Case> cases = {
        {"sdk://pay?status=ok&msg=done", "done", "ok&msg=done", Pairs{{"status", "ok"}, {"msg", "done"}}},
        {"sdk://pay", "", std::nullopt, std::nullopt},
        // The value runs to the next "&": an "=" inside it stays.
        {"sdk://pay?msg=a=b", "a=b", "a=b", Pairs{{"msg=a", "b"}}},
        {"sdk://pay?msg=%E4%B8%AD+x", "%E4%B8%AD+x", "%E4%B8%AD+x", Pairs{{"msg", "%E4%B8%AD+x"}}},
        // A pair without a value is no match; the last match with one gives the value.
        {"sdk://pay?msg=x&empty=", "x", "x&empty=", Pairs{{"msg", "x"}}},
        {"sdk://pay?msg=", "", "", Pairs{}},
        {"sdk://error?msg=network_error", "network_error", "network_error", Pairs{{"msg", "network_error"}}},
        // The key is greedy: a=b=c gives the key a=b.
        {"sdk://set?a=b=c", "b=c", "b=c", Pairs{{"a=b", "c"}}},
        {"sdk://set?a=1&b=%E4%B8%AD", "%E4%B8%AD", "1&b=%E4%B8%AD", Pairs{{"a", "1"}, {"b", "%E4%B8%AD"}}},
        {"sdk://set?=x&k=v", "v", "x&k=v", Pairs{{"k", "v"}}},
        {"sdk://set?a=&b=2", "2", "&b=2", Pairs{{"b", "2"}}},
        {"sdk://set?", "", std::nullopt, Pairs{}},
        {"sdk://set?a=1?b=2", "1?b=2", "1?b=2", Pairs{{"a=1?b", "2"}}},
        {"sdk://set", "", std::nullopt, std::nullopt},
        // A full address after the first "=" is kept whole, "://" and all.
        {"sdk://changeServer=http://a.b:8080", "http://a.b:8080", "http://a.b:8080", std::nullopt},
        {"sdk://changeServer=", "", "", std::nullopt},
        {"sdk://changeServer", "", std::nullopt, std::nullopt},
        {"sdk://changeCdnVersion=2%2F0", "2%2F0", "2%2F0", std::nullopt},
        {"sdk://open=https://x.example/?a=1&b=2", "2", "https://x.example/?a=1&b=2", Pairs{{"a", "1"}, {"b", "2"}}},
        // Line breaks are ordinary characters of a value.
        {"sdk://pay?msg=a\nb", "a\nb", "a\nb", Pairs{{"msg", "a\nb"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto command = SdkCommand::parse(c.address);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->value(), c.value);
        EXPECT_EQ(command->restAfterFirstEquals(), c.rest);
        EXPECT_EQ(command->queryPairs(), c.pairs);
    }
}

// A piece that can give no pair, however long, does not cost the pairs after it (a search with
// the pattern gave up at its match limit on such a piece and returned none of them).
TEST(SdkCommand, QueryPairsAfterAHugePieceWithoutAPair) {
    const auto command = SdkCommand::parse("sdk://set?" + std::string(1 << 20, 'a') + "=&k=v");
    ASSERT_TRUE(command);
    EXPECT_EQ(command->queryPairs(), std::vector<SdkCommand::Pair>({{"k", "v"}}));
}

TEST(SdkCommand, LoginValues) {
    struct Case {
        std::string address;
        SdkCommand::LoginValues values;  // open id, token, timestamp, login key
    };
    const std::vector<Case> cases = {
        {"sdk://login?open_id=o1&token=t1&timestamp=1700000000&login_key=k1", {"o1", "t1", "1700000000", "k1"}},
        {"sdk://login", {}},
        // Raw: never percent-decoded.
        {"sdk://login?open_id=a%20b&token=t%2B1", {"a%20b", "t%2B1", "", ""}},
        // A key in another case is matched by the pattern but ignored; it neither sets nor
        // overrides a value.
        {"sdk://login?OPEN_ID=x&open_id=y", {"y", "", "", ""}},
        {"sdk://login?open_id=y&Token=x", {"y", "", "", ""}},
        // The key may end a longer one; a later match overrides an earlier one.
        {"sdk://login?myopen_id=1", {"1", "", "", ""}},
        {"sdk://login?open_id=1&open_id=2", {"2", "", "", ""}},
        // An empty value is no match: the next key is read.
        {"sdk://login?open_id=&token=t", {"", "t", "", ""}},
        // Found anywhere in the address, not only in the query.
        {"sdk://login/open_id=p", {"p", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto command = SdkCommand::parse(c.address);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->loginValues(), c.values);
    }
}

// The order sits between the first and the second "?" and is percent-decoded as UTF-8.
TEST(SdkCommand, ZobrelOrder) {
    struct Case {
        std::string address;
        std::optional<std::string> order;
    };
    const std::vector<Case> cases = {
        {"sdk://zobrel?partner%3D%222088%22%26seller%3D%22a%40b.c%22?", R"(partner="2088"&seller="a@b.c")"},
        // An unescaped "?" inside the order cuts it short.
        {"sdk://zobrel?partner=%222088%22?subject=x?", R"(partner="2088")"},
        {"sdk://zobrel?%E4%B8%AD", "中"},
        {"sdk://zobrel?a+b?", "a+b"},
        {"sdk://zobrel??", ""},
        {"sdk://zobrel", std::nullopt},
        {"sdk://zobrel=x", std::nullopt},
        // Text that does not decode gives no order rather than a damaged one.
        {"sdk://zobrel?%ZZ?", std::nullopt},
        {"sdk://zobrel?%FF?", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto command = SdkCommand::parse(c.address);
        ASSERT_TRUE(command);
        EXPECT_EQ(command->order(), c.order);
    }
}

}  // namespace
