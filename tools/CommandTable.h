#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tirel::tool {

// One subcommand of tirel-tool: gets its arguments (after the subcommand's name) and returns
// the exit code: 0 success, 1 the operation itself failed, 2 usage error (with a one-line
// message on standard error, written by the command).
struct Command {
    std::string usage;  // one line, for the help text
    std::function<int(const std::vector<std::string>& args)> run;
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

// Reads the value after a "--name" option; returns false when the option is missing.
bool optionValue(const std::vector<std::string>& args, const std::string& name, std::string& value);
bool hasFlag(const std::vector<std::string>& args, const std::string& name);
// Arguments that are neither options nor option values.
std::vector<std::string> positional(const std::vector<std::string>& args, const std::vector<std::string>& valued);
// Writes "tirel-tool: <message>" to standard error and returns 2.
int usageError(const std::string& message);

}  // namespace tirel::tool
