// tirel-tool as a command-line program: help, version, unknown names, "--", and the note when
// bytes that are not UTF-8 were replaced in the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tirel/version.h>

#include "tests/support/CommandRunner.h"
#include "tests/support/ReferenceMd5.h"

namespace {

using tirel::testing::CommandResult;
using tirel::testing::referenceMd5;
using tirel::testing::runTool;

// Counts newline characters, so a last line without its '\n' is not counted: "a\nb" gives 1. A
// message passes as one line only if it ends in a newline and holds no other.
size_t lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Each row is one run of the tool. Exit code 0 means the answer is on standard output and standard
// error is empty; exit code 2 means the reverse, with a single prefixed line on standard error.
TEST(ToolCommands, HelpVersionAndUsageErrors) {
    constexpr const char* kOverview = "usage: tirel-tool SUBCOMMAND";
    constexpr const char* kSealHelp = "usage: tirel-tool seal --public-key KEY";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string found;  // in standard output for exit 0, in the one-line message otherwise
    };
    // The place of "--" matters. After the subcommand it turns "--help" into plain text, so
    // {"md5", "--", "--help"} prints the digest of those six characters. Before the subcommand the
    // next word is still read as its name, so {"--", "md5", "x"} hashes "x". The expected digests
    // come from referenceMd5, so the tool is not checked against its own output.
    const std::vector<Case> cases = {
        {{"--help"}, 0, kOverview},
        {{"-h"}, 0, kOverview},
        {{"help"}, 0, kOverview},
        {{"help", "seal"}, 0, kSealHelp},
        {{"seal", "--help"}, 0, kSealHelp},
        {{"seal", "-h"}, 0, kSealHelp},
        // help and version answer for themselves as every subcommand does.
        {{"help", "help"}, 0, "usage: tirel-tool help [SUBCOMMAND]"},
        {{"help", "--help"}, 0, "usage: tirel-tool help [SUBCOMMAND]"},
        {{"--version", "--help"}, 0, "usage: tirel-tool version"},
        {{"--help", "--version"}, 0, "usage: tirel-tool version"},
        {{"version"}, 0, std::string("tirel-tool ") + tirel::version() + "\n"},
        // Help wins over what else is wrong with the arguments.
        {{"geometry", "--dpi", "2", "--help"}, 0, "usage: tirel-tool geometry"},
        {{"cashier-query", "--help"}, 0, "usage: tirel-tool cashier-query QUERY"},
        {{"md5", "--", "--help"}, 0, referenceMd5("--help") + "\n"},
        {{"--", "md5", "x"}, 0, referenceMd5("x") + "\n"},
        {{"cashier-query", "--", "--help=1"}, 0, R"({"--help":"1"})" "\n"},
        // An option's value is taken whole, even when it reads "--help".
        {{"sign", "--app-id", "--help"}, 2, "sign needs --app-id and --app-key"},
        {{}, 2, "no subcommand given"},
        {{"bogus"}, 2, "unknown subcommand bogus"},
        {{"help", "bogus"}, 2, "unknown subcommand bogus"},
        {{"help", "md5", "seal"}, 2, "help takes at most one SUBCOMMAND"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"--version", "x"}, 2, "version takes no arguments"},
        {{"--version", "--bogus"}, 2, "version: unknown option --bogus"},
        // Unknown options are errors for every subcommand, also those that take only texts.
        {{"md5", "--bogus"}, 2, "md5: unknown option --bogus"},
        {{"js-command", "-x"}, 2, "js-command: unknown option -x"},
        {{"cashier-query", "--x=1"}, 2, "cashier-query: unknown option --x=1"},
        {{"seal", "--public-key", "K", "--bogus"}, 2, "seal: unknown option --bogus"},
        {{"seal", "--public-key"}, 2, "seal: --public-key needs a value"},
        {{"open", "--des-key", "k", "--des-key", "k"}, 2, "open: --des-key given twice"},
        {{"urlencode", "--"}, 2, "urlencode takes exactly one TEXT"},
    };
    for (const auto& c : cases) {
        std::string line;
        // The joined arguments label a failure. The row without arguments leaves the label empty.
        for (const auto& arg : c.args) line += arg + " ";
        SCOPED_TRACE(line);
        const CommandResult run = runTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (c.exitCode == 0) {
            // A substring is enough here, because the help rows give just the start of the usage
            // text.
            EXPECT_NE(run.out.find(c.found), std::string::npos) << run.out;
            EXPECT_TRUE(run.err.empty()) << run.err;
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
            // rfind with position 0 can match only at the very start, so this is a starts-with
            // check and not a search through the whole message.
            EXPECT_EQ(run.err.rfind("tirel-tool: ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find(c.found), std::string::npos) << run.err;
            EXPECT_EQ(lines(run.err), 1u) << run.err;
        }
    }
}

// A new subcommand has to be added to this list by hand: the loop checks that the names here
// appear in the overview, not that the overview has no others.
TEST(ToolCommands, OverviewListsEverySubcommandAndEachHasHelp) {
    const CommandResult overview = runTool({"help"});
    ASSERT_EQ(overview.exitCode, 0);
    for (const char* name : {"autologin-reply", "cashier-query", "command", "geometry", "help", "js-command", "md5",
                             "open", "parse-order", "reply-url", "seal", "sign", "urlencode", "user-agent", "version"}) {
        SCOPED_TRACE(name);
        // The newline and two spaces before the name, and the space after it, tie the match to the
        // start of an entry. Without them "command" would also be found inside "js-command".
        EXPECT_NE(overview.out.find(std::string("\n  ") + name + " "), std::string::npos);
        const CommandResult help = runTool({name, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind(std::string("usage: tirel-tool ") + name, 0), 0u) << help.out;
        // More than two newlines means at least three lines, so a bare usage line does not pass as
        // help.
        EXPECT_GT(lines(help.out), 2u);
    }
}

// Compares the whole output, where the table above accepts the version text anywhere in it.
TEST(ToolCommands, VersionIsTheProjectVersion) {
    const CommandResult run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("tirel-tool ") + tirel::version() + "\n");
    EXPECT_TRUE(run.err.empty());
}

TEST(ToolCommands, NotesBytesThatWereReplaced) {
    // This is the complete expected standard error, final newline included, since it is compared
    // for equality below.
    constexpr const char* kNote = "tirel-tool: note: bytes that are not UTF-8 were printed as U+FFFD\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        bool noted;
    };
    // In "k\xc3=v" the byte C3 opens a two-byte character but '=' follows, so that one byte
    // becomes EF BF BD, which is U+FFFD, and the '=' still splits key from value. C3 A9 is a whole
    // character and passes unchanged, without a note.
    const std::vector<Case> cases = {
        {{"parse-order", "a=\"\xff\"&b=\"2\""}, "{\"a\":\"\xEF\xBF\xBD\",\"b\":\"2\"}\n", true},
        {{"cashier-query", "k\xc3=v"}, "{\"k\xEF\xBF\xBD\":\"v\"}\n", true},
        {{"cashier-query", "k=\xc3\xa9"}, "{\"k\":\"\xc3\xa9\"}\n", false},
        // Percent-escaped bytes stay as they are: nothing is replaced.
        {{"parse-order", "a=\"%FF\""}, "{\"a\":\"%FF\"}\n", false},
    };
    for (const auto& c : cases) {
        // Uses the second argument as the label, so a row needs at least two arguments.
        SCOPED_TRACE(c.args[1]);
        const CommandResult run = runTool(c.args);
        // Replaced bytes are worth a note but are no failure: the exit code stays 0 in the noted
        // rows too.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.noted ? kNote : "");
    }
}

}  // namespace
