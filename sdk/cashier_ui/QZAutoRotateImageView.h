#pragma once

#include "sdk/cashier_ui/StatusBarOrientationObserver.h"
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/foundation/NotificationCenter.h>
#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/ImageView.h>

namespace tirel {

// An image view that always turns itself by the status-bar orientation, on every system
// version (the angles of ZobAutoRotateView::rotationAngle). It observes the status-bar
// orientation change notification from construction to destruction. Offered for the SDK's own
// pictures; held by shared_ptr like every view; run-loop thread only.
class QZAutoRotateImageView : public platform::ImageView {
public:
    // On `platform`'s orientation (held; by default the installed platform).
    QZAutoRotateImageView();
    explicit QZAutoRotateImageView(platform::Rect frame, platform::PlatformBinding platform = {});

    // Base layout, then doAutoRotateView().
    void layoutSubviews() override;
    // Replaces the transform with the rotation for the current status-bar orientation.
    void doAutoRotateView();
    // doAutoRotateView(), then doAutoRotateChanged().
    void doOrientationChanged(const platform::Notification& notification);
    // Hook for subclasses, run after each orientation change.
    virtual void doAutoRotateChanged() {}

private:
    platform::PlatformBinding platform_;
    StatusBarOrientationObserver observer_;
};

}  // namespace tirel
