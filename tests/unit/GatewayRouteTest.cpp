// The gateway's routing as a typed value: the way a command text amounts to, and what the game
// receives from the payment facade for every gateway answer that names no way the facade can
// follow (unknown or malformed commands, replies without a command text). The replies are
// sealed as the gateway seals them, with the sandbox's own cryptography.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sdk/gateway/CommandText.h"
#include "sdk/gateway/GatewayCommand.h"
#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include <tirel/sdk/pay/PaymentResult.h>
#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/uikit/Application.h>
#include "sandbox/GatewayCrypto.h"
#include "tests/support/GatewayKeys.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::CommandText;
using tirel::GatewayCommand;
using tirel::GatewayRoute;
using tirel::PaymentResult;
using tirel::platform::Json;
using tirel::platform::Value;
using tirel::sandbox::GatewayCrypto;
using tirel::testing::currentPlatform;
using tirel::testing::FakeHttpClient;
using tirel::testing::gatewayKeys;
using tirel::testing::manualLoop;


TEST(GatewayRoute, ACommandTextGivesTheWayOfItsLastRoutingCommand) {
    using Offer = GatewayRoute::DownloadOffer;
    struct Case {
        std::string text;
        std::optional<GatewayRoute> route;
        std::optional<std::string> tid, clientKey;
    };
    const std::vector<Case> cases = {
        {"js://zobrel", GatewayRoute::Wallet{}, std::nullopt, std::nullopt},
        {"js://qel_app", GatewayRoute::Fendix{}, std::nullopt, std::nullopt},
        {"js://wappay('A')", GatewayRoute::WebCashier{"A", std::nullopt}, std::nullopt, std::nullopt},
        {"js://wappay('A','P')", GatewayRoute::WebCashier{"A", "P"}, std::nullopt, std::nullopt},
        {"js://update('terminal','T','K');js://wappay('A');js://zobrel; js://qel_app", GatewayRoute::Wallet{}, "T",
         "K"},
        {"js://confirm('t','m','o','c','js://download(X)','js://exit')",
         Offer{"t", "m", "o", "c", GatewayCommand(GatewayCommand::Download{"X"}), GatewayCommand(GatewayCommand::Exit{})},
         std::nullopt, std::nullopt},
        // Actions that are no commands stay texts, which the facade takes as no action.
        {"js://confirm('t','m','o','c','js://nothing','')",
         Offer{"t", "m", "o", "c", std::string("js://nothing"), std::string("")}, std::nullopt, std::nullopt},
        // No way: only commands that do not route, unknown or misspelt commands, wrong counts of
        // arguments, nothing at all.
        {"js://update('terminal','T','K');js://exit;js://download(X)", std::nullopt, "T", "K"},
        {"js://pay", std::nullopt, std::nullopt, std::nullopt},
        {"JS://zobrel", std::nullopt, std::nullopt, std::nullopt},
        {" js://zobrel", std::nullopt, std::nullopt, std::nullopt},
        {"js://wappay", std::nullopt, std::nullopt, std::nullopt},
        {"js://wappay('A','P','Q')", std::nullopt, std::nullopt, std::nullopt},
        {"js://confirm('t','m','o','c')", std::nullopt, std::nullopt, std::nullopt},
        {"js://update('T','K')", std::nullopt, std::nullopt, std::nullopt},
        {";;;", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CommandText read = CommandText::read(c.text);
        EXPECT_EQ(read.route, c.route) << (read.route ? Json::write(read.route->toValue()) : "no way");
        EXPECT_EQ(read.tid, c.tid);
        EXPECT_EQ(read.clientKey, c.clientKey);
    }
}

// Every answer that names no way ends the payment at once with the busy error's status and
// memo; a download offer whose actions are no commands is offered without actions. Nothing is
// opened and no cashier is shown.
TEST(GatewayRoute, AnswersWithoutAWayEndThePaymentWithTheirDefinedResult) {
    const std::string busy =
        tirel::platform::Error(PaymentResult::kSystemBusyDomain, PaymentResult::kSystemErrorCode).description();
    const Value busyResult = PaymentResult::make(PaymentResult::kStatusFailed, busy);
    const auto form = [](const std::string& command) {
        return Json::write(Value::dict({{"form", Value::dict({{"onload", Value::dict({{"name", command}})}})}}));
    };
    struct Case {
        const char* name;
        std::optional<std::string> opened;  // what the reply's res_data holds, sealed; none: `reply` as it is
        std::string reply;
        Value expected;
    };
    const std::vector<Case> cases = {
        {"an unknown command", form("js://pay"), "", busyResult},
        {"a command in other letter case", form("JS://zobrel"), "", busyResult},
        {"a command after a space", form(" js://zobrel"), "", busyResult},
        {"a web cashier with three arguments", form("js://wappay('A','P','Q')"), "", busyResult},
        {"a web cashier without its address", form("js://wappay"), "", busyResult},
        {"a confirmation short of its texts", form("js://confirm('t','m','o','c')"), "", busyResult},
        {"commands that do not route", form("js://exit;js://download(X)"), "", busyResult},
        {"an empty command text", form(""), "", busyResult},
        {"a command text that is a number", R"({"form":{"onload":{"name":7}}})", "", busyResult},
        {"no form", R"({"other":1})", "", busyResult},
        {"res_data that is not JSON", "js://zobrel", "", busyResult},
        {"a reply without res_data", std::nullopt, R"({"data":{"params":{}}})", busyResult},
        {"a reply that is a list", std::nullopt, "[1]", busyResult},
        {"a download offer whose actions are no commands", form("js://confirm('t','m','o','c','js://x','y')"), "",
         PaymentResult::walletDownloadOffered()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tirel::testing::installFreshPlatform();
        const auto http = FakeHttpClient::install();
        currentPlatform().application().setInstalled("zobrel", false);
        tirel::QZSecurity::sharedSecurity().savePublicKey(gatewayKeys().publicKeyText());
        tirel::ZobrelSDK facade;
        std::vector<Value> results;
        facade.payOrder("partner=\"2088\"", "com.tirel.game", [&results](const Value& r) { results.push_back(r); });
        ASSERT_EQ(http->sent().size(), 1u);

        std::string reply = c.reply;
        if (c.opened) {
            const std::string sealed = GatewayCrypto::sealReply(std::string(gTripleDESKey, 24), *c.opened);
            reply = Json::write(Value::dict({{"data", Value::dict({{"params", Value::dict({{"res_data", sealed}})}})}}));
        }
        http->respondJson(0, reply);
        manualLoop().runUntilIdle();

        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0], c.expected);
        EXPECT_TRUE(facade.alertOkAction().isNothing());
        EXPECT_TRUE(facade.alertCancelAction().isNothing());
        EXPECT_FALSE(facade.completionBlock()) << "the payment has ended";
        EXPECT_TRUE(currentPlatform().application().openedURLs().empty());
        EXPECT_FALSE(facade.cashierController());
        EXPECT_EQ(http->sent().size(), 1u) << "asked once";
    }
}

}  // namespace
