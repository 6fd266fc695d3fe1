// The demo's two programs: tirel-demo, which must load none of the web engine's or the window
// toolkit's libraries, hands the runs that want the engine or the window over to
// tirel-demo-desktop, and without it fails them or runs the default one headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/CommandRunner.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using tirel::testing::runCommand;
using tirel::testing::TempFolder;

const fs::path kDemo = fs::path(TIREL_BINARY_DIR) / "demo" / "tirel-demo";
const fs::path kDesktop = fs::path(TIREL_BINARY_DIR) / "demo" / "tirel-demo-desktop";
constexpr bool kDesktopBuilt = TIREL_DEMO_HAS_DESKTOP;
constexpr const char* kNoDesktop = "this build has no desktop program (the web engine is not built)";

// A display named in the environment that cannot be opened; a sanitizer build's leak checker
// leaves out what the toolkit keeps when it fails to open it.
std::vector<std::string> withUnopenableDisplay(const fs::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {
        "env", "-u", "WAYLAND_DISPLAY", "DISPLAY=:tirel-no-display",
        "LSAN_OPTIONS=suppressions=" TIREL_SOURCE_DIR "/tests/browser/lsan-suppressions.txt", program.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// ldd lists every library the loader maps for a program, those the program's own libraries need
// included: a GUI library pulled in through another library shows as well.
TEST(DemoPrograms, TheHeadlessProgramLoadsNoLibraryOfTheEngineOrTheToolkit) {
    const char* const guiLibraries[] = {"libgtk",  "libgdk",  "libwebkit2gtk", "libjavascriptcoregtk",
                                        "libsoup", "libglib", "libgobject",    "libgio"};
    const auto demo = runCommand({"ldd", kDemo.string()});
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    ASSERT_NE(demo.out.find("libc.so"), std::string::npos) << demo.out;
    for (const char* library : guiLibraries)
        EXPECT_EQ(demo.out.find(library), std::string::npos) << library << " in\n" << demo.out;
    // Where it is built, the engine is the desktop program's: the names are those ldd shows.
    if (kDesktopBuilt) {
        const auto desktop = runCommand({"ldd", kDesktop.string()});
        EXPECT_NE(desktop.out.find("libwebkit2gtk"), std::string::npos) << desktop.out;
    }
}

// Only the desktop program's engine says that the display cannot be opened; then it runs the
// flows with the headless web view, as tirel-demo did with the engine built in.
TEST(DemoPrograms, TheDefaultRunWithADisplayIsHandedToTheDesktopProgram) {
    if (!kDesktopBuilt) GTEST_SKIP() << kNoDesktop;
    TempFolder folder("tirel-demo-hand-over");
    ASSERT_FALSE(folder.path().empty());
    const auto run = runCommand(withUnopenableDisplay(
        kDemo, {"--flow", "event-log", "--json", "--data-dir", (folder.path() / "data").string()}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("tirel-demo: the display :tirel-no-display cannot be opened; using the headless web view\n"),
              std::string::npos)
        << run.err;
    const auto document = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << run.out.substr(0, 2000);
    EXPECT_TRUE(document["passed"].get<bool>());
}

// tirel-demo alone in a folder of its own, with the game's bundle: as an installation that lost
// its desktop program.
TEST(DemoPrograms, WithoutTheDesktopProgramTheEngineAndTheWindowFailAndTheDefaultRunsHeadless) {
    if (!kDesktopBuilt) GTEST_SKIP() << kNoDesktop;
    TempFolder folder("tirel-demo-alone");
    ASSERT_FALSE(folder.path().empty());
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(kDemo, bin / "tirel-demo");
    fs::copy(kDemo.parent_path() / "bundle", bin / "bundle", fs::copy_options::recursive);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error;  // the start of standard error, one line
    };
    const std::string missing = "needs tirel-demo-desktop, which is neither beside this program nor in ";
    const Case cases[] = {
        {{"--web-view", "webkit"}, 1, "tirel-demo: the web engine " + missing},
        {{"--window", "--flow", "login"}, 1, "tirel-demo: the desktop window " + missing},
        {{"--flow", "event-log"}, 0, "tirel-demo: the web engine " + missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--data-dir", (folder.path() / "data").string()});
        const auto run = runCommand(withUnopenableDisplay(bin / "tirel-demo", arguments));
        EXPECT_EQ(run.exitCode, c.status) << run.err << run.out.substr(0, 2000);
        EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        if (c.status != 0) continue;
        EXPECT_TRUE(run.err.ends_with("; using the headless web view\n")) << run.err;
        EXPECT_NE(run.out.find("1 of 1 flows passed"), std::string::npos) << run.out;
    }
}

}  // namespace
