// The payment facade's subcommand of tirel-tool: reply-url, what the pending payment's callback
// receives for a reply URL with which the wallet app reopens the game.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/sdk/pay/ZobrelSDK.h>
#include "platform/foundation/Json.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include <tirel/platform/foundation/Value.h>
#include "tools/CommandTable.h"

namespace tirel::tool {

namespace {

// On a fresh in-memory platform, with a payment pending ("zbr_type" "pay"), the reply goes
// through processOrderWithPaymentResult as the game's URL handler would pass it. Exit 1 when
// the facade ignored it (not a reply: its host is not exactly "fendix").
int replyUrlCommand(const std::vector<std::string>& args) {
    // The URL is taken whole, even when it looks like an option.
    if (args.size() != 1) return usageError("reply-url takes exactly one URL");
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
    platform::Platform::current().userDefaults().setObject(ZobrelSDK::kFlowKey, platform::Value(ZobrelSDK::kFlowPay));

    ZobrelSDK facade;
    std::optional<platform::Value> received;
    facade.setCompletionBlock([&received](const platform::Value& result) { received = result; });
    facade.processOrderWithPaymentResult(args[0], nullptr);

    const bool delivered = received.has_value();
    const platform::Value result = delivered && !received->isNothing() ? *received : platform::Value::null();
    const platform::Value output = platform::Value::dict({{"delivered", delivered}, {"result", result}});
    std::printf("%s\n", platform::Json::write(output).c_str());
    return delivered ? 0 : 1;
}

}  // namespace

void addPayCommands(CommandTable& table) { table["reply-url"] = {"reply-url URL", replyUrlCommand}; }

}  // namespace tirel::tool
