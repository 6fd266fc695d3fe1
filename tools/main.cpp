// tirel-tool: the integrator's console. Runs the SDK's own code on an in-memory platform and
// prints what it did.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <tirel/version.h>

#include "tools/CommandTable.h"

namespace tirel::tool {

// The message goes to standard error, which keeps standard output for results. The status is
// returned and not passed to exit, so a command can end with "return usageError(...)".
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
    // The longest name sets the column width, so the summaries line up. If that is
    // "autologin-reply" with 15 characters, "help" is padded with 11 spaces before the two that
    // separate the columns. The * in the format takes an int, hence the cast.
    size_t width = 0;
    for (const auto& [name, command] : table) width = std::max(width, name.size());
    for (const auto& [name, command] : table)
        std::printf("  %-*s  %s\n", static_cast<int>(width), name.c_str(), command.summary.c_str());
    std::printf(
        "\n"
        "\"tirel-tool help SUBCOMMAND\" or \"tirel-tool SUBCOMMAND --help\" tells more. An argument\n"
        "after \"--\" is text even when it starts with \"-\". JSON output is one compact line.\n"
        "Exit status: 0 success, 1 the operation failed, 2 usage error.\n");
}

void printCommandHelp(const Command& command) {
    std::printf("usage: tirel-tool %s\n\n%s\n", command.usage.c_str(), command.help.c_str());
}

// An unknown name counts as a usage error, so both the help command and run end with status 2 for
// it.
int unknownSubcommand(const std::string& name) {
    return usageError("unknown subcommand " + name + " (tirel-tool --help lists them)");
}

// The options that stand for a subcommand as the first argument, as "git --version" does.
std::string subcommandNamed(const std::string& name) {
    if (name == "--help" || name == "-h") return "help";
    if (name == "--version") return "version";
    return name;
}

// help and version are subcommands of their own, so that "help help", "--version --help" and
// "help --version" answer as the others do.
void addOwnCommands(CommandTable& table) {
    table["help"] = {"help [SUBCOMMAND]", "the list of subcommands, or what one does",
                     "Without SUBCOMMAND, lists the subcommands; with one, prints its usage and what it\n"
                     "reads and prints. \"tirel-tool --help\" and \"-h\" are the same as \"help\";\n"
                     "\"help --version\" describes the version subcommand.",
                     {.valued = {}, .flags = {"--version"}},
                     [&table](const Arguments& args) {
                         std::vector<std::string> topics = args.rest();
                         // The parser takes --version as a flag, so it is missing from rest() and
                         // is put back here as the topic "version". With "help --version
                         // js-command" that makes two topics, which is refused below.
                         if (args.flag("--version")) topics.insert(topics.begin(), "version");
                         if (topics.empty()) {
                             printOverview(table);
                             return 0;
                         }
                         if (topics.size() > 1) return usageError("help takes at most one SUBCOMMAND");
                         const auto found = table.find(topics[0]);
                         if (found == table.end()) return unknownSubcommand(topics[0]);
                         printCommandHelp(found->second);
                         return 0;
                     }};
    table["version"] = {"version", "the version of the SDK this console runs",
                        "Prints \"tirel-tool\" and the version of the SDK library it runs, e.g.\n"
                        "\"tirel-tool 0.1.0\". \"tirel-tool --version\" is the same.",
                        {},
                        [](const Arguments& args) {
                            if (!args.rest().empty()) return usageError("version takes no arguments");
                            std::printf("tirel-tool %s\n", tirel::version());
                            return 0;
                        }};
}

int run(const std::vector<std::string>& argv) {
    // The table lives here until the command has run. The help command refers to this very object,
    // so addOwnCommands is called on it and not inside allCommands.
    CommandTable table = allCommands();
    addOwnCommands(table);
    size_t first = 0;
    if (first < argv.size() && argv[first] == "--") ++first;  // what follows is the subcommand
    if (first >= argv.size()) return usageError("no subcommand given (tirel-tool --help lists them)");
    // Only a first argument without a leading "--" may stand for a subcommand: "--version" becomes
    // "version", but "-- --version" is looked up literally and ends as an unknown subcommand.
    const std::string name = first == 0 ? subcommandNamed(argv[first]) : argv[first];
    // The extra 1 skips the subcommand itself. The check above guarantees that first is a valid
    // index, so the range is at worst empty.
    const std::vector<std::string> args(argv.begin() + static_cast<std::ptrdiff_t>(first) + 1, argv.end());
    // This must follow the renaming, or --help and --version would be refused here. A lone "-"
    // passes and is reported as an unknown subcommand instead.
    if (first == 0 && name.size() > 1 && name[0] == '-') return usageError("unknown option " + name);

    const auto found = table.find(name);
    if (found == table.end()) return unknownSubcommand(name);
    const Command& command = found->second;
    const Arguments parsed = Arguments::parse(args, command.options);
    // Help is answered before parse errors and without calling run, so "js-command --help" works
    // although its TEXT is absent.
    if (parsed.helpAsked()) {
        printCommandHelp(command);
        return 0;
    }
    if (!parsed.error().empty()) return usageError(name + ": " + parsed.error());
    return command.run(parsed);
}

}  // namespace

}  // namespace tirel::tool

// Skips the program name, so index 0 in run is the first real argument; what run returns becomes
// the exit status.
int main(int argc, char** argv) { return tirel::tool::run(std::vector<std::string>(argv + 1, argv + argc)); }
