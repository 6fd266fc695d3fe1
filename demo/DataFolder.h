#pragma once

#include <filesystem>
#include <optional>

namespace tirel::demo {

// Where the demo game keeps its stores unless --data-dir says otherwise: where desktop
// programs keep their data, never beside the program (an installed one cannot write there).
// A class function without state; any thread.
class DataFolder {
public:
    // "tirel-demo" in `xdgDataHome` (the value of XDG_DATA_HOME) when that is an absolute path,
    // else in `home` (HOME) + "/.local/share"; nothing when neither gives a folder.
    static std::optional<std::filesystem::path> standard(const char* xdgDataHome, const char* home);
};

}  // namespace tirel::demo
