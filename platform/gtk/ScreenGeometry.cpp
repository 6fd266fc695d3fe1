/*
 * Maps points between a view's own coordinates and its superview's, and climbs the superview chain
 * for screen positions and effective opacity. toSuperview and fromSuperview undo each other and
 * must change together. screenFrame repeats the first of them up to the root, and shownAlpha makes
 * the same climb multiplying alphas.
 */
#include "platform/gtk/ScreenGeometry.h"

#include <algorithm>
#include <cmath>

namespace tirel::platform {

Point ScreenGeometry::toSuperview(const View::Presentation& view, Point local) {
    const Rect& b = view.bounds;
    // With bounds 100 by 50 at the origin, centre (200, 100) and no transform, the local point (0,
    // 0) has offset (-50, -25) and lands on (150, 75).
    const Point offset{local.x - b.midX(), local.y - b.midY()};
    const Point turned = view.transform.apply(offset);
    return {view.center.x + turned.x, view.center.y + turned.y};
}

std::optional<Point> ScreenGeometry::fromSuperview(const View::Presentation& view, Point outer) {
    const AffineTransform& t = view.transform;
    const double det = t.a * t.d - t.b * t.c;
    if (!std::isfinite(det) || det == 0) return std::nullopt;
    // Undo the centre, then the transform (its translation included), then the bounds' centring.
    const double x = outer.x - view.center.x - t.tx, y = outer.y - view.center.y - t.ty;
    // This is the inverse of the 2 by 2 part: with a = d = 2 and b = c = 0 the determinant is 4,
    // and x = 10 gives 2 * 10 / 4 = 5.
    const double lx = (t.d * x - t.c * y) / det, ly = (-t.b * x + t.a * y) / det;
    return Point{lx + view.bounds.midX(), ly + view.bounds.midY()};
}

Rect ScreenGeometry::screenFrame(const View& view) {
    const Rect b = view.presentation().bounds;
    Point corners[4] = {{b.x(), b.y()}, {b.x() + b.width(), b.y()}, {b.x(), b.y() + b.height()},
                        {b.x() + b.width(), b.y() + b.height()}};
    // Owns the superview that v points at, which could otherwise go away during the climb.
    std::shared_ptr<View> holder;
    for (const View* v = &view; v; v = holder.get()) {
        const View::Presentation p = v->presentation();
        // The corners are carried to the root before a box is taken; boxing at each level would
        // inflate the result under nested rotations.
        for (auto& corner : corners) corner = toSuperview(p, corner);
        holder = v->superview();
    }
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& c : corners) {
        minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

double ScreenGeometry::shownAlpha(const View& view) {
    double alpha = 1;
    const View* current = &view;
    std::shared_ptr<View> holder;
    while (current) {
        if (current->isHidden()) return 0;
        const double a = current->presentation().alpha;
        // A NaN or infinite alpha counts as transparent; clamping alone would let NaN through.
        alpha *= std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 0.0;
        holder = current->superview();
        current = holder.get();
    }
    return alpha;
}

bool ScreenGeometry::isShown(const View& view) { return shownAlpha(view) > 0; }

}  // namespace tirel::platform
