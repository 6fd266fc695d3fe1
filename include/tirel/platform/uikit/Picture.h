#pragma once

#include <memory>
#include <optional>

#include <tirel/export.h>
#include <tirel/platform/uikit/Image.h>

struct _cairo_surface;  // cairo's own surface type, kept opaque here

namespace tirel::platform {

// A drawing not yet turned into pixels: cairo's record of what was drawn on a canvas of a size
// in pixels, for an image at a scale. image() makes the pixels, which costs what drawing them
// would have cost; the record holds its own references to the pictures and fonts it drew, so
// that this can happen on any thread, away from the view tree (one thread at a time for one
// Picture). Made by a Renderer that records. Move-only.
class TIREL_EXPORT Picture {
public:
    // Takes ownership of a recording surface made by cairo.
    Picture(_cairo_surface* adoptedRecording, int pixelWidth, int pixelHeight, double scale);
    ~Picture();
    // Moves the recording; the one moved from holds none.
    Picture(Picture&&) noexcept;
    // Takes the other's recording.
    Picture& operator=(Picture&&) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The drawing on a transparent canvas, as the Renderer would have drawn it there; nothing
    // when cairo fails (short of memory).
    std::optional<Image> image() const;

private:
    struct SurfaceRelease {
        void operator()(_cairo_surface* surface) const;
    };
    std::unique_ptr<_cairo_surface, SurfaceRelease> recording_;
    int width_ = 0, height_ = 0;
    double scale_ = 1;
};

}  // namespace tirel::platform
