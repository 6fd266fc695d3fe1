#pragma once

#include <filesystem>
#include <string>

namespace tirel::testing {

// A fresh folder "<prefix>-XXXXXX" under the system's temporary folder (mode 0700), removed
// with everything in it when the object goes (unless TIREL_TEST_KEEP_TEMP is set). path() is empty when it could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "tirel");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tirel::testing
