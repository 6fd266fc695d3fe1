/*
 * Works out the turned bounds from the shorter and longer side rather than by swapping them, so
 * turning between two codes of the same shape leaves the size alone: 320 by 480 becomes 480 by 320
 * for 3 and stays so for 4.
 */
#include "platform/uikit/InterfaceRotation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/ViewController.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel::platform {

void InterfaceRotation::turn(Application& application, int orientation) {
    if (orientation < 1 || orientation > 4 || orientation == application.statusBarOrientation()) return;
    Screen& screen = application.mainScreen();
    const Rect old = screen.bounds();
    const double shorter = std::min(old.width(), old.height()), longer = std::max(old.width(), old.height());
    const bool landscape = orientation == 3 || orientation == 4;
    const Rect turned(old.x(), old.y(), landscape ? longer : shorter, landscape ? shorter : longer);
    screen.setBounds(turned);
    // Goes over a copy, as a controller told of the new size may add or remove windows.
    for (const auto& window : std::vector(application.windows())) {
        if (window->frame() != old) continue;
        window->setFrame(turned);
        if (const auto root = window->rootViewController()) root->viewWillTransitionToSize(turned.size);
    }
    application.setStatusBarOrientation(orientation);
}

}  // namespace tirel::platform
