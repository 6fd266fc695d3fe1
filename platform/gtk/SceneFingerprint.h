#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class View;

// A digest of everything the renderer would draw for a screen: per view its kind, place
// (presentation values, so animations in flight count), opacity, visibility, colours, corners,
// clipping and content (text and its look, which picture an image view or button shows, a
// spinner's state), and the order of the views. Two equal digests mean the same drawing
// (barring a collision of the 64-bit hash), so a window redraws only when it changes. Runs the
// views' pending layout first, as drawing would. Static functions; run-loop thread only.
class SceneFingerprint {
public:
    // `layers` back to front, on a screen of `screen` points.
    static uint64_t of(const std::vector<std::shared_ptr<View>>& layers, Size screen);
};

}  // namespace tirel::platform
