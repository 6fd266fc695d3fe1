/*
 * Descends from a view to the deepest one under a point, converting the point at each level, and
 * climbs from a hit to the nearest button.
 */
#include "platform/gtk/ViewHitTester.h"

#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/Button.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

std::shared_ptr<View> ViewHitTester::hitTest(const std::shared_ptr<View>& view, Point point) {
    if (!view || view->isHidden() || !view->isUserInteractionEnabled()) return nullptr;
    const View::Presentation p = view->presentation();
    // Negated so that a NaN alpha is refused as well.
    if (!(p.alpha >= 0.01)) return nullptr;
    const auto local = ScreenGeometry::fromSuperview(p, point);
    if (!local || !p.bounds.contains(*local)) return nullptr;
    // Subviews are placed in this view's bounds coordinates, so the converted point is what they
    // expect.
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto hit = hitTest(*it, *local)) return hit;
    return view;
}

std::shared_ptr<Button> ViewHitTester::controlFor(const std::shared_ptr<View>& view) {
    for (auto v = view; v; v = v->superview())
        if (auto button = std::dynamic_pointer_cast<Button>(v)) return button;
    return nullptr;
}

}  // namespace tirel::platform
