#include "platform/gtk/ScreenLayers.h"

#include <tirel/platform/uikit/Application.h>
#include "platform/uikit/Renderer.h"
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {

ScreenLayers::ScreenLayers(Application& application, Size screen)
    : application_(application), screen_(screen), alerts_(application, screen) {}

std::vector<std::shared_ptr<View>> ScreenLayers::layers() {
    std::vector<std::shared_ptr<View>> result(application_.windows().begin(), application_.windows().end());
    if (auto alert = alerts_.layer()) result.push_back(std::move(alert));
    return result;
}

std::optional<Image> ScreenLayers::render(double scale) {
    Renderer renderer(screen_, scale);
    auto black = View::create({0, 0, screen_.width, screen_.height});
    black->setBackgroundColor(Color::black());
    renderer.draw(*black);
    for (const auto& layer : layers()) renderer.draw(*layer);
    return std::move(renderer).takeImage();
}

}  // namespace tirel::platform
