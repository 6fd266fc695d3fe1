#pragma once

#include <optional>

#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

// Where views are on the screen, from their presentation values (what is drawn now, animations
// in flight included), the way the renderer places them: a view's bounds centred on its centre
// and turned by its transform about it, in its superview's coordinates; a window's superview
// coordinates are the screen's. Static functions; run-loop thread only.
class ScreenGeometry {
public:
    // A point of the view's bounds in its superview's coordinates.
    static Point toSuperview(const View::Presentation& view, Point local);
    // A point of the superview in the view's bounds coordinates; nothing when the transform
    // cannot be inverted (a view scaled to nothing covers no point).
    static std::optional<Point> fromSuperview(const View::Presentation& view, Point outer);
    // The box the view's bounds cover on the screen (the bounding box of its turned corners).
    static Rect screenFrame(const View& view);
    // Whether the view is drawn at all: neither it nor an ancestor is hidden or fully transparent.
    static bool isShown(const View& view);
    // The product of the view's and its ancestors' alpha (0 when one of them is hidden).
    static double shownAlpha(const View& view);
};

}  // namespace tirel::platform
