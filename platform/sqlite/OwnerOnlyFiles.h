#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tirel::platform {

// Makes folders and files that only their owner may read or write (0700 and 0600), for stores
// that keep secrets. Stateless; any thread.
class OwnerOnlyFiles {
public:
    // Creates `folder` and its missing parents, each with mode 0700 whatever the umask.
    // Folders that exist already keep their mode. Nothing on success, else the reason.
    static std::optional<std::string> ensureFolder(const std::filesystem::path& folder);
    // Creates `file` with mode 0600 when it is missing and takes every group and other bit off
    // an existing one. Refuses a symbolic link. Nothing on success, else the reason.
    static std::optional<std::string> ensureFile(const std::filesystem::path& file);
};

}  // namespace tirel::platform
