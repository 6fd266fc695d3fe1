#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tirel::demo {

// Writes pictures of the screen (every window of the application, drawn by the platform's
// renderer through the SDK's own screenshot helper, with the alert on top as the desktop
// window shows it) as numbered PNG files into one folder: "01-login-page.png",
// "02-login-done.png", ... Run-loop thread only.
class ScreenshotWriter {
public:
    explicit ScreenshotWriter(std::filesystem::path folder);

    // Creates the folder when it is missing. Nothing on success, else the reason.
    std::optional<std::string> prepare() const;
    // Writes the screen as the next numbered file named after `label`; the file's path, or
    // nothing (with the reason in `problem`) when no picture could be made or written.
    std::optional<std::filesystem::path> write(const std::string& label, std::string& problem);

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    int count_ = 0;
};

}  // namespace tirel::demo
