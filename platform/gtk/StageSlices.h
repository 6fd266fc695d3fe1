#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <tirel/platform/uikit/Geometry.h>
#include <tirel/platform/uikit/Image.h>

namespace tirel::platform {

class View;

// The screen cut at the pages whose widgets stand on the stage, so that every view is seen in
// its place in the drawing order although a widget cannot be drawn over: slice 0 is what the
// renderer draws before the first page, over black (the stage's bottom canvas); slice i is
// what comes between page i and the next page (a canvas stacked right above page i's widget,
// transparent elsewhere). The pages and their subviews are in no slice. Each slice also has
// the boxes on the screen where a touch would land on one of its views (hit testing's rules:
// shown, taking touches, inside every ancestor), where its canvas takes the pointer from the
// page below. Static functions; run-loop thread only.
class StageSlices {
public:
    struct Slice {
        std::optional<Image> picture;  // the screen's size at `scale`; nothing when it cannot be drawn
        std::vector<Rect> touchBoxes;  // in screen points
    };

    // `layers` back to front; `pages` in drawing order. Always pages.size() + 1 slices.
    static std::vector<Slice> cut(const std::vector<std::shared_ptr<View>>& layers,
                                  const std::vector<const View*>& pages, Size screen, double scale);
};

}  // namespace tirel::platform
