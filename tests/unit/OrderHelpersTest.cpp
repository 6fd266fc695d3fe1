// The payment SDK's order-string helpers, business context, authorisation record and payment
// result dictionaries.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/gateway/QZSecu.h"
#include <tirel/sdk/pay/BizContext.h>
#include "sdk/pay/NSStringQZEX.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobAuthInfo.h>
#include <tirel/platform/foundation/Json.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/sdk/settings.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::NSStringQZEX;
using tirel::PaymentResult;
using tirel::platform::Error;
using tirel::platform::Json;
using tirel::platform::Value;

// Each row fixes one property of the parser, including results that look odd, such as a signature
// losing its trailing equals signs. Callers see exactly these values, so a stricter parser would
// change what they receive.
TEST(NSStringQZEX, ParseOrderSplitsPairsAsTheOrderStringIsWritten) {
    struct Case {
        const char* name;
        std::string order;
        Value expected;
    };
    // The text is cut at every ampersand first, without regard to quotes, and then at equals
    // signs. Thus k="a&b" becomes the pieces k="a and b": the first loses its quote and yields a,
    // the second has no equals sign and is dropped.
    const std::vector<Case> cases = {
        {"quoted values lose their quotes", "a=\"1\"&b=\"2\"", Value::dict({{"a", "1"}, {"b", "2"}})},
        {"a value ends at its first equals sign", "sign=\"ab==\"", Value::dict({{"sign", "ab"}})},
        {"empty values, lone keys and missing keys are left out", "a=\"\"&b&=3&c=\"x\"", Value::dict({{"c", "x"}})},
        {"an ampersand inside quotes splits the pair", "k=\"a&b\"", Value::dict({{"k", "a"}})},
        {"a later key replaces an earlier one", "k=\"1\"&k=\"2\"", Value::dict({{"k", "2"}})},
        {"keys keep spaces and quotes", " \"k\"=v", Value::dict({{" \"k\"", "v"}})},
        {"quotes anywhere in a value go", "k=a\"b\"c", Value::dict({{"k", "abc"}})},
        {"the business context loses all its quotes", "bizcontext=\"{\"appkey\":\"5\"}\"",
         Value::dict({{"bizcontext", "{appkey:5}"}})},
        {"empty pieces", "&&a=\"1\"&", Value::dict({{"a", "1"}})},
        {"the empty order", "", Value(Value::Dict{})},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the streamed name
    // tells which row it was.
    for (const auto& c : cases) EXPECT_EQ(NSStringQZEX::parseOrder(c.order), c.expected) << c.name;
    // An absent order and an empty one differ: absent gives a Value that is nothing, while the
    // empty text gives an empty dictionary, as in the last row.
    EXPECT_TRUE(NSStringQZEX::parseOrder(std::nullopt).isNothing());
}

// Escaping works on UTF-8 bytes, not on characters, so é becomes the two escapes %C3%A9. A space
// becomes %20 and never a plus, and the hex digits are upper case.
TEST(NSStringQZEX, UrlStrWithUnencodeKeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Letters, digits and the four marks - _ . ~ pass unchanged. The rows with punctuation,
    // control characters and quotes cover what must be escaped, the percent sign itself included,
    // so that decoding gives back the same text.
    const std::vector<Case> cases = {
        {"a b&c=d/é", "a%20b%26c%3Dd%2F%C3%A9"},
        {"A-Z_.~09az", "A-Z_.~09az"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\"<>{}\\|^`", "%22%3C%3E%7B%7D%5C%7C%5E%60"},
        {"line\nbreak\t", "line%0Abreak%09"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringQZEX::urlStrWithUnencode(c.text), c.expected) << c.text;
}

// The output is random, so the test checks length, alphabet and spread instead of fixed texts. A
// count of zero is allowed and gives the empty text.
TEST(NSStringQZEX, RandomTextsDrawEveryCharacterOfTheAlphabet) {
    EXPECT_EQ(NSStringQZEX::randomNumWithCount(0), "");
    const std::string ten = NSStringQZEX::randomNumWithCount(10);
    EXPECT_EQ(ten.size(), 10u);
    // npos means that no character was found outside kSourceString.
    EXPECT_EQ(ten.find_first_not_of(kSourceString), std::string::npos);

    // Calls in quick succession must not repeat (a generator reseeded from the clock would).
    std::set<std::string> seen;
    // The set drops duplicates, so a size of 50 proves 50 different texts. With 36 characters and
    // 15 places there are about 2e23 possible texts, so a chance repeat can be ruled out in
    // practice.
    for (int i = 0; i < 50; ++i) seen.insert(NSStringQZEX::randomNumWithCount(15));
    EXPECT_EQ(seen.size(), 50u);

    // 3,600 uniform draws miss one of the 36 characters with a chance of about 1e-42.
    const std::string many = NSStringQZEX::randomNumWithCount(3600);
    ASSERT_EQ(many.size(), 3600u);
    // A set of the characters counts the distinct ones. Together with the next check it shows that
    // the whole alphabet is in use and nothing beyond it.
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 36u);
    EXPECT_EQ(many.find_first_not_of(kSourceString), std::string::npos);
}

// Only an object or an array at the top level is accepted. Inside a container other types are
// fine, as the number, the text and the boolean here show.
TEST(NSStringQZEX, ObjectWithStringReadsJsonContainersOnly) {
    EXPECT_EQ(NSStringQZEX::objectWithString("{\"a\":[1,\"x\"]}"),
              Value::dict({{"a", Value::list({1, "x"})}}));
    EXPECT_EQ(NSStringQZEX::objectWithString("[true]"), Value::list({true}));
    // The number and the quoted text are valid JSON and are refused because they are not
    // containers; the others are cut off, empty or absent. All five give the same nothing, so a
    // caller cannot tell these reasons apart.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>("42"), std::optional<std::string>("{\"a\":"),
          std::optional<std::string>("\"text\""), std::optional<std::string>(""), std::optional<std::string>()}) {
        EXPECT_TRUE(NSStringQZEX::objectWithString(text).isNothing()) << text.value_or("(absent)");
    }
}

// The bundle of the test platform is swapped for an empty one in memory, so each test decides
// which entries the app appears to have. The context is compared as parsed JSON, which leaves the
// order of its keys open.
class BizContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = std::make_shared<tirel::platform::MemoryBundle>();
        // The bundle has to exist before this call hands it over. The fixture keeps its own
        // pointer to the same object, so later edits reach the platform without another
        // replacement.
        tirel::testing::replaceServices([this](auto& services) { services.bundle = bundle_; });
    }
    // The business-context text, read back as JSON.
    Value context() const { return Json::parse(tirel::BizContext().description()).value_or(Value()); }
    std::shared_ptr<tirel::platform::MemoryBundle> bundle_;
};

TEST_F(BizContextTest, DescribesTheAppWithWhatItsBundleHas) {
    const std::string appKey = tirel::Settings::shared().paymentAppKey;
    // The key is pinned once against its literal value; the dictionaries below reuse the variable,
    // so a changed setting fails here with a clear message.
    EXPECT_EQ(appKey, "5738291946317350");
    // With an empty bundle the keys an and av are absent altogether, not present with an empty
    // text.
    EXPECT_EQ(context(), Value::dict({{"appkey", appKey}, {"ty", "ios_lite"}, {"sv", "2.2.3"}}));
    const std::string text = tirel::BizContext().description();
    // This must come before the display name is set: that name contains a space of its own, which
    // the search would find even in compact JSON.
    EXPECT_EQ(text.find_first_of(" \n\t"), std::string::npos) << "compact JSON: " << text;

    // The quotes in the name test the escaping. Unescaped they would break the JSON, context()
    // would fall back to an empty Value and the comparison would fail.
    bundle_->setInfoString("CFBundleDisplayName", "游戏 \"Quest\"");
    bundle_->setInfoString("CFBundleVersion", "42");
    EXPECT_EQ(context(), Value::dict({{"appkey", appKey},
                                      {"ty", "ios_lite"},
                                      {"sv", "2.2.3"},
                                      {"an", "游戏 \"Quest\""},
                                      {"av", "42"}}));

    bundle_->removeInfoString("CFBundleDisplayName");
    EXPECT_FALSE(context().has("an")) << "computed afresh, nothing cached";
    // Removing the name leaves the version entry alone.
    EXPECT_EQ(context()["av"], Value("42"));
}

// Both texts list the same three fields in the same order, application, redirect and partner, and
// differ only in the key names. Each row checks both, so the two stay in step.
TEST(ZobAuthInfo, QueryTextsHoldThePresentFieldsInOrder) {
    struct Case {
        std::optional<std::string> appID, pid, redirectUri;
        std::string description, wapDescription;
    };
    // The ampersand belongs to the redirect and pid parts, not to a joining step, so without an
    // appID the text begins with "&". An empty pid is still present and gives "&pid=", while an
    // absent one gives nothing. Values go in unescaped, as a&b shows.
    const std::vector<Case> cases = {
        {"A", "P", "R", "thirdpartyId=A&redirectUri=R&pid=P", "app_id=A&redirect_url=R&partner=P"},
        {std::nullopt, "P", "R", "&redirectUri=R&pid=P", "&redirect_url=R&partner=P"},
        {"A", std::nullopt, std::nullopt, "thirdpartyId=A", "app_id=A"},
        {"A", "P", std::nullopt, "thirdpartyId=A&pid=P", "app_id=A&partner=P"},
        {std::nullopt, std::nullopt, std::nullopt, "", ""},
        {"a&b", "", "http://x/?y=1", "thirdpartyId=a&b&redirectUri=http://x/?y=1&pid=",
         "app_id=a&b&redirect_url=http://x/?y=1&partner="},
    };
    for (const auto& c : cases) {
        const tirel::ZobAuthInfo info(c.appID, c.pid, c.redirectUri);
        EXPECT_EQ(info.description(), c.description);
        EXPECT_EQ(info.wapDescription(), c.wapDescription);
    }
    // An object made without arguments has all fields absent, and a field set later appears in the
    // text just as one given to the constructor does.
    tirel::ZobAuthInfo info;
    info.setRedirectUri("R");
    EXPECT_EQ(info.description(), "&redirectUri=R");
}

TEST(PaymentResult, TheSdksOwnResults) {
    struct Case {
        const char* name;
        Value actual;
        Value expected;
    };
    // Two shapes are in use and readers must handle both. This one carries its code under
    // resultStatus and leaves result empty.
    const auto full = [](const char* status, const std::string& memo) {
        return Value::dict({{"resultStatus", status}, {"memo", memo}, {"result", ""}});
    };
    // In this shape the code 4000 sits under result, status is an empty text and there is no
    // resultStatus at all.
    const auto route = [](const char* memo) { return Value::dict({{"memo", memo}, {"result", "4000"}, {"status", ""}}); };
    const Error busy = PaymentResult::systemBusyError();
    // The two errors take different ways through gatewayError: the busy error with code 1000 is
    // reported as 4000, an error of the URL loading domain as 6002. Both pass the error's
    // description on as the memo.
    const Error timedOut("NSURLErrorDomain", -1001, "timed out");
    const std::vector<Case> cases = {
        {"order missing", PaymentResult::orderMissing(), full("4000", "订单缺失")},
        {"order repeated", PaymentResult::orderRepeated(), full("4000", "订单重复")},
        {"download offered", PaymentResult::walletDownloadOffered(), full("4000", "需要下载钱包")},
        {"gateway error 1000", PaymentResult::gatewayError(busy), full("4000", busy.description())},
        {"transport error", PaymentResult::gatewayError(timedOut), full("6002", timedOut.description())},
        {"unknown route", PaymentResult::unknownRoute(), route("未知支付错误")},
        {"app not installed", PaymentResult::appNotInstalled(), route("未装钱包客户端")},
        {"service quit", PaymentResult::serviceQuitCashierResult(),
         Value::dict({{"end_code", "6001"}, {"memo", "session超时或者界面加载异常，用户点击退出"}, {"result", ""}})},
        {"cashier closed", PaymentResult::closedCashierResult(),
         Value::dict({{"end_code", "6001"}, {"memo", "Wap收银台加载失败"}, {"result", ""}})},
        {"authorisation failure", PaymentResult::authorisationFailure(PaymentResult::webAuthorisationError()),
         Value::dict({{"error", Error("H5授权失败", 1000)}})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
    // The table takes its expected memo from busy itself, so it could not notice a wrong error.
    // Text and code are therefore fixed here.
    EXPECT_EQ(busy, Error("系统繁忙，请稍后再试", 1000));
    // The code is part of the description and so reaches the memo that the game receives.
    EXPECT_NE(busy.description().find("1000"), std::string::npos);
}

// The raw keys are end_code, memo and result; the first is renamed to resultStatus. Only result is
// percent-decoded, so a memo of a%20b stays as it is while x%3Dy becomes x=y.
TEST(PaymentResult, CashierResultsPassTheirStatusOnAndDecodeOnlyTheResult) {
    struct Case {
        const char* name;
        Value raw;
        Value expected;
    };
    // A missing result and an undecodable one end differently: missing gives an empty text,
    // undecodable leaves the key out. A missing end_code becomes 6001, and so does the number
    // 9000, since only texts count. Decoding is not form decoding: a+b%2B gives a+b+, with no plus
    // turned into a space.
    const std::vector<Case> cases = {
        {"a status of the service, unchanged", Value::dict({{"end_code", "9000"}, {"memo", "a%20b"}, {"result", "x%3Dy"}}),
         Value::dict({{"resultStatus", "9000"}, {"memo", "a%20b"}, {"result", "x=y"}})},
        {"no end_code", Value::dict({{"memo", "m"}}), Value::dict({{"resultStatus", "6001"}, {"memo", "m"}, {"result", ""}})},
        {"no result at all", Value(), Value::dict({{"resultStatus", "6001"}, {"memo", ""}, {"result", ""}})},
        {"an undecodable result is left out", Value::dict({{"end_code", "E"}, {"result", "%zz"}}),
         Value::dict({{"resultStatus", "E"}, {"memo", ""}})},
        {"a result that decodes to bad UTF-8 is left out", Value::dict({{"end_code", "E"}, {"result", "%FF"}}),
         Value::dict({{"resultStatus", "E"}, {"memo", ""}})},
        {"members that are not texts count as missing", Value::dict({{"end_code", 9000}, {"memo", Value::null()}}),
         Value::dict({{"resultStatus", "6001"}, {"memo", ""}, {"result", ""}})},
        {"a plus stays a plus", Value::dict({{"end_code", "1"}, {"result", "a+b%2B"}}),
         Value::dict({{"resultStatus", "1"}, {"memo", ""}, {"result", "a+b+"}})},
    };
    for (const auto& c : cases) EXPECT_EQ(PaymentResult::fromCashierResult(c.raw), c.expected) << c.name;
}

TEST(OrderHelperCommands, ParseOrderAndUrlencode) {
    using tirel::testing::runTool;
    // One argument covers three parser rules: a keeps its value, sign ends at the second equals
    // sign, and the lone b disappears.
    auto run = runTool({"parse-order", "a=\"1\"&sign=\"ab==\"&b"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The output is compared as parsed JSON, so spacing and key order are free. The encoded text
    // below is compared exactly, with its one newline.
    EXPECT_EQ(Json::parse(run.out), Value::dict({{"a", "1"}, {"sign", "ab"}}));

    run = runTool({"urlencode", "a b&c=d/é"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "a%20b%26c%3Dd%2F%C3%A9\n");

    // One command gets too few arguments and the other too many. Both must end with exit code 2
    // and say something on the error stream, so that scripts can tell wrong usage from success.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"parse-order"}, std::vector<std::string>{"urlencode", "a", "b"}}) {
        run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_FALSE(run.err.empty());
    }
}

}  // namespace
