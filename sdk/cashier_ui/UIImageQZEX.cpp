#include "sdk/cashier_ui/UIImageQZEX.h"

#include "sdk/cashier_ui/SdkResources.h"

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Renderer.h>
#include <tirel/platform/uikit/Screen.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel {

namespace {

platform::Renderer drawScreen(platform::Platform& platform, platform::Renderer::Output output) {
    platform::Application& application = platform.application();
    const auto& mainScreen = application.mainScreenPointer();
    const platform::Screen& screen = *mainScreen;
    platform::Renderer renderer(screen.bounds().size, screen.scale().value_or(1.0), output);
    // A copy: drawing runs layout passes, which must not change the list under the loop.
    const auto windows = application.windows();
    for (const auto& window : windows) {
        const auto windowScreen = window->screen();
        // The renderer places each window at its centre with its transform about it, and
        // its bounds' top left back from there, as the window's layer is drawn on screen.
        if (!windowScreen || windowScreen == mainScreen) renderer.draw(*window);
    }
    return renderer;
}

}  // namespace

std::optional<platform::Image> UIImageQZEX::screenshot(platform::Platform& platform) {
    return drawScreen(platform, platform::Renderer::Output::pixels).takeImage();
}

std::optional<platform::Picture> UIImageQZEX::recordScreenshot(platform::Platform& platform) {
    return drawScreen(platform, platform::Renderer::Output::picture).takePicture();
}

std::optional<platform::Image> UIImageQZEX::imageFromBundleWithName(platform::Platform& platform, const std::string& name) {
    const std::string path = std::string(kBundleName) + "/" + name;
    // A picture of the game's own bundle replaces the SDK's.
    if (auto image = platform::Image::named(path, platform)) return image;
    return platform::Image::named(path, SdkResources::shared(), platform);
}

}  // namespace tirel
