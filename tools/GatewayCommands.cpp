// Subcommands for the gateway's command texts: js-command.
#include <memory>
#include <string>
#include <vector>

#include "sdk/gateway/GatewayRoute.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/gateway/ZobProcessor.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include <tirel/platform/foundation/UserDefaults.h>
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"

namespace tirel::tool {

namespace {

// jsCommand reads the client key back under this name, so with a different spelling the key would
// print as null even after it was stored.
constexpr const char* kClientKeyDefaultsKey = "clientKey";

// What analyseJSCommand makes of a command text on a fresh in-memory platform: the routing
// dictionary, and the identity it stored (both null when there is none).
int jsCommand(const Arguments& args) {
    if (args.rest().size() != 1) return usageError("js-command takes exactly one TEXT");
    // A fresh platform has to be current before the text is analysed, so that an identity found
    // afterwards comes from this text and not from an earlier state.
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));

    const ZobProcessor processor;
    const auto route = processor.analyseJSCommand(args.rest()[0]);
    const platform::Value routing = route ? route->toValue() : platform::Value::null();

    platform::Value identity = platform::Value::null();
    // The identity is not part of the returned route. It is read from the platform, so this must
    // come after analyseJSCommand.
    const auto tid = UIDeviceQZEX::tid(*platform::Platform::current());
    const auto clientKey = platform::Platform::current()->userDefaults().stringForKey(kClientKeyDefaultsKey);
    // One of the two is enough: with only a tid of "5" the output has
    // {"tid":"5","clientKey":null}, and with neither the whole identity is null.
    if (tid || clientKey) {
        identity =
            platform::Value::dict({{"tid", tid ? platform::Value(*tid) : platform::Value::null()},
                                   {"clientKey", clientKey ? platform::Value(*clientKey) : platform::Value::null()}});
    }
    const platform::Value output = platform::Value::dict({{"routing", routing}, {"identity", identity}});
    printJson(output);
    // A text that yields neither route nor identity still exits with 0; the two nulls are the
    // answer.
    return 0;
}

}  // namespace

void addGatewayCommands(CommandTable& table) {
    table["js-command"] = {"js-command TEXT", "the routing and identity update of a gateway command text",
                           "Reads a gateway command text (js://...) as the gateway client does and prints\n"
                           "{\"routing\":dictionary-or-null,\"identity\":{\"tid\",\"clientKey\"}-or-null}.",
                           {},
                           jsCommand};
}

}  // namespace tirel::tool
