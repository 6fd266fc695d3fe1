#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tirel::demo {

// The demo's second program, tirel-demo-desktop: the same game with the real web engine and the
// desktop window, which tirel-demo (linking no GUI library) hands a run over to. It lies beside
// tirel-demo in the build tree and in libexec/tirel/ under the installation prefix (not on
// PATH: it is tirel-demo's part). Started by tirel-demo, it is told tirel-demo's folder, from
// which it finds the game's bundle and data folder, as tirel-demo itself would.
// Static functions; the process-wide environment and exec make it main-thread only.
class DesktopProgram {
public:
    // The program's file name.
    static std::string name();
    // Where it is installed, from the prefix ("libexec/tirel").
    static std::filesystem::path underPrefix();
    // The first of programFolder/name() and programFolder/../underPrefix()/name() that is an
    // executable file; nothing when neither is.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& programFolder);
    // Replaces this process by `program` with the same arguments (`argv` as main() had it,
    // argv[0] included), telling it `demoFolder`. Returns only when that fails: the reason.
    static std::string replaceProcess(const std::filesystem::path& program, char* const argv[],
                                      const std::filesystem::path& demoFolder);
    // In the desktop program: the folder of the tirel-demo that started it; its own folder
    // when it was started by hand.
    static std::filesystem::path demoFolder();
};

}  // namespace tirel::demo
