#pragma once

#include <string>
#include <vector>

namespace tirel::testing {

// What a finished program left behind.
struct CommandResult {
    int exitCode = -1;  // -1 when it could not be started or did not exit normally
    std::string out;
    std::string err;
};

// Runs a program (found on PATH) with its arguments, without a shell, feeding `input` on
// standard input, and waits for it to end. Standard output and error are captured through
// temporary files, so large outputs cannot block it.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input = {});

// The path of the built tirel-tool.
std::string toolPath();
// Runs the built tirel-tool with `args` (its subcommand first), as runCommand() does.
CommandResult runTool(const std::vector<std::string>& args, const std::string& input = {});

}  // namespace tirel::testing
