/*
 * Finds the desktop program and turns this process into it. The demo's folder travels in an
 * environment variable, which replaceProcess() sets before the exec and demoFolder() reads in the
 * program that follows.
 */
#include "DesktopProgram.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <tirel/platform/linux/BundleLocation.h>

namespace tirel::demo {

namespace {

// How tirel-demo tells the desktop program its folder: an argument would change the command
// line the desktop program reads as its own.
constexpr const char* kFolderVariable = "TIREL_DEMO_FOLDER";

bool isExecutableFile(const std::filesystem::path& path) {
    // The error_code overload reports a missing path as false instead of throwing. The file type
    // is tested too because directories can also pass X_OK.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string DesktopProgram::name() { return TIREL_DEMO_DESKTOP_NAME; }

std::filesystem::path DesktopProgram::underPrefix() { return TIREL_DEMO_DESKTOP_UNDER_PREFIX; }

std::optional<std::filesystem::path> DesktopProgram::find(const std::filesystem::path& programFolder) {
    // The neighbour wins over the installed copy; for /opt/bin the second candidate lies below
    // /opt.
    for (const auto& candidate : {programFolder / name(), programFolder.parent_path() / underPrefix() / name()})
        if (isExecutableFile(candidate)) return candidate;
    return std::nullopt;
}

std::string DesktopProgram::replaceProcess(const std::filesystem::path& program, char* const argv[],
                                           const std::filesystem::path& demoFolder) {
    if (::setenv(kFolderVariable, demoFolder.c_str(), 1) != 0) return std::strerror(errno);
    ::execv(program.c_str(), argv);
    // Reached only when execv fails, since on success it does not return.
    return std::strerror(errno);
}

std::filesystem::path DesktopProgram::demoFolder() {
    const char* folder = std::getenv(kFolderVariable);
    return folder && *folder ? std::filesystem::path(folder) : platform::BundleLocation::programFolder();
}

}  // namespace tirel::demo
