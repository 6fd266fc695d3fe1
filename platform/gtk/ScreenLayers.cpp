/*
 * Gathers what the screen shows, the application's windows and then the alert layer when there is
 * one, and draws that list into a single picture.
 */
#include <tirel/platform/gtk/ScreenLayers.h>

#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Renderer.h>
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {

ScreenLayers::ScreenLayers(Application& application) : application_(application), alerts_(application) {}

Size ScreenLayers::screen() const { return application_.mainScreen().bounds().size; }

std::vector<std::shared_ptr<View>> ScreenLayers::layers() {
    std::vector<std::shared_ptr<View>> result(application_.windows().begin(), application_.windows().end());
    // Goes last because the list runs back to front, which puts the alert over the windows.
    if (auto alert = alerts_.layer()) result.push_back(std::move(alert));
    return result;
}

std::optional<Image> ScreenLayers::render(double scale) {
    const Size size = screen();
    Renderer renderer(size, scale);
    // Drawn before the layers, so that places none of them covers come out black.
    auto black = View::create({0, 0, size.width, size.height});
    black->setBackgroundColor(Color::black());
    renderer.draw(*black);
    for (const auto& layer : layers()) renderer.draw(*layer);
    return std::move(renderer).takeImage();
}

}  // namespace tirel::platform
