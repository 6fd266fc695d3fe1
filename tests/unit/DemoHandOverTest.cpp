// When tirel-demo hands a run over to its desktop program, and where it finds that program: beside
// itself in a build tree, under its prefix once installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "demo/DemoOptions.h"
#include "demo/DesktopHandOver.h"
#include "demo/DesktopProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using tirel::demo::DemoOptions;
using tirel::demo::DesktopHandOver;
using tirel::demo::DesktopProgram;
using Action = DesktopHandOver::Action;

// The window always needs the desktop program and fails without it, display or not. Without the
// window, headless runs here. An engine named outright is handed over or fails, but is not swapped
// for headless, while the default falls back to headless with a note if the display or the program
// is lacking.
TEST(DemoHandOver, DecidesFromTheWebViewTheWindowTheDisplayAndTheDesktopProgram) {
    struct Case {
        const char* name;
        std::optional<std::string> webView;
        bool window;
        bool display;
        bool desktopThere;
        Action action;
        // A part of the message; "" for none at all.
        std::string message;
    };
    const std::string headless = "; using the headless web view";
    const Case cases[] = {
        {"headless named", "headless", false, true, true, Action::runHere, ""},
        {"headless named, nothing else there", "headless", false, false, false, Action::runHere, ""},
        {"the default with a display", std::nullopt, false, true, true, Action::handOver, ""},
        {"the default without a display: the engine's own note",
         std::nullopt, false, false, true, Action::runHere, "no display (DISPLAY is not set)" + headless},
        {"the default with a display but no desktop program", std::nullopt, false, true, false, Action::runHere,
         DesktopProgram::name() + ", which is neither beside this program nor in"},
        // The desktop program's engine says what is wrong with the display.
        {"the engine named without a display", "webkit", false, false, true, Action::handOver, ""},
        {"the engine named, no desktop program", "webkit", false, true, false, Action::fail, "(use --web-view headless)"},
        {"the window", std::nullopt, true, false, true, Action::handOver, ""},
        {"the window with the headless web view", "headless", true, true, true, Action::handOver, ""},
        {"the window, no desktop program", "headless", true, true, false, Action::fail, "the desktop window needs "},
    };
    // Nothing is created at this path: decide takes it as given and passes it on, and looking for
    // the file is the job of find.
    const fs::path desktop = "/opt/game/libexec/tirel/" + DesktopProgram::name();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoOptions options;
        options.webView = c.webView;
        options.window = c.window;
        options.flows = {"login"};
        // An absent path stands for a desktop program that was not found, the same answer that
        // find gives.
        const auto decision =
            DesktopHandOver::decide(options, c.display, c.desktopThere ? std::optional(desktop) : std::nullopt);
        EXPECT_EQ(decision.action, c.action);
        // The path is filled in for a hand-over alone; for the other actions it must be empty.
        EXPECT_EQ(decision.program, c.action == Action::handOver ? desktop : fs::path());
        if (c.message.empty()) {
            EXPECT_EQ(decision.message, "");
        } else {
            EXPECT_NE(decision.message.find(c.message), std::string::npos) << decision.message;
            // A note says how the run goes on.
            EXPECT_EQ(decision.message.ends_with(headless), c.action == Action::runHere) << decision.message;
        }
    }
}

// A layout with the program folder "bin" under a prefix; files are made executable or not.
class DesktopProgramLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty path bin_ would become the relative folder "bin", and the files would land
        // in the current folder. A failed assertion here also keeps the test body from running.
        ASSERT_FALSE(folder_.path().empty());
        bin_ = folder_.path() / "bin";
        fs::create_directories(bin_);
    }
    // The prefix is the parent of the program folder. As find is given just bin_, it has to go up
    // one level to reach this path.
    fs::path installed() const { return folder_.path() / DesktopProgram::underPrefix() / DesktopProgram::name(); }
    fs::path beside() const { return bin_ / DesktopProgram::name(); }
    // The mode is set outright because a newly written file is not executable. The stream is a
    // temporary, so the file is closed before its mode changes.
    static void make(const fs::path& path, bool executable) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }

    tirel::testing::TempFolder folder_{"tirel-desktop-program"};
    fs::path bin_;
};

// The files are added one at a time, so the installed program is first found alone and then has to
// give way, although it is still there.
TEST_F(DesktopProgramLayout, IsFoundUnderThePrefixOnceInstalledAndBesideTheProgramFirst) {
    EXPECT_EQ(DesktopProgram::find(bin_), std::nullopt) << "neither there";
    make(installed(), true);
    EXPECT_EQ(DesktopProgram::find(bin_), installed());
    make(beside(), true);
    EXPECT_EQ(DesktopProgram::find(bin_), beside()) << "a build tree's program comes first";
}

// Each place fails for its own reason. The file beside the program has mode 0644, and the
// installed path is a folder of the right name. Folders usually carry execute permission, so
// checking permission alone would accept it; find must also check that it is a file.
TEST_F(DesktopProgramLayout, AFileThatCannotBeRunOrAFolderIsNoProgram) {
    make(beside(), false);
    fs::create_directories(installed());
    EXPECT_EQ(DesktopProgram::find(bin_), std::nullopt);
}

}  // namespace
