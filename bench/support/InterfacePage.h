#pragma once

#include <memory>

#include <tirel/platform/uikit/Geometry.h>

struct _cairo;  // cairo's own context type, kept opaque here

namespace tirel::platform {
class View;
}  // namespace tirel::platform

namespace tirel::bench {

// A flat interface of 320 x 568 points, drawn at scale 2 (640 x 1136 pixels): a coloured page,
// a bar, six white boxes with a label each and a button. As a view tree, and as the same
// drawing in bare cairo (the same rectangles, and the labels' texts in the same font and size
// at the same places), for the baselines.
inline constexpr platform::Size kPageSize{320, 568};
inline constexpr double kPageScale = 2;

// The page as views; the platform the labels draw with must be installed. Run-loop thread.
std::shared_ptr<platform::View> interfacePage();
// The page with bare cairo onto `cr`, whose user space is in pixels. Any thread.
void drawInterfacePageBare(_cairo* cr);

}  // namespace tirel::bench
