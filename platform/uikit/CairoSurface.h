#pragma once

#include <optional>

#include <tirel/platform/uikit/Image.h>

#include <tirel/export.h>

struct _cairo_surface;  // cairo's own surface type, kept opaque here

namespace tirel::platform {

// Owns one cairo image surface in premultiplied ARGB32, the bridge between Image and cairo
// for the image and rendering code. Move-only; any thread, one at a time.
class TIREL_EXPORT CairoSurface {
public:
    // A transparent surface; not ok() for sizes cairo refuses.
    static CairoSurface create(int pixelWidth, int pixelHeight);
    // A surface holding a copy of the image's pixels.
    static CairoSurface fromImage(const Image& image);
    // Takes ownership of a surface made by cairo (which may be an error surface).
    explicit CairoSurface(_cairo_surface* adopted) : surface_(adopted) {}
    ~CairoSurface();
    CairoSurface(CairoSurface&& other) noexcept;
    CairoSurface& operator=(CairoSurface&& other) noexcept;
    CairoSurface(const CairoSurface&) = delete;
    CairoSurface& operator=(const CairoSurface&) = delete;

    // Whether cairo made the surface without error.
    bool ok() const;
    _cairo_surface* get() const { return surface_; }
    int pixelWidth() const;
    int pixelHeight() const;
    // A copy of the pixels as an image of the given scale (an RGB24 surface's made opaque);
    // nothing for a surface not ok() or of another format.
    std::optional<Image> toImage(double scale) const;

private:
    _cairo_surface* surface_ = nullptr;
};

}  // namespace tirel::platform
