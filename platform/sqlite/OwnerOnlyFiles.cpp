/*
 * Creates private folders and files through POSIX calls and sets their modes explicitly rather
 * than leaving them to the umask. Both entry points stop at the first failure and return its
 * reason as text.
 */
#include "platform/sqlite/OwnerOnlyFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tirel::platform {

namespace {
std::string reason(const char* what, const std::filesystem::path& path, int error) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}
}  // namespace

std::optional<std::string> OwnerOnlyFiles::ensureFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    std::filesystem::path partial;
    // Goes down one part at a time so that a parent exists before its child: /a/b is tried as /,
    // /a and /a/b.
    for (const auto& part : folder) {
        partial /= part;
        if (mkdir(partial.c_str(), 0700) == 0) {
            // mkdir applies the umask; a restrictive one could leave the owner without access.
            if (chmod(partial.c_str(), 0700) != 0) return reason("cannot set the mode of", partial, errno);
            continue;
        }
        // EEXIST covers a plain file of that name too, hence the check below. stat() follows
        // links, so a link to a folder is accepted.
        if (errno != EEXIST) return reason("cannot create", partial, errno);
        struct stat info {};
        if (stat(partial.c_str(), &info) != 0) return reason("cannot read", partial, errno);
        if (!S_ISDIR(info.st_mode)) return partial.string() + " is not a folder";
    }
    return std::nullopt;
}

std::optional<std::string> OwnerOnlyFiles::ensureFile(const std::filesystem::path& file) {
    // O_NOFOLLOW: a link planted in place of the file must not redirect the secrets elsewhere.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return reason("cannot open", file, errno);
    std::optional<std::string> failure;
    struct stat info {};
    // Asks the descriptor, not the path, so the checks and the mode change concern the very file
    // that was opened.
    if (fstat(fd, &info) != 0)
        failure = reason("cannot read", file, errno);
    else if (!S_ISREG(info.st_mode))
        failure = file.string() + " is not a regular file";
    else if ((info.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0)
        failure = reason("cannot set the mode of", file, errno);
    close(fd);
    return failure;
}

}  // namespace tirel::platform
