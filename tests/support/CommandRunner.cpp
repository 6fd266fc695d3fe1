/*
 * Runs a child program to its end with its three standard streams bound to temporary files, then
 * reads the captured text back. The input file is written before the spawn and the other two are
 * read after waitpid(), so no pipe has to be drained meanwhile. An early return hands back the
 * default result, whose exit code is -1.
 */
#include "tests/support/CommandRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace tirel::testing {

namespace {

// A temporary file that is removed when it goes out of scope.
class TempFile {
public:
    TempFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tirel-command-XXXXXX").string();
        // mkstemp() replaces the X's inside `pattern` itself, so the string holds the real file
        // name afterwards. On failure path_ stays empty, which runCommand() checks and the
        // destructor skips.
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~TempFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    bool write(const std::string& bytes) const {
        std::ofstream file(path_, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(file);
    }
    std::string read() const {
        std::ifstream file(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

// Owns posix_spawn's file actions.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const std::string& input) {
    CommandResult result;
    if (argv.empty()) return result;
    TempFile in, out, err;
    if (in.path().empty() || out.path().empty() || err.path().empty() || !in.write(input)) return result;

    FileActions actions;
    // The files already exist, so there is no O_CREAT and the mode of 0 goes unused.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, in.path().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, out.path().c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> args;
    // The pointers borrow from `argv`, which outlives the spawn; the cast only satisfies the C
    // signature.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0) return result;
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then taken up again;
    // otherwise the files would be read while the child still writes.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 3 gives 3; one ended by a signal gives -1, the same as one that
    // never started.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out.read();
    result.err = err.read();
    return result;
}

std::string toolPath() { return TIREL_BINARY_DIR "/tools/tirel-tool"; }

CommandResult runTool(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv = {toolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, input);
}

}  // namespace tirel::testing
