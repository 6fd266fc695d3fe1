#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/uikit/AlertPresenter.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Image.h>

namespace tirel::platform {

class Application;
class View;

// What the screen shows, as view trees back to front: the application's windows in the order
// of its window list, then the alert on top (see AlertPresenter). It draws them with the
// renderer onto the main screen's size (as it is now: turning the device changes it), and
// tells the touch dispatcher what to test, top first. Holds the application by reference (it
// must outlive this). Run-loop thread only.
class TIREL_EXPORT ScreenLayers {
public:
    // The screen of `application`, which must outlive this.
    explicit ScreenLayers(Application& application);

    // The main screen's size in points.
    Size screen() const;
    // Back to front.
    std::vector<std::shared_ptr<View>> layers();
    // The screen at `scale` pixels per point, over black where no window covers it.
    std::optional<Image> render(double scale);

private:
    Application& application_;
    AlertPresenter alerts_;
};

}  // namespace tirel::platform
