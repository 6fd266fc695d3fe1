// The payment facade's subcommand of tirel-tool: reply-url, what the pending payment's callback
// receives for a reply URL with which the wallet app reopens the game.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/pay/ZobrelSDK.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"

namespace tirel::tool {

namespace {

// On a fresh in-memory platform, with a payment pending ("zbr_type" "pay"), the reply goes
// through processOrderWithPaymentResult as the game's URL handler would pass it. Exit 1 when
// the facade ignored it (not a reply: its host is not exactly "fendix").
int replyUrlCommand(const Arguments& args) {
    // The URL is taken whole, even when it looks like an option.
    if (args.rest().size() != 1) return usageError("reply-url takes exactly one URL");
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
    platform::Platform::current()->userDefaults().setObject(ZobrelSDK::kFlowKey, platform::Value(ZobrelSDK::kFlowPay));

    ZobrelSDK facade;
    std::optional<platform::Value> received;
    facade.setCompletionBlock([&received](const platform::Value& result) { received = result; });
    facade.processOrderWithPaymentResult(args.rest()[0], nullptr);

    const bool delivered = received.has_value();
    const platform::Value result = delivered && !received->isNothing() ? *received : platform::Value::null();
    const platform::Value output = platform::Value::dict({{"delivered", delivered}, {"result", result}});
    printJson(output);
    if (!delivered) return failure("reply-url: the URL is not a payment reply (its host is not \"fendix\")");
    return 0;
}

}  // namespace

void addPayCommands(CommandTable& table) {
    table["reply-url"] = {"reply-url URL", "what a pending payment receives from a reply URL",
                          "Hands URL, as the game's URL handler would, to the payment facade with a payment\n"
                          "pending and prints {\"delivered\":bool,\"result\":dictionary-or-null}; exit 1 when\n"
                          "the facade ignored it.",
                          {},
                          replyUrlCommand};
}

}  // namespace tirel::tool
