/*
 * Finds a bundle folder near the running program, accepting a candidate only when it holds a
 * regular file Info.json.
 */
#include <tirel/platform/linux/BundleLocation.h>

#include <system_error>

namespace tirel::platform {

std::filesystem::path BundleLocation::programFolder() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc the working directory stands in for the program's folder.
    return error ? std::filesystem::current_path(error) : program.parent_path();
}

std::optional<std::filesystem::path> BundleLocation::find(const std::filesystem::path& besideProgram,
                                                          const std::filesystem::path& underPrefix) {
    return findFrom(programFolder(), besideProgram, underPrefix);
}

std::optional<std::filesystem::path> BundleLocation::findFrom(const std::filesystem::path& folder,
                                                              const std::filesystem::path& besideProgram,
                                                              const std::filesystem::path& underPrefix) {
    // From /opt/app/bin with "share/x" as underPrefix, the second candidate is /opt/app/share/x. A
    // candidate that cannot be examined counts as absent.
    for (const auto& candidate : {folder / besideProgram, folder.parent_path() / underPrefix}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / "Info.json", error)) return candidate;
    }
    return std::nullopt;
}

}  // namespace tirel::platform
