// Where the demo keeps the game's stores when no --data-dir is given.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "demo/DataFolder.h"

namespace {

using tirel::demo::DataFolder;

TEST(DemoDataFolder, FollowsTheDesktopsRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {"/x/data", "/home/p", "/x/data/tirel-demo"},
        {nullptr, "/home/p", "/home/p/.local/share/tirel-demo"},
        // A relative XDG_DATA_HOME is ignored; so is an empty one.
        {"data", "/home/p", "/home/p/.local/share/tirel-demo"},
        {"", "/home/p", "/home/p/.local/share/tirel-demo"},
        {nullptr, "", std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdgDataHome ? c.xdgDataHome : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        const auto folder = DataFolder::standard(c.xdgDataHome, c.home);
        EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.folder);
    }
}

}  // namespace
