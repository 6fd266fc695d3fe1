#pragma once

#include <filesystem>
#include <optional>

#include <tirel/export.h>

namespace tirel::platform {

// Finds a program's bundle folder (the one with Info.json) without knowing where the program
// was built: beside the executable in a build tree, or under the installation prefix.
class TIREL_EXPORT BundleLocation {
public:
    // The folder of the running executable; the current folder when it cannot be read.
    static std::filesystem::path programFolder();
    // The first of programFolder()/besideProgram and programFolder()/../underPrefix that holds
    // an Info.json file; nothing when neither does.
    static std::optional<std::filesystem::path> find(const std::filesystem::path& besideProgram,
                                                     const std::filesystem::path& underPrefix);
    // The same from `folder` in place of the running executable's: for a program that another
    // one starts on its behalf from a folder of its own (a helper program in libexec/).
    static std::optional<std::filesystem::path> findFrom(const std::filesystem::path& folder,
                                                         const std::filesystem::path& besideProgram,
                                                         const std::filesystem::path& underPrefix);
};

}  // namespace tirel::platform
