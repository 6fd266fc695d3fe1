// tirel-tool: the integrator's console. Runs the SDK's own code on an in-memory platform and
// prints what it did.
#include <cstdio>
#include <iostream>

#include "tools/CommandTable.h"

namespace tirel::tool {

bool optionValue(const std::vector<std::string>& args, const std::string& name, std::string& value) {
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            value = args[i + 1];
            return true;
        }
    }
    return false;
}

bool hasFlag(const std::vector<std::string>& args, const std::string& name) {
    for (const auto& a : args)
        if (a == name) return true;
    return false;
}

std::vector<std::string> positional(const std::vector<std::string>& args, const std::vector<std::string>& valued) {
    std::vector<std::string> out;
    for (size_t i = 0; i < args.size(); ++i) {
        bool takesValue = false;
        for (const auto& v : valued) takesValue = takesValue || args[i] == v;
        if (takesValue) {
            ++i;
            continue;
        }
        if (args[i].rfind("--", 0) == 0) continue;
        out.push_back(args[i]);
    }
    return out;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "tirel-tool: %s\n", message.c_str());
    return 2;
}

}  // namespace tirel::tool

int main(int argc, char** argv) {
    using namespace tirel::tool;
    CommandTable table;
    addDigestCommands(table);
    addEnvelopeCommands(table);
    addCommandCommands(table);
    addCashierCommands(table);
    addGatewayCommands(table);
    addLoginCommands(table);
    addPayCommands(table);

    if (argc < 2 || table.find(argv[1]) == table.end()) {
        std::string list;
        for (const auto& [name, command] : table) list += "\n  " + command.usage;
        std::fprintf(stderr, "usage: tirel-tool SUBCOMMAND ...%s\n", list.c_str());
        return 2;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    return table.at(argv[1]).run(args);
}
