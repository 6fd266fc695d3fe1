// The web cashier's subcommand of tirel-tool: cashier-query, the dictionary the cashier hands
// over for the query of an address that closes it.
#include <cstdio>
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "platform/foundation/Json.h"
#include "tools/CommandTable.h"

namespace tirel::tool {

namespace {

int cashierQueryCommand(const std::vector<std::string>& args) {
    // The query is taken whole, even when it looks like an option: "--x=1" is a valid query.
    if (args.size() != 1) return usageError("cashier-query takes exactly one QUERY");
    const platform::Value pairs = ZobWapPayViewController::resultDicWithQuery(args[0]);
    std::printf("%s\n", platform::Json::write(pairs).c_str());
    return 0;
}

}  // namespace

void addCashierCommands(CommandTable& table) {
    table["cashier-query"] = {"cashier-query QUERY", cashierQueryCommand};
}

}  // namespace tirel::tool
