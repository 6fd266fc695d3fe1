#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Bundle.h>

namespace tirel::platform {

class Log;

// A bundle in a folder: "Info.json" holds the information keys as one JSON object of texts,
// and resources are the files below the folder. The information keys are read once, at
// construction; resources are read from disk on each call. A resource path is relative
// ("ZobrelSDK.bundle/bar@2x.png"): an absolute path, a ".." segment or a NUL byte gives
// nothing, so that no caller reaches a file outside the folder. Run-loop thread only.
class FileBundle : public Bundle {
public:
    // `log` gets the diagnostics about a missing or unreadable Info.json (shared; nullptr:
    // standard error).
    FileBundle(std::filesystem::path folder, std::shared_ptr<Log> log);

    std::optional<std::string> infoString(const std::string& key) const override;
    std::optional<std::vector<uint8_t>> resource(const std::string& relativePath) const override;

    const std::filesystem::path& folder() const { return folder_; }

private:
    void loadInfo(Log& log);

    std::filesystem::path folder_;
    std::map<std::string, std::string> info_;
};

}  // namespace tirel::platform
