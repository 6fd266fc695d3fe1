// The web cashier's subcommand of tirel-tool: cashier-query, the dictionary the cashier hands
// over for the query of an address that closes it.
#include <string>
#include <vector>

#include "sdk/cashier_ui/ZobWapPayViewController.h"
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"

namespace tirel::tool {

namespace {

int cashierQueryCommand(const Arguments& args) {
    // The query is taken whole, even when it looks like an option: "--x=1" is a valid query.
    if (args.rest().size() != 1) return usageError("cashier-query takes exactly one QUERY");
    printJson(ZobWapPayViewController::resultDicWithQuery(args.rest()[0]));
    return 0;
}

}  // namespace

void addCashierCommands(CommandTable& table) {
    table["cashier-query"] = {"cashier-query QUERY", "the dictionary the web cashier hands over for a query",
                              "Prints, as JSON, the dictionary the web cashier hands to the game for the query of\n"
                              "an address that closes it.",
                              {},
                              cashierQueryCommand};
}

}  // namespace tirel::tool
