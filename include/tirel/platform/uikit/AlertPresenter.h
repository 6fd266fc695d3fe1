#pragma once

#include <memory>

#include <tirel/export.h>

#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class AlertView;
class Application;
class View;

// Shows the application's alerts as views, since an alert is not a view of its own: for the
// newest alert on screen, a layer the size of the screen with a dimmed backdrop (which takes
// every touch outside the box, so nothing below can be reached) and a box with the title, the
// message and one button per alert button; a button taps the alert with its index. The layer
// is made again when another alert comes to the top or the main screen changes its size. Holds the application by reference (it
// must outlive this) and the alert weakly. Run-loop thread only. Exported for the desktop
// window, which draws the alerts it presents.
class TIREL_EXPORT AlertPresenter {
public:
    // Shows the alerts of `application`, which must outlive this.
    explicit AlertPresenter(Application& application);

    // The layer for the alert on top; nothing while no alert is on screen.
    std::shared_ptr<View> layer();

    // The box's width and a button's height, in points.
    static constexpr double kBoxWidth = 270;
    static constexpr double kButtonHeight = 44;

private:
    std::shared_ptr<View> build(const std::shared_ptr<AlertView>& alert, Size screen) const;

    Application& application_;
    Size builtFor_;
    std::weak_ptr<AlertView> shown_;
    std::shared_ptr<View> layer_;
};

}  // namespace tirel::platform
