#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <tirel/platform/uikit/Geometry.h>
#include "platform/uikit/CairoSurface.h"
#include <tirel/platform/uikit/Image.h>

struct _GtkLayout;
struct _GtkWidget;

namespace tirel::platform {

// One layer of the desktop window's stage: a GTK drawing area with a window of its own, the
// stage's size, put into the stage's layout, that paints the picture it was last given (over
// what lies below it, so that transparent parts show the widgets underneath) and hands the
// presses and releases of the pointer's first button inside its touch region to its handler;
// elsewhere the pointer reaches whatever lies below. Draws only when given a new picture or
// when GTK asks (exposure, a page below redrawing). Holds the layout (a reference); removes
// its widget from it when destroyed. Run-loop (GTK) thread only.
class StageCanvas {
public:
    // `pressed` true for a press, false for a release; the point in stage coordinates.
    using PointerHandler = std::function<void(bool pressed, Point point)>;

    StageCanvas(_GtkLayout* stage, Size size, PointerHandler handler);
    ~StageCanvas();
    StageCanvas(const StageCanvas&) = delete;
    StageCanvas& operator=(const StageCanvas&) = delete;

    _GtkWidget* widget() const { return area_; }
    void setSize(Size size);
    // Paints `picture` from the next frame on (stretched to the canvas; nothing: transparent).
    void show(const std::optional<Image>& picture);
    // Where the canvas takes the pointer, in stage points; nothing: everywhere.
    void setTouchRegion(std::optional<std::vector<Rect>> boxes);
    // How many times GTK has had the canvas drawn.
    long framesDrawn() const { return frames_; }

    struct Handlers;

private:
    void applyTouchRegion();

    _GtkLayout* stage_;
    _GtkWidget* area_;
    PointerHandler handler_;
    std::optional<CairoSurface> surface_;  // the picture
    std::optional<std::vector<Rect>> touchBoxes_;
    long frames_ = 0;
};

}  // namespace tirel::platform
