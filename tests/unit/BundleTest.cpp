// The bundle: information keys and resources, from memory and from a folder, and where a
// program's bundle folder is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/FileBundle.h"
#include <tirel/platform/foundation/Log.h>
#include "platform/foundation/MemoryBundle.h"
#include <tirel/platform/linux/BundleLocation.h>
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using tirel::platform::BundleLocation;
using tirel::platform::FileBundle;
using tirel::platform::Log;
using tirel::platform::MemoryBundle;
using tirel::testing::TempFolder;

namespace {

using Bytes = std::vector<uint8_t>;

// Makes missing parent folders first, so that tests can name nested paths directly. Binary mode
// writes line ends and null bytes unchanged, and the stream closes on return, before a bundle
// reads the file.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Each char is converted to an unsigned byte, so "\x89" becomes 0x89 also where char is signed.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A temporary folder holding `root/` (the bundle) beside a file `outside.txt` that no resource
// path may reach.
class FileBundleTest : public ::testing::Test {
protected:
    // The assertion comes first because an empty folder path would make root_ the relative path
    // "root", and the files would land in the working directory. A fatal failure here also keeps
    // the test body from running.
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        top_ = folder_.path();
        root_ = top_ / "root";
        fs::create_directories(root_);
        writeFile(top_ / "outside.txt", "outside");
    }
    // Gives a new bundle on each call, all of them writing to the same captured log.
    std::unique_ptr<FileBundle> open() { return std::make_unique<FileBundle>(root_, log_); }
    // Matches any part of a "level: message" line, so a test can ask for a level, a key or a file
    // name.
    bool logged(const std::string& text) const {
        for (const auto& line : *lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    TempFolder folder_{"tirel-bundle"};
    fs::path top_;
    fs::path root_;
    // Declared before log_, whose initializer copies this pointer: members are initialized in
    // declaration order. The log's callback holds its own copy, so the lines live as long as
    // either.
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    // "level: message"
    std::shared_ptr<Log> log_ = std::make_shared<Log>([lines = lines_](const Log::Entry& entry) {
        lines->push_back(std::string(Log::nameOf(entry.level)) + ": " + entry.message);
    });
};

TEST_F(FileBundleTest, ReadsTextInformationKeysAndSkipsOthers) {
    // Holds text values beside the number 12 and a nested object; the last two must read as
    // absent, not as converted text.
    writeFile(root_ / "Info.json",
              R"({"CFBundleIdentifier":"com.example.game","CFBundleShortVersionString":"1.2",)"
              R"("Tirel_SDK_IVC":"","CFBundleDisplayName":"游戏","CFBundleVersion":12,"Nested":{"a":"b"}})");
    auto bundle = open();
    EXPECT_EQ(bundle->infoString("CFBundleIdentifier"), std::optional<std::string>("com.example.game"));
    EXPECT_EQ(bundle->infoString("CFBundleShortVersionString"), std::optional<std::string>("1.2"));
    EXPECT_EQ(bundle->infoString("Tirel_SDK_IVC"), std::optional<std::string>(""));  // present, empty
    EXPECT_EQ(bundle->infoString("CFBundleDisplayName"), std::optional<std::string>("游戏"));
    EXPECT_FALSE(bundle->infoString("CFBundleVersion").has_value());
    EXPECT_FALSE(bundle->infoString("Nested").has_value());
    EXPECT_FALSE(bundle->infoString("Missing").has_value());
    // The skipped number leaves a trace in the log that names its key.
    EXPECT_TRUE(logged("CFBundleVersion"));
}

TEST_F(FileBundleTest, AMissingOrBrokenInfoFileGivesNoKeys) {
    struct Case {
        const char* name;
        std::optional<std::string> info;  // nothing: no Info.json at all
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt},
        {"not JSON", "CFBundleIdentifier = com.example"},
        {"truncated", R"({"CFBundleIdentifier":"com.exa)"},
        {"a list", R"(["CFBundleIdentifier"])"},
        {"a bare text", R"("CFBundleIdentifier")"},
        {"invalid UTF-8", "{\"CFBundleIdentifier\":\"\xff\xfe\"}"},
    };
    for (const auto& [name, info] : cases) {
        SCOPED_TRACE(name);
        // Without this, a warning from an earlier case could satisfy the checks of the present
        // one.
        lines_->clear();
        // Clears away the previous case's file, so that "missing" really has none; remove()
        // returns false, without an error, when there is nothing to delete.
        fs::remove(root_ / "Info.json");
        if (info) writeFile(root_ / "Info.json", *info);
        auto bundle = open();
        EXPECT_FALSE(bundle->infoString("CFBundleIdentifier").has_value());
        EXPECT_TRUE(logged("warning: bundle: ")) << "a warning, not a note";
        EXPECT_TRUE(logged("Info.json"));
    }
}

TEST_F(FileBundleTest, GivesResourcesInsideTheFolderOnly) {
    // The length, 8 + 4 + 4 = 16, is given because the text holds null bytes; without it the
    // string would end after the first 8.
    const std::string picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    writeFile(root_ / "ZobrelSDK.bundle" / "bar@2x.png", picture);
    // A name that merely starts with two dots is an ordinary file; only ".." as a whole path
    // component is refused.
    writeFile(root_ / "ZobrelSDK.bundle" / "..hidden", "dots in a name");
    writeFile(root_ / "empty.txt", "");

    struct Case {
        std::string path;
        // An empty Bytes means a file without content, nullopt that no resource is given;
        // "empty.txt" tells the two apart.
        std::optional<Bytes> expected;
    };
    // "." and doubled slashes are accepted, but ".." is refused even where the path would end
    // inside the bundle again. Absolute paths are refused too, including the one that names
    // root/empty.txt itself. In the last path, sizeof - 1 keeps the characters after the null
    // byte; if the bundle cut the path there, it would find the existing empty.txt and return it.
    const std::vector<Case> cases = {
        {"ZobrelSDK.bundle/bar@2x.png", bytesOf(picture)},
        {"ZobrelSDK.bundle/./bar@2x.png", bytesOf(picture)},
        {"ZobrelSDK.bundle//bar@2x.png", bytesOf(picture)},
        {"ZobrelSDK.bundle/..hidden", bytesOf("dots in a name")},
        {"empty.txt", Bytes{}},
        {"ZobrelSDK.bundle/bar.png", std::nullopt},  // no such file; variants are not guessed here
        {"ZobrelSDK.bundle", std::nullopt},          // a folder
        {"", std::nullopt},
        {"../outside.txt", std::nullopt},
        {"ZobrelSDK.bundle/../../outside.txt", std::nullopt},
        {"ZobrelSDK.bundle/../ZobrelSDK.bundle/bar@2x.png", std::nullopt},
        {"..", std::nullopt},
        {(top_ / "outside.txt").string(), std::nullopt},
        {"/" + (root_ / "empty.txt").relative_path().string(), std::nullopt},
        {std::string("empty.txt\0../../outside.txt", sizeof("empty.txt\0../../outside.txt") - 1), std::nullopt},
    };
    auto bundle = open();
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(bundle->resource(path), expected);
    }
}

// Paths are plain keys here: "./" inside a path is not resolved, whereas the folder bundle accepts
// it.
TEST(MemoryBundle, GivesWhatWasSetUnderTheExactPath) {
    MemoryBundle bundle;
    EXPECT_FALSE(bundle.infoString("CFBundleIdentifier").has_value());
    bundle.setInfoString("CFBundleIdentifier", "com.example.game");
    bundle.setInfoString("Tirel_SDK_IVC", "");
    bundle.setResource("ZobrelSDK.bundle/bar.png", Bytes{1, 0, 2});
    EXPECT_EQ(bundle.infoString("CFBundleIdentifier"), std::optional<std::string>("com.example.game"));
    // A key set to "" is present, unlike one that was never set or has been removed.
    EXPECT_EQ(bundle.infoString("Tirel_SDK_IVC"), std::optional<std::string>(""));
    EXPECT_EQ(bundle.resource("ZobrelSDK.bundle/bar.png"), std::optional<Bytes>(Bytes{1, 0, 2}));
    EXPECT_FALSE(bundle.resource("ZobrelSDK.bundle/./bar.png").has_value());

    // After removal, a key or resource reads as absent, just as before it was set.
    bundle.removeInfoString("CFBundleIdentifier");
    bundle.removeResource("ZobrelSDK.bundle/bar.png");
    EXPECT_FALSE(bundle.infoString("CFBundleIdentifier").has_value());
    EXPECT_FALSE(bundle.resource("ZobrelSDK.bundle/bar.png").has_value());
}

// A program in prefix/bin with its bundle under the prefix, and then one beside it as in a build
// tree; a folder without Info.json is no bundle.
TEST(BundleLocation, FindsTheBundleBesideTheFolderFirstThenUnderItsPrefix) {
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const fs::path bin = folder.path() / "bin";
    const fs::path installed = folder.path() / "share/game/bundle";
    // Makes the folder beside the program but no Info.json in it, so the first search must pass
    // over it; the installed folder does not exist yet.
    fs::create_directories(bin / "bundle");
    EXPECT_EQ(BundleLocation::findFrom(bin, "bundle", "share/game/bundle"), std::nullopt);
    writeFile(installed / "Info.json", "{}");
    // The second relative path is taken from the parent of bin, here the temporary folder itself.
    EXPECT_EQ(BundleLocation::findFrom(bin, "bundle", "share/game/bundle"), installed);
    // Now both places hold an Info.json, and the bundle beside the program wins.
    writeFile(bin / "bundle/Info.json", "{}");
    EXPECT_EQ(BundleLocation::findFrom(bin, "bundle", "share/game/bundle"), bin / "bundle");
}

}  // namespace
