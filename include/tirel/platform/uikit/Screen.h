#pragma once

#include <optional>

#include <tirel/export.h>
#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

// A screen: its bounds in points and, when the platform reports one, its scale in pixels per
// point. The headless default is a 320 x 568 point screen at scale 2. Run-loop thread only.
class TIREL_EXPORT Screen {
public:
    Screen() = default;
    // A screen of these bounds (points) and scale (nothing: not reported).
    Screen(Rect bounds, std::optional<double> scale) : bounds_(bounds), scale_(scale) {}

    // The bounds in points.
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds) { bounds_ = bounds; }
    // Nothing when the platform reports no scale.
    std::optional<double> scale() const { return scale_; }
    void setScale(std::optional<double> scale) { scale_ = scale; }

private:
    Rect bounds_{0, 0, 320, 568};
    std::optional<double> scale_ = 2.0;
};

}  // namespace tirel::platform
