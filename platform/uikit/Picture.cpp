/*
 * Holds a cairo recording and replays it into pixels on request. Renderer::takePicture hands the
 * recording over, and image() paints it onto a fresh canvas, leaving the recording in place so
 * that it can be painted again.
 */
#include <tirel/platform/uikit/Picture.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/uikit/CairoSurface.h"

namespace tirel::platform {

void Picture::SurfaceRelease::operator()(_cairo_surface* surface) const { cairo_surface_destroy(surface); }

// Takes over the caller's reference to the surface, which must not be destroyed elsewhere.
Picture::Picture(_cairo_surface* adoptedRecording, int pixelWidth, int pixelHeight, double scale)
    : recording_(adoptedRecording), width_(pixelWidth), height_(pixelHeight), scale_(scale) {}

Picture::~Picture() = default;
Picture::Picture(Picture&&) noexcept = default;
Picture& Picture::operator=(Picture&&) noexcept = default;

std::optional<Image> Picture::image() const {
    if (!recording_ || cairo_surface_status(recording_.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // The same layout as the Renderer's canvas: one word per pixel, no padding, transparent.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width_) != width_ * 4) return std::nullopt;
    std::vector<uint32_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    {
        CairoSurface canvas(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4));
        if (!canvas.ok()) return std::nullopt;
        // Declared after the canvas, so the context is destroyed before the surface it draws on.
        const std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(canvas.get()), &cairo_destroy);
        cairo_set_source_surface(cr.get(), recording_.get(), 0, 0);
        cairo_paint(cr.get());
        // A cairo context keeps its first error, so this one check covers creating it, setting the
        // source and painting.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        cairo_surface_flush(canvas.get());
    }  // cairo is done with the pixels once the canvas is gone
    // Moves the buffer out, which is why the canvas pointing into it had to end first.
    return Image::fromPixels(width_, height_, scale_, std::move(pixels));
}

}  // namespace tirel::platform
