/*
 * Looks up the first window and the topmost controller anew on each call, so the answer follows
 * the application's current window list and presentations.
 */
#include "sdk/cashier_ui/UIViewControllerQZEX.h"

#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include "platform/uikit/TabBarController.h"

namespace tirel {

std::shared_ptr<platform::Window> UIViewControllerQZEX::qzCurrentWindow(platform::Platform& platform) {
    const auto& windows = platform.application().windows();
    return windows.empty() ? nullptr : windows.front();
}

std::shared_ptr<platform::ViewController> UIViewControllerQZEX::qzCurrentTopViewController(platform::Platform& platform) {
    const auto window = qzCurrentWindow(platform);
    if (!window) return nullptr;
    auto current = window->rootViewController();
    if (auto tabs = std::dynamic_pointer_cast<platform::TabBarController>(current)) {
        current = tabs->selectedViewController();
    }
    while (current && current->presentedViewController()) current = current->presentedViewController();
    // With a root A presenting B and B presenting C, this is C; a null root or selected controller
    // skips the loop and comes back as null.
    return current;
}

}  // namespace tirel
