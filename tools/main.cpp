// tirel-tool: the integrator's console. Runs the SDK's own code on an in-memory platform and
// prints what it did.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <tirel/version.h>

#include "tools/CommandTable.h"

namespace tirel::tool {

int usageError(const std::string& message) {
    std::fprintf(stderr, "tirel-tool: %s\n", message.c_str());
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "tirel-tool: %s\n", message.c_str());
    return 1;
}

namespace {

CommandTable allCommands() {
    CommandTable table;
    addDigestCommands(table);
    addEnvelopeCommands(table);
    addCommandCommands(table);
    addCashierCommands(table);
    addGatewayCommands(table);
    addLoginCommands(table);
    addPayCommands(table);
    return table;
}

void printOverview(const CommandTable& table) {
    std::printf(
        "usage: tirel-tool SUBCOMMAND [ARGUMENT...]\n"
        "       tirel-tool help [SUBCOMMAND]\n"
        "       tirel-tool --version\n"
        "\n"
        "Runs the SDK's own code on an in-memory platform and prints what it did.\n"
        "\n"
        "Subcommands:\n");
    size_t width = 0;
    for (const auto& [name, command] : table) width = std::max(width, name.size());
    for (const auto& [name, command] : table)
        std::printf("  %-*s  %s\n", static_cast<int>(width), name.c_str(), command.summary.c_str());
    std::printf(
        "\n"
        "\"tirel-tool help SUBCOMMAND\" or \"tirel-tool SUBCOMMAND --help\" tells more. An argument\n"
        "after \"--\" is text even when it starts with \"--\". JSON output is one compact line.\n"
        "Exit status: 0 success, 1 the operation failed, 2 usage error.\n");
}

void printCommandHelp(const Command& command) {
    std::printf("usage: tirel-tool %s\n\n%s\n", command.usage.c_str(), command.help.c_str());
}

int unknownSubcommand(const std::string& name) {
    return usageError("unknown subcommand " + name + " (tirel-tool --help lists them)");
}

int helpCommand(const CommandTable& table, const std::vector<std::string>& args) {
    if (args.empty()) {
        printOverview(table);
        return 0;
    }
    if (args.size() > 1) return usageError("help takes at most one SUBCOMMAND");
    const auto found = table.find(args[0]);
    if (found == table.end()) return unknownSubcommand(args[0]);
    printCommandHelp(found->second);
    return 0;
}

int run(const std::vector<std::string>& argv) {
    const CommandTable table = allCommands();
    size_t first = 0;
    if (first < argv.size() && argv[first] == "--") ++first;  // what follows is the subcommand
    if (first >= argv.size()) return usageError("no subcommand given (tirel-tool --help lists them)");
    const std::string& name = argv[first];
    const std::vector<std::string> args(argv.begin() + static_cast<std::ptrdiff_t>(first) + 1, argv.end());

    if (first == 0 && (name == "--help" || name == "-h")) return helpCommand(table, args);
    if (first == 0 && name == "--version") {
        if (!args.empty()) return usageError("--version takes no arguments");
        std::printf("tirel-tool %s\n", tirel::version());
        return 0;
    }
    if (name == "help") return helpCommand(table, args);
    if (first == 0 && name.size() > 1 && name[0] == '-') return usageError("unknown option " + name);

    const auto found = table.find(name);
    if (found == table.end()) return unknownSubcommand(name);
    const Command& command = found->second;
    const Arguments parsed = Arguments::parse(args, command.options);
    if (parsed.helpAsked()) {
        printCommandHelp(command);
        return 0;
    }
    if (!parsed.error().empty()) return usageError(name + ": " + parsed.error());
    return command.run(parsed);
}

}  // namespace

}  // namespace tirel::tool

int main(int argc, char** argv) { return tirel::tool::run(std::vector<std::string>(argv + 1, argv + argc)); }
