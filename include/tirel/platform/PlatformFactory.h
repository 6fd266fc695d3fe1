#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <tirel/export.h>
#include <tirel/platform/Platform.h>

namespace tirel::platform {

class ManualRunLoop;

// Ready-made sets of platform services.
class TIREL_EXPORT PlatformFactory {
public:
    // Everything in memory on a ManualRunLoop (given, or a new one), with real HTTP (libcurl,
    // its requests written to the log at debug level) and the headless web view; work meant for
    // the background is done at once (InlineWorkQueue).
    static Platform::Services inMemory(std::shared_ptr<ManualRunLoop> runLoop = nullptr);
    // This Linux machine: SQLite stores in `dataDir` (created owner-only), a JSON information
    // file and resource folder for the bundle, the given run loop (a ThreadRunLoop in a host),
    // and a worker thread for work kept off it (ThreadWorkQueue), which starts by loading the
    // interface font. Requests and their outcomes are written to the log at debug level.
    //
    // Stores that cannot be kept on disk (the data folder cannot be made, a store file cannot be
    // opened) keep their values in memory only, so that the game still runs; each such failure
    // is a log line, and `storeProblem`, when given, receives them (empty when both stores are
    // on disk), so that the host can tell its player that nothing will be remembered.
    static Platform::Services hostDefaults(const std::filesystem::path& dataDir,
                                           const std::filesystem::path& bundleDir,
                                           std::shared_ptr<RunLoop> runLoop,
                                           std::string* storeProblem = nullptr);
};

}  // namespace tirel::platform
