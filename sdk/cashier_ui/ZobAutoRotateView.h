#pragma once

#include "sdk/cashier_ui/StatusBarOrientationObserver.h"
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/View.h>

namespace tirel {

// A plain view that follows the interface orientation by itself, for the payment SDK's views
// that sit straight on the application's first window, outside the game's controllers. Before
// system version 8 it turns itself by the status-bar orientation; from 8 on it keeps itself
// centred on the first window. It observes the status-bar orientation change notification from
// construction to destruction. Held by shared_ptr like every view; run-loop thread only.
class ZobAutoRotateView : public platform::View {
public:
    // Auto-rotation is on after construction. The view reads the screen, the device and the
    // orientation notifications of `platform` (held, as the platform's window holds the view;
    // by default the installed platform).
    ZobAutoRotateView();
    explicit ZobAutoRotateView(platform::Rect frame, platform::PlatformBinding platform = {});
    explicit ZobAutoRotateView(platform::PlatformBinding platform);

    // The turn, in radians, for a status-bar orientation code: 0 for 1, pi for 2, pi/2 for 3,
    // 3pi/2 for 4, and 0 for any other code.
    static double rotationAngle(int orientation);

    bool enableAutoRotate() const { return enableAutoRotate_; }
    // Only sets the flag; the next layout pass or notification honours it.
    void enableAutoRotate(bool enable) { enableAutoRotate_ = enable; }

    // Base layout, then doAutoRotateView().
    void layoutSubviews() override;
    // Applies the current orientation: nothing while auto-rotation is off; from system version 8
    // on, moves the centre to the first window's centre (size and transform kept; nothing
    // without a window); before 8, replaces the transform with the rotation for the
    // status-bar orientation.
    void doAutoRotateView();
    // While auto-rotation is on: doAutoRotateView(), then doAutoRotateChanged().
    void doOrientationChanged(const platform::Notification& notification);
    // Hook for subclasses, run after each orientation change that was applied.
    virtual void doAutoRotateChanged() {}

    // From the superview's frame (x, y, W, H), or a zero frame without a superview:
    // (x, y, max(W, H), min(W, H)) for a landscape code (3, 4), else (x, y, min, max); below
    // system version 7 the width grows by 64.
    platform::Rect getMainViewRect(int orientation) const;

private:
    platform::PlatformBinding platform_;
    bool enableAutoRotate_ = true;
    StatusBarOrientationObserver observer_;
};

}  // namespace tirel
