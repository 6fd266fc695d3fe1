/*
 * Turns the current screen into numbered PNG files. A write composes the main screen's windows
 * into one image off screen, lays a showing alert over it with a second renderer, encodes the
 * result, and only then takes the next number and opens the file. The target folder has to exist
 * by that point, so prepare() belongs before the first write.
 */
#include "ScreenshotWriter.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/AlertPresenter.h>
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/Renderer.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::demo {

namespace {

// The main screen's windows, drawn as the screen shows them (each at its centre, with its
// transform about it).
std::optional<platform::Image> screenPicture(platform::Application& application) {
    const auto& mainScreen = application.mainScreenPointer();
    platform::Renderer renderer(mainScreen->bounds().size, mainScreen->scale().value_or(1.0));
    // A copy: drawing runs layout passes, which must not change the list under the loop.
    const auto windows = application.windows();
    for (const auto& window : windows) {
        // A window with no screen set counts as being on the main one; windows on another screen
        // are left out.
        const auto windowScreen = window->screen();
        if (!windowScreen || windowScreen == mainScreen) renderer.draw(*window);
    }
    return renderer.takeImage();
}

}  // namespace

ScreenshotWriter::ScreenshotWriter(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> ScreenshotWriter::prepare() const {
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing, and a folder
    // that already exists is no error, so a repeated call does no harm.
    std::filesystem::create_directories(folder_, error);
    if (error) return "cannot create " + folder_.string() + ": " + error.message();
    if (!std::filesystem::is_directory(folder_, error)) return folder_.string() + " is not a folder";
    return std::nullopt;
}

std::optional<std::filesystem::path> ScreenshotWriter::write(const std::string& label, std::string& problem) {
    platform::Application& application = platform::Platform::current()->application();
    auto image = screenPicture(application);
    // An alert is no window: it goes on top of the windows' picture.
    if (auto alert = platform::AlertPresenter(application).layer(); image && alert) {
        const platform::Size size = image->size();
        auto windows = platform::ImageView::create({0, 0, size.width, size.height});
        windows->setImage(*image);
        // The second renderer takes the first picture's size and scale, so the windows keep their
        // resolution beneath the alert.
        platform::Renderer renderer(size, image->scale());
        renderer.draw(*windows);
        renderer.draw(*alert);
        image = renderer.takeImage();
    }
    const auto png = image ? image->pngData() : std::nullopt;
    if (!png) {
        problem = "no picture of the screen could be made";
        return std::nullopt;
    }
    char number[16];
    // The count goes up only once there is a PNG to store: a failed picture leaves no gap in the
    // numbers, while a failed file write still uses one up. Two digits are a minimum, so 7 gives
    // "07-" and 100 gives "100-".
    std::snprintf(number, sizeof number, "%02d-", ++count_);
    const auto path = folder_ / (number + label + ".png");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Closing flushes the buffered bytes, so a late write error shows in the stream's state before
    // the check below, which also catches a file that never opened.
    file.close();
    if (!file) {
        problem = "cannot write " + path.string();
        return std::nullopt;
    }
    return path;
}

}  // namespace tirel::demo
