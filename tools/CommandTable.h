#pragma once

#include <functional>
#include <map>
#include <string>

#include "tools/Arguments.h"

namespace tirel::tool {

// One subcommand of tirel-tool: reads its parsed arguments and returns the exit code: 0 success,
// 1 the operation itself failed, 2 usage error (with a one-line message on standard error,
// written by the command). main() answers "--help" and option errors before run() is called.
struct Command {
    std::string usage;    // the synopsis, after "tirel-tool "
    std::string summary;  // one line for the list of subcommands
    std::string help;     // what it reads and prints, a few lines, for "help SUBCOMMAND"
    OptionSpec options;
    std::function<int(const Arguments& args)> run;
};

using CommandTable = std::map<std::string, Command>;

// Each group of subcommands adds itself here (one function per source file).
void addDigestCommands(CommandTable& table);  // md5, geometry, sign
void addEnvelopeCommands(CommandTable& table);  // seal, open, parse-order, urlencode, user-agent
void addCommandCommands(CommandTable& table);  // command
void addCashierCommands(CommandTable& table);  // cashier-query
void addGatewayCommands(CommandTable& table);  // js-command
void addLoginCommands(CommandTable& table);  // autologin-reply
void addPayCommands(CommandTable& table);  // reply-url

// Writes "tirel-tool: <message>" to standard error and returns 2.
int usageError(const std::string& message);
// Writes "tirel-tool: <message>" to standard error and returns 1.
int failure(const std::string& message);

}  // namespace tirel::tool
