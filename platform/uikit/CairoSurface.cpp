/*
 * Copies pixels between Image and cairo's memory and manages the life of the cairo surface.
 * Cairo's rows lie a stride apart, which need not equal the width, so both directions copy row by
 * row. A failed creation leaves a surface for which ok() is false, and the methods check that
 * before they touch pixels.
 */
#include "platform/uikit/CairoSurface.h"

#include <cairo.h>

#include <cstring>
#include <utility>

namespace tirel::platform {

CairoSurface CairoSurface::create(int pixelWidth, int pixelHeight) {
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
    return surface;  // cairo clears new image surfaces to transparent
}

CairoSurface CairoSurface::fromImage(const Image& image) {
    CairoSurface surface = create(image.pixelWidth(), image.pixelHeight());
    if (!surface.ok()) return surface;
    // Direct access to the pixels belongs between a flush, which finishes pending drawing, and
    // cairo_surface_mark_dirty(), which tells cairo that its memory changed.
    cairo_surface_flush(surface.surface_);
    unsigned char* data = cairo_image_surface_get_data(surface.surface_);
    int stride = cairo_image_surface_get_stride(surface.surface_);
    const size_t rowBytes = static_cast<size_t>(image.pixelWidth()) * sizeof(uint32_t);
    for (int y = 0; y < image.pixelHeight(); ++y) {
        // The cairo side counts in bytes, the image side in pixels: row 2 of an image 3 wide
        // starts at element 6.
        std::memcpy(data + static_cast<size_t>(y) * stride, image.pixels().data() + static_cast<size_t>(y) * image.pixelWidth(),
                    rowBytes);
    }
    cairo_surface_mark_dirty(surface.surface_);
    return surface;
}

CairoSurface::~CairoSurface() {
    if (surface_) cairo_surface_destroy(surface_);
}

CairoSurface::CairoSurface(CairoSurface&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

CairoSurface& CairoSurface::operator=(CairoSurface&& other) noexcept {
    // Without this test a self-move would destroy the surface and keep the dead pointer.
    if (this != &other) {
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = std::exchange(other.surface_, nullptr);
    }
    return *this;
}

bool CairoSurface::ok() const {
    // An adopted surface may be of another cairo kind, to which the image getters do not apply.
    return surface_ && cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_get_type(surface_) == CAIRO_SURFACE_TYPE_IMAGE;
}

int CairoSurface::pixelWidth() const { return ok() ? cairo_image_surface_get_width(surface_) : 0; }

int CairoSurface::pixelHeight() const { return ok() ? cairo_image_surface_get_height(surface_) : 0; }

std::optional<Image> CairoSurface::toImage(double scale) const {
    if (!ok()) return std::nullopt;
    const cairo_format_t format = cairo_image_surface_get_format(surface_);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return std::nullopt;
    cairo_surface_flush(surface_);
    const int width = pixelWidth(), height = pixelHeight();
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    if (width > 0 && height > 0 && !data) return std::nullopt;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    // RGB24 leaves the top byte undefined: every pixel is opaque.
    if (format == CAIRO_FORMAT_RGB24)
        for (uint32_t& pixel : pixels) pixel |= 0xff000000;
    // A surface with no width or height ends as nothing here, since fromPixels() refuses it.
    return Image::fromPixels(width, height, scale, std::move(pixels));
}

}  // namespace tirel::platform
