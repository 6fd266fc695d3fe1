// No secret leaves the SDK except towards the peer it belongs to: the demo game (human and
// JSON output, its data folder and screenshots) and the end-to-end suite (its output with every
// log line written out, and every file its tests leave in the temporary folder) are searched
// for the secret values they run with, as they stand, percent-escaped and JSON-escaped. The
// keychain is the one store made to hold them and is not searched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "demo/DemoGame.h"
#include <tirel/platform/foundation/Percent.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using tirel::testing::CommandResult;
using tirel::testing::runCommand;
using tirel::testing::TempFolder;

const fs::path kDemo = fs::path(TIREL_BINARY_DIR) / "demo" / "tirel-demo";
constexpr int kShards = 3;

// Every form in which a secret could be written out.
std::vector<std::string> formsOf(const std::vector<std::string>& secrets) {
    std::set<std::string> forms;
    for (const auto& secret : secrets) {
        forms.insert(secret);
        forms.insert(tirel::platform::Percent::escapeComponent(secret));
        forms.insert(tirel::platform::Percent::escapeSignedList(secret));
    }
    return {forms.begin(), forms.end()};
}

// "where: form" for every form found in the text.
void search(const std::string& where, const std::string& text, const std::vector<std::string>& forms,
            std::vector<std::string>& hits) {
    for (const auto& form : forms)
        if (text.find(form) != std::string::npos) hits.push_back(where + ": " + form);
}

bool isKeychainFile(const fs::path& file) { return file.filename().string().find("keychain") != std::string::npos; }

void searchFiles(const fs::path& folder, const std::vector<std::string>& forms, std::vector<std::string>& hits,
                 size_t& searched) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file() || isKeychainFile(it->path())) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        search(it->path().string(), content, forms, hits);
        ++searched;
    }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

TEST(Secrets, TheDemoWritesNoneOutOrToItsFiles) {
    using tirel::demo::DemoGame;
    const auto forms = formsOf({DemoGame::kAppKey, DemoGame::kPassword, DemoGame::kLoginKey, DemoGame::kToken});
    std::vector<std::string> hits;
    size_t searched = 0;
    for (const bool json : {false, true}) {
        TempFolder folder("tirel-secrets-demo");
        ASSERT_FALSE(folder.path().empty());
        std::vector<std::string> argv = {kDemo.string(), "--data-dir", (folder.path() / "data").string(),
                                         "--screenshot", (folder.path() / "shots").string()};
        if (json) argv.push_back("--json");
        const CommandResult run = runCommand(argv);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.out.empty());
        search(json ? "--json output" : "output", run.out, forms, hits);
        search(json ? "--json errors" : "errors", run.err, forms, hits);
        searchFiles(folder.path(), forms, hits, searched);
    }
    EXPECT_GT(searched, 0u) << "the demo wrote no files to search";
    EXPECT_TRUE(hits.empty()) << joined(hits);
}

TEST(Secrets, TheEndToEndSuiteWritesNoneOutOrToItsFiles) {
    // The secrets the suite's sandbox accounts and games use.
    const auto forms = formsOf({"app-key-1001", "app-key-0123456789", "LK1_secret", "tok1_secret",
                                "LK2_secret", "tok2_secret", "s3cret_pw"});
    TempFolder temp("tirel-secrets-e2e");
    ASSERT_FALSE(temp.path().empty());

    // This program holds the whole suite: it runs again, without these tests, in a few shards
    // at once, each in a temporary folder of its own (few, so that the suite's real time-outs
    // keep their margins); their log lines are written out and their temporary files kept.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<CommandResult> runs(kShards);
    std::vector<std::thread> threads;
    for (int shard = 0; shard < kShards; ++shard) {
        const fs::path folder = temp.path() / ("shard-" + std::to_string(shard));
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        threads.emplace_back([&runs, self, folder, shard] {
            runs[shard] = runCommand({"env", "TMPDIR=" + folder.string(), "TIREL_TEST_KEEP_TEMP=1",
                                      "TIREL_TEST_LOG_TO_STDERR=1", "GTEST_TOTAL_SHARDS=" + std::to_string(kShards),
                                      "GTEST_SHARD_INDEX=" + std::to_string(shard), self, "--gtest_filter=-Secrets.*"});
        });
    }
    for (auto& thread : threads) thread.join();

    std::vector<std::string> hits;
    size_t searched = 0;
    size_t logLines = 0;
    for (int shard = 0; shard < kShards; ++shard) {
        const std::string name = "shard " + std::to_string(shard);
        const CommandResult& run = runs[shard];
        // A failing test may print what it compared; the search counts for passing runs.
        EXPECT_EQ(run.exitCode, 0) << name << " failed:\n" << run.out.substr(0, 4000);
        search(name + " output", run.out, forms, hits);
        search(name + " errors", run.err, forms, hits);
        for (size_t at = run.err.find("[log] "); at != std::string::npos; at = run.err.find("[log] ", at + 1))
            ++logLines;
    }
    searchFiles(temp.path(), forms, hits, searched);
    EXPECT_GT(logLines, 0u) << "no log line was written out to search";
    EXPECT_GT(searched, 0u) << "the suite left no files to search";
    EXPECT_TRUE(hits.empty()) << joined(hits);
}

}  // namespace
