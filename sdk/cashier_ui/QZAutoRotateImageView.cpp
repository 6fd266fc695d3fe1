/*
 * Keeps a picture turned with the status bar by writing a rotation worked out afresh from the
 * current orientation code. Layout passes and orientation notifications both end in
 * doAutoRotateView, but only notifications run the subclass hook.
 */
#include "sdk/cashier_ui/QZAutoRotateImageView.h"

#include "sdk/cashier_ui/ZobAutoRotateView.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>

namespace tirel {

QZAutoRotateImageView::QZAutoRotateImageView() : QZAutoRotateImageView(platform::Rect()) {}

// The observer is a member: its destruction removes the registration before this view goes.
QZAutoRotateImageView::QZAutoRotateImageView(platform::Rect frame, platform::PlatformBinding platform)
    : ImageView(frame), platform_(platform.held()), observer_(platform_, [this](const platform::Notification& note) { doOrientationChanged(note); }) {}

void QZAutoRotateImageView::layoutSubviews() {
    ImageView::layoutSubviews();
    doAutoRotateView();
}

void QZAutoRotateImageView::doAutoRotateView() {
    const int orientation = platform_.get().application().statusBarOrientation();
    // Set, not combined with the old transform, so repeated passes never add up: code 3 gives pi/2
    // however often this runs.
    setTransform(platform::AffineTransform::rotation(ZobAutoRotateView::rotationAngle(orientation)));
}

void QZAutoRotateImageView::doOrientationChanged(const platform::Notification&) {
    doAutoRotateView();
    doAutoRotateChanged();
}

}  // namespace tirel
