/*
 * Splits one drawing of the layers into a picture below the first page and one above each page,
 * then finds where each slice takes touches. cut draws the full layer list once per slice, with
 * the renderer limited to the stretch between two neighbouring pages. TouchWalk then goes through
 * the same trees once and counts the pages it passes. Pictures and boxes share an index only
 * because both follow the drawing order, so pages must be given in that order.
 */
#include "platform/gtk/StageSlices.h"

#include <algorithm>

#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/Renderer.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

namespace {

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
    const double left = std::max(a.x(), b.x()), top = std::max(a.y(), b.y());
    const double right = std::min(a.x() + a.width(), b.x() + b.width());
    const double bottom = std::min(a.y() + a.height(), b.y() + b.height());
    // Boxes that merely share an edge have no area in common and count as apart.
    if (!(right > left && bottom > top)) return std::nullopt;
    return Rect(left, top, right - left, bottom - top);
}

// Walks the drawing order as the renderer does and gives each view that a touch can reach the
// slice it is drawn in: the number of pages passed before it.
class TouchWalk {
public:
    TouchWalk(const std::vector<const View*>& pages, std::vector<StageSlices::Slice>& slices)
        : pages_(pages), slices_(slices) {}

    // `reach`: the screen box within all ancestors, nothing when an ancestor takes no touches.
    void walk(const View& view, std::optional<Rect> reach) {
        if (std::find(pages_.begin(), pages_.end(), &view) != pages_.end()) {
            // The page's subviews are skipped with it, and the views that follow belong to the
            // next slice.
            ++passed_;
            return;
        }
        const bool takes = !view.isHidden() && view.isUserInteractionEnabled() && view.presentation().alpha >= 0.01;
        if (reach && takes) reach = intersection(*reach, ScreenGeometry::screenFrame(view));
        else reach.reset();
        if (reach && passed_ < slices_.size()) slices_[passed_].touchBoxes.push_back(*reach);
        // Goes on even when nothing can be reached here: a page deeper in the tree must still be
        // counted, or later boxes would land in the wrong slice.
        for (const auto& subview : view.subviews()) walk(*subview, reach);
    }

private:
    const std::vector<const View*>& pages_;
    std::vector<StageSlices::Slice>& slices_;
    size_t passed_ = 0;
};

}  // namespace

std::vector<StageSlices::Slice> StageSlices::cut(const std::vector<std::shared_ptr<View>>& layers,
                                                 const std::vector<const View*>& pages, Size screen, double scale) {
    // Two pages give three slices: before the first, between the two, and after the second.
    std::vector<Slice> slices(pages.size() + 1);
    for (size_t i = 0; i < slices.size(); ++i) {
        Renderer renderer(screen, scale);
        // Null leaves an end open. With a single page, slice 0 runs from null to that page and
        // slice 1 from that page to null.
        renderer.limitTo({i == 0 ? nullptr : pages[i - 1], i < pages.size() ? pages[i] : nullptr});
        if (i == 0) {
            auto black = View::create({0, 0, screen.width, screen.height});
            black->setBackgroundColor(Color::black());
            renderer.draw(*black);
        }
        for (const auto& layer : layers) renderer.draw(*layer);
        slices[i].picture = renderer.takeImage();
    }
    // One walker serves all the layers, since its page count has to carry over from one to the
    // next.
    TouchWalk walk(pages, slices);
    const Rect whole(0, 0, screen.width, screen.height);
    for (const auto& layer : layers) walk.walk(*layer, whole);
    return slices;
}

}  // namespace tirel::platform
