/*
 * Follows the interface orientation in one of two ways, chosen by system version on each pass:
 * moving the centre or replacing the transform. Layout passes and notifications both reach
 * doAutoRotateView, but only notifications go on to the subclass hook. Switching the flag off
 * undoes nothing: the last centre or transform stays. getMainViewRect stands apart, as it changes
 * nothing and ignores the flag.
 */
#include "sdk/cashier_ui/ZobAutoRotateView.h"

#include <algorithm>
#include <numbers>

#include "sdk/cashier_ui/UIViewControllerQZEX.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Device.h>
#include <tirel/platform/uikit/Window.h>

namespace tirel {

using platform::Platform;
using platform::Rect;

ZobAutoRotateView::ZobAutoRotateView() : ZobAutoRotateView(Rect()) {}

ZobAutoRotateView::ZobAutoRotateView(platform::PlatformBinding platform) : ZobAutoRotateView(Rect(), std::move(platform)) {}

// The observer calls back into this view only while the view exists: it is a member, and
// its destruction removes the registration.
ZobAutoRotateView::ZobAutoRotateView(Rect frame, platform::PlatformBinding platform)
    : View(frame),
      platform_(platform.held()),
      observer_(platform_, [this](const platform::Notification& note) { doOrientationChanged(note); }) {}

// Static, so QZAutoRotateImageView takes its angles from here too; a change to this table turns
// both kinds of view.
double ZobAutoRotateView::rotationAngle(int orientation) {
    switch (orientation) {
        case 2: return std::numbers::pi;
        case 3: return std::numbers::pi / 2;
        case 4: return 3 * std::numbers::pi / 2;
        default: return 0;
    }
}

void ZobAutoRotateView::layoutSubviews() {
    View::layoutSubviews();
    doAutoRotateView();
}

void ZobAutoRotateView::doAutoRotateView() {
    if (!enableAutoRotate_) return;
    Platform& host = platform_.get();
    if (host.device().systemVersionValue() >= 8) {
        // The system turns the window from 8 on; the view only has to stay in its middle.
        if (auto window = UIViewControllerQZEX::qzCurrentWindow(host)) setCenter(window->center());
        return;
    }
    setTransform(platform::AffineTransform::rotation(rotationAngle(host.application().statusBarOrientation())));
}

void ZobAutoRotateView::doOrientationChanged(const platform::Notification&) {
    // Tested here as well as in doAutoRotateView, since otherwise the hook would still run while
    // auto-rotation is off.
    if (!enableAutoRotate_) return;
    doAutoRotateView();
    doAutoRotateChanged();
}

Rect ZobAutoRotateView::getMainViewRect(int orientation) const {
    const auto parent = superview();
    const Rect frame = parent ? parent->frame() : Rect();
    const double longer = std::max(frame.width(), frame.height());
    const double shorter = std::min(frame.width(), frame.height());
    const bool landscape = orientation == 3 || orientation == 4;
    // A parent of 320 by 480 gives 480 by 320 for code 3 and 320 by 480 for code 1, and a parent
    // of 480 by 320 gives the same two results.
    Rect result(frame.x(), frame.y(), landscape ? longer : shorter, landscape ? shorter : longer);
    if (platform_.get().device().systemVersionValue() < 7) result.size.width += 64;
    return result;
}

}  // namespace tirel
