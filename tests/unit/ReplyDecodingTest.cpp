// Decoding the reply URL with which the wallet app reopens the game: the pair form and the
// JSON form, the status key, replies that cannot be decoded, which callback receives the
// result, and the console's reply-url.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sdk/pay/ReplyDecoder.h"
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/foundation/Percent.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include "tests/support/CommandRunner.h"

namespace {

using tirel::ReplyDecoder;
using tirel::ZobrelSDK;
using tirel::platform::Json;
using tirel::platform::Percent;
using tirel::platform::Platform;
using tirel::platform::Value;

// A reply whose query is `text`, escaped as the wallet app escapes it.
std::string reply(const std::string& text) { return "com.tirel.game://fendix/?" + Percent::escapeComponent(text); }

// Builds the expected dictionaries. They are compared as a whole, so an extra key in a decoded
// reply fails a row just as a missing one does.
Value dict(std::initializer_list<Value::Dict::value_type> items) { return Value::dict(items); }

// A reply that cannot be decoded still reaches the callback, as this dictionary with status 4000
// and an empty result text.
Value undecodable() { return dict({{"resultStatus", "4000"}, {"memo", "结果返回错误"}, {"result", ""}}); }

// The flow is kept in the platform's user defaults and not in the facade, so a facade created
// later sees it. It also outlives the test row that set it.
void setFlow(const char* flow) { Platform::current()->userDefaults().setObject(ZobrelSDK::kFlowKey, Value(flow)); }

// What the pending callback of a fresh facade receives for the URL; nothing when it is not called.
std::optional<Value> deliveredFor(const std::string& url) {
    ZobrelSDK facade;
    // The optional tells two outcomes apart: it stays empty when the callback is not called, and
    // holds an empty Value when the callback is called with nothing to report.
    std::optional<Value> received;
    facade.setCompletionBlock([&received](const Value& result) { received = result; });
    // No standby callback is given, so only the pending one can fill `received`. It has to be
    // called before this returns, because the result is read straight afterwards.
    facade.processResultUrl(url, nullptr);
    return received;
}

TEST(ReplyDecoding, EveryFormOfReplyAsTheCallbackReceivesIt) {
    struct Case {
        const char* name;
        std::string url;
        Value expected;  // nothing: the callback receives nothing
    };
    // A value needs at least one character and ends at a brace followed by a semicolon or the end
    // of the text. In "memo={};result={x}" the first closing brace therefore becomes the value's
    // first character, and the value runs on to "};result={x". In "result={}" no character is left
    // to take, so there is no pair. Inner braces, as in "x}y}", do not end a value.
    const std::vector<Case> cases = {
        {"pair form", reply("resultStatus={6001};memo={abc};result={x}"),
         dict({{"resultStatus", "6001"}, {"memo", "abc"}, {"result", "x"}})},
        {"a value holding pairs, braces and semicolons",
         reply("resultStatus={9000};result={partner=\"2088\"&bizcontext=\"{\"a\":1}\";x}y}"),
         dict({{"resultStatus", "9000"}, {"result", "partner=\"2088\"&bizcontext=\"{\"a\":1}\";x}y"}})},
        {"an empty value is not read as empty", reply("memo={};result={x}"), dict({{"memo", "};result={x"}})},
        {"an empty last value gives no pair", reply("result={}"), dict({})},
        {"text between pairs is skipped", reply("junk;memo={a};x=y;result={b}"), dict({{"memo", "a"}, {"result", "b"}})},
        {"a later key wins", reply("memo={a};memo={b}"), dict({{"memo", "b"}})},
        {"keys keep their letter case", reply("Memo={a}"), dict({{"Memo", "a"}})},
        {"ResultStatus becomes resultStatus", reply("ResultStatus={6001}"), dict({{"resultStatus", "6001"}})},
        {"and replaces a resultStatus", reply("resultStatus={1};ResultStatus={2}"), dict({{"resultStatus", "2"}})},
        {"other letter case matches but is not renamed", reply("RESULTSTATUS={6001}"), dict({{"RESULTSTATUS", "6001"}})},
        {"no pair at all", reply("hello"), dict({})},
        {"an empty query", "com.tirel.game://fendix/?", dict({})},
        {"a plus stays a plus, %2B becomes one", "g://fendix?memo%3D%7Ba+b%2Bc%7D", dict({{"memo", "a+b+c"}})},
        {"the fragment is not part of the query", "g://fendix?memo%3D%7Ba%7D#memo%3D%7Bb%7D", dict({{"memo", "a"}})},
        {"Chinese text", reply("memo={用户取消}"), dict({{"memo", "用户取消"}})},
        {"JSON form: members beside memo are dropped",
         reply(R"({"memo":{"ResultStatus":"6001"},"result":"r"})"), dict({{"resultStatus", "6001"}})},
        {"JSON form with the three keys", reply(R"({"memo":{"ResultStatus":"9000","memo":"ok","result":"x=1"}})"),
         dict({{"resultStatus", "9000"}, {"memo", "ok"}, {"result", "x=1"}})},
        {"JSON values are passed on as they are", reply(R"({"memo":{"resultStatus":9000,"extra":[1]}})"),
         dict({{"resultStatus", 9000}, {"extra", Value::list({1})}})},
        {"JSON without memo delivers nothing", reply(R"({"result":"x"})"), Value()},
        {"no query", "com.tirel.game://fendix/", undecodable()},
        {"an escape that is not UTF-8", "g://fendix?memo%3D%7B%FF%7D", undecodable()},
        {"JSON whose top level is a list", reply(R"([{"memo":{"ResultStatus":"9000"}}])"), undecodable()},
        {"a memo that is a text", reply(R"({"memo":"paid"})"), undecodable()},
        {"a memo that is null", reply(R"({"memo":null})"), undecodable()},
        {"a ResultStatus that is a number", reply(R"({"memo":{"ResultStatus":9000}})"), undecodable()},
    };
    // A missing memo and a null one are treated differently: the first delivers an empty Value,
    // the second the 4000 dictionary. Likewise a numeric resultStatus is passed on as 9000, but
    // under the key ResultStatus, which has to be renamed, a number makes the reply undecodable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto received = deliveredFor(c.url);
        // Stops the row before `received` is dereferenced. Even an undecodable reply has to call
        // the callback, or the payment would stay pending.
        ASSERT_TRUE(received) << "every reply ends the pending payment";
        EXPECT_EQ(*received, c.expected) << Json::write(*received);
    }
}

// The host must match exactly, letter case included: "Fendix" and "fendix.example" are refused,
// and "fendix" as the scheme does not count. The scheme itself is free, since both "g" and
// "com.tirel.game" are accepted elsewhere.
TEST(ReplyDecoding, OnlyTheHostFendixMakesAReply) {
    // Text that is not a URL (raw braces, a broken escape) names no host: no reply either.
    for (const std::string url : {"g://Fendix/?memo%3D%7Ba%7D", "g://platformapi/?memo%3D%7Ba%7D",
                                  "fendix://zobrelclient/?memo%3D%7Ba%7D", "g://fendix.example/?memo%3D%7Ba%7D",
                                  "not a url", "g://fendix/?memo={a}", "g://fendix/?memo%ZZ", ""}) {
        SCOPED_TRACE(url);
        ZobrelSDK facade;
        // Both callbacks set the same flag, so a call to either the pending or the standby one
        // fails the row.
        bool called = false;
        facade.setCompletionBlock([&called](const Value&) { called = true; });
        facade.setExecutingOrderStr("pending");
        facade.processResultUrl(url, [&called](const Value&) { called = true; });
        EXPECT_FALSE(called);
        // An unrelated URL must leave the callback and the order text in place, since the real
        // reply may still arrive.
        EXPECT_TRUE(facade.completionBlock()) << "the pending payment stays pending";
        EXPECT_EQ(facade.executingOrderStr(), std::optional<std::string>("pending"));
    }
}

TEST(ReplyDecoding, APendingCallbackTakesPrecedenceOverTheStandbyOne) {
    const std::string url = reply("resultStatus={9000};memo={paid}");
    ZobrelSDK facade;
    std::vector<std::string> calls;
    // Each callback writes its own label, so the list shows which one ran, how often and in what
    // order. The memo can be dereferenced because the URL above supplies it as text.
    facade.setCompletionBlock([&calls](const Value& r) { calls.push_back("pending:" + *r["memo"].text()); });
    facade.setSchemeStr("com.tirel.game");
    facade.processResultUrl(url, [&calls](const Value& r) { calls.push_back("standby:" + *r["memo"].text()); });
    EXPECT_EQ(calls, std::vector<std::string>{"pending:paid"});
    // The callback is used up by its delivery, and that is why the second call with the same URL
    // and the same facade goes to the standby one.
    EXPECT_FALSE(facade.completionBlock());
    EXPECT_FALSE(facade.schemeStr()) << "the delivery clears the pending state";

    // As after a restart: nothing is pending, so the reply reaches the standby callback.
    facade.processResultUrl(url, [&calls](const Value& r) { calls.push_back("standby:" + *r["memo"].text()); });
    EXPECT_EQ(calls, (std::vector<std::string>{"pending:paid", "standby:paid"}));
    EXPECT_FALSE(facade.completionBlock()) << "the standby callback is not kept";
}

TEST(ReplyDecoding, TheRecordedFlowDecidesWhichReaderTakesTheReply) {
    struct Case {
        // An empty optional stands for no recorded flow at all, which is a different case from a
        // recorded text that matches neither reader, such as "PAY".
        std::optional<const char*> flow;
        bool paymentReaderDelivers;
        bool authReaderDelivers;
    };
    const std::vector<Case> cases = {
        {"pay", true, false},
        {"auth", false, true},
        {std::nullopt, false, false},
        {"PAY", false, false},
    };
    const std::string url = reply("resultStatus={9000}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flow.value_or("(none)"));
        if (c.flow) {
            setFlow(*c.flow);
        } else {
            // The row before left "auth" in the shared defaults, so the key has to be removed for
            // this row to run without a flow.
            Platform::current()->userDefaults().removeObject(ZobrelSDK::kFlowKey);
        }
        ZobrelSDK facade;
        int delivered = 0;
        // The facade has no pending callback here, so a delivery can only go through this counter.
        const auto count = [&delivered](const Value&) { ++delivered; };
        facade.processOrderWithPaymentResult(url, count);
        EXPECT_EQ(delivered, c.paymentReaderDelivers ? 1 : 0);
        // Resetting the count lets each reader be judged separately. In the "auth" row the payment
        // reader runs first and must leave the recorded flow alone, or the auth reader would find
        // nothing.
        delivered = 0;
        facade.processAuth_V2Result(url, count);
        EXPECT_EQ(delivered, c.authReaderDelivers ? 1 : 0);
    }
}

TEST(ReplyDecoding, PatternDecoding) {
    struct Case {
        const char* name;
        std::string text;
        std::string pattern;
        Value expected;
    };
    // The first group gives the key and the second the value. Letter case is ignored when matching
    // but kept in the result, so "(k\\d)" also finds "K2" and stores it under that name. For "a="
    // the pattern matches while its optional second group does not, so no pair is made. A pattern
    // that does not compile gives an empty dictionary instead of an error.
    const std::vector<Case> cases = {
        {"the reply pattern is case-insensitive in its letters", "A={1};b={2}", ReplyDecoder::kPairPattern,
         dict({{"A", "1"}, {"b", "2"}})},
        {"\\w covers letters beyond ASCII", "状态={成功}", ReplyDecoder::kPairPattern, dict({{"状态", "成功"}})},
        {"the dot does not cross a line break", "memo={a\nb}", ReplyDecoder::kPairPattern, dict({})},
        {"any pattern with two groups", "k1:v1,K2:v2", "(k\\d):(\\w+)", dict({{"k1", "v1"}, {"K2", "v2"}})},
        {"a group that takes no part skips the match", "a=", "(a)=(b)?", dict({})},
        {"a pattern that does not compile", "a={b}", "(\\w+", dict({})},
    };
    // Decoding by pattern works on a const facade, so one object can serve every row without
    // carrying anything over.
    const ZobrelSDK facade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(facade.dictionaryFromRegular(c.text, c.pattern), c.expected);
    }
}

TEST(ReplyDecoding, ConsoleReplyUrl) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string out;
    };
    // The exit code is 0 when a result was delivered, even a null one, 1 when the host makes the
    // URL no reply, and 2 when the number of arguments is wrong. In the first row "result={}"
    // gives no pair, so the printed object has no result member. The expected texts list their
    // keys in alphabetical order.
    const std::vector<Case> cases = {
        {{"reply-url", reply("resultStatus={6001};memo={取消};result={}")}, 0,
         R"({"delivered":true,"result":{"memo":"取消","resultStatus":"6001"}})"},
        {{"reply-url", reply(R"({"memo":{"ResultStatus":"9000","memo":"ok","result":"x"}})")}, 0,
         R"({"delivered":true,"result":{"memo":"ok","result":"x","resultStatus":"9000"}})"},
        {{"reply-url", reply(R"({"result":"x"})")}, 0, R"({"delivered":true,"result":null})"},
        {{"reply-url", "g://fendix/"}, 0,
         R"({"delivered":true,"result":{"memo":"结果返回错误","result":"","resultStatus":"4000"}})"},
        {{"reply-url", "g://platformapi/?a=1"}, 1, R"({"delivered":false,"result":null})"},
        {{"reply-url"}, 2, ""},
        {{"reply-url", "g://fendix/", "extra"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {tirel::testing::toolPath()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = tirel::testing::runCommand(argv);
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(no URL)");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // Wrong usage prints nothing on standard output, so a program reading the JSON from there
        // never receives a message in its place.
        if (c.exitCode == 2) {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line on standard error";
        } else {
            // The whole output is compared, so the JSON has to be the only line and end in one
            // newline.
            EXPECT_EQ(run.out, c.out + "\n");
        }
    }
}

}  // namespace
