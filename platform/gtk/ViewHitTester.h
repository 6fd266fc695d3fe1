#pragma once

#include <memory>

#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class Button;
class View;

// Finds what a touch lands on, as the platform's hit testing does: the deepest view under the
// point that takes touches, the top-most subview first; a view that is hidden, does not take
// touches or has an alpha below 0.01 takes none, nor do its subviews, and a subview outside
// its superview's bounds is not reached. Presentation values are used, so a touch meets what
// is drawn. Static functions; run-loop thread only.
class ViewHitTester {
public:
    // `point` in the coordinates of `view`'s superview (the screen's for a window). Nothing
    // when the point is outside the view or the view takes no touches.
    static std::shared_ptr<View> hitTest(const std::shared_ptr<View>& view, Point point);
    // The control a touch on `view` reaches: the view itself or its nearest ancestor that is a
    // button; nothing when none is (the touch is swallowed by the view, a backdrop for one).
    static std::shared_ptr<Button> controlFor(const std::shared_ptr<View>& view);
};

}  // namespace tirel::platform
