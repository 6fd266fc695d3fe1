#pragma once

#include <memory>

#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {
class Platform;
}  // namespace tirel::platform

namespace tirel {

// Finds the window the payment SDK draws on and the controller on top of the game.
// Class functions without state; run-loop thread only.
class UIViewControllerQZEX {
public:
    // The first window of the application's window list (not the key window); nothing when
    // the application has no window.
    static std::shared_ptr<platform::Window> qzCurrentWindow(platform::Platform& platform);
    // From the root controller of qzCurrentWindow(): a tab-bar controller's selected
    // controller, then down the chain of presented controllers to its end. Navigation
    // controllers are not entered. Nothing without a window or root controller.
    static std::shared_ptr<platform::ViewController> qzCurrentTopViewController(platform::Platform& platform);
};

}  // namespace tirel
