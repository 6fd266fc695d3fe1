// A payment result dictionary read into the game's typed result: every form the SDK delivers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Value.h>
#include <tirel/sdk/pay/PayResult.h>
#include <tirel/sdk/pay/PaymentResult.h>

namespace {

using tirel::PayResult;
using tirel::PaymentResult;
using tirel::PayStatus;
using tirel::platform::Value;

// Every row checks the status, the code and both texts, so a value read from the wrong key shows
// up. The dictionaries come partly from PaymentResult itself, which ties this reader to the shapes
// that class really produces.
TEST(PayResult, ReadsEveryFormOfResult) {
    struct Case {
        const char* name;
        Value dictionary;
        PayStatus status;
        std::string code, memo, result;
    };
    // The code comes from resultStatus, where a number is accepted too: 6001 reads as "6001".
    // Without that key, the failures of the route give their code from result, whose text then
    // reads as empty. A list or a boolean counts as missing.
    const std::vector<Case> cases = {
        {"the facade's own refusal", PaymentResult::orderMissing(), PayStatus::Failed, "4000", "订单缺失", ""},
        {"a transport failure of the gateway", PaymentResult::make("6002", "timed out"), PayStatus::NetworkError, "6002",
         "timed out", ""},
        {"the cashier closed", PaymentResult::fromCashierResult(Value()), PayStatus::UserQuit, "6001", "", ""},
        // The route's own failures keep their code under "result", with no "resultStatus".
        {"no wallet app", PaymentResult::appNotInstalled(), PayStatus::Failed, "4000", "未装钱包客户端", ""},
        {"the wallet's reply", Value::dict({{"resultStatus", "9000"}, {"memo", "支付成功"}, {"result", "ok=1"}}),
         PayStatus::Reported, "9000", "支付成功", "ok=1"},
        {"a status as a number", Value::dict({{"resultStatus", 6001}}), PayStatus::UserQuit, "6001", "", ""},
        // A "result" of 4000 is a result text while a status stands beside it.
        {"a result text that reads 4000", Value::dict({{"resultStatus", "9000"}, {"result", "4000"}, {"status", ""}}),
         PayStatus::Reported, "9000", "", "4000"},
        {"a reply without a status", Value::dict({{"memo", "m"}}), PayStatus::Missing, "", "m", ""},
        {"members that are no texts", Value::dict({{"resultStatus", Value::list({})}, {"memo", true}}),
         PayStatus::Missing, "", "", ""},
        {"no dictionary", Value(), PayStatus::Missing, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PayResult read(c.dictionary);
        EXPECT_EQ(read.status(), c.status);
        EXPECT_EQ(read.statusCode(), c.code);
        EXPECT_EQ(read.memo(), c.memo);
        EXPECT_EQ(read.result(), c.result);
        EXPECT_EQ(read.dictionary(), c.dictionary) << "the dictionary stays as delivered";
        // Every status that occurs in the table must have a text to show.
        EXPECT_FALSE(PayResult::meaning(read.status()).empty());
    }
}

TEST(PayResult, DeliverToHandsEachDictionaryOnTyped) {
    std::vector<std::string> codes;
    // deliverTo wraps a typed callback into one that takes the raw dictionary. The list is
    // captured by reference and filled during the calls, so it can be compared right afterwards.
    const auto callback = PayResult::deliverTo([&codes](const PayResult& result) { codes.push_back(result.statusCode()); });
    callback(PaymentResult::orderRepeated());
    callback(Value::dict({{"resultStatus", "9000"}}));
    EXPECT_EQ(codes, (std::vector<std::string>{"4000", "9000"}));
    // A null callback must not be wrapped, or a caller testing for "no callback" would find one.
    EXPECT_FALSE(PayResult::deliverTo(nullptr)) << "no callback stays none";
}

}  // namespace
