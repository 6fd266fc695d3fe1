#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/uikit/Color.h>
#include <tirel/platform/uikit/Geometry.h>

namespace tirel::platform {

class Bundle;
class Platform;

// An immutable bitmap with a scale (pixels per point), so that its size is in points. A value
// type: copies share the pixels. PNG in and out. Any thread; named() on the run-loop thread.
class TIREL_EXPORT Image {
public:
    // `pixels`: premultiplied ARGB, one 32-bit word per pixel (alpha in the top byte), rows
    // top to bottom. Nothing when the sizes do not match or the scale is not positive.
    static std::optional<Image> fromPixels(int pixelWidth, int pixelHeight, double scale, std::vector<uint32_t> pixels);
    // Decodes PNG bytes (any PNG colour type); nothing for bytes that are not a PNG image.
    static std::optional<Image> fromPNG(const std::vector<uint8_t>& png, double scale = 1);
    // The bundle image `name` ("ZobrelSDK.bundle/bar"; a trailing ".png" is allowed): the
    // resource "name@3x.png", "name@2x.png" or "name.png", the variant of the main screen's
    // scale first, then the others from the largest; the image's scale is the variant's.
    // Found images are cached per bundle. Nothing when no variant exists or decodes.
    // The forms without a platform read the installed one's.
    static std::optional<Image> named(const std::string& name);
    // The same from `platform`'s main bundle, at its main screen's scale.
    static std::optional<Image> named(const std::string& name, const Platform& platform);
    // The same from the resources of `bundle` instead of the main bundle's.
    static std::optional<Image> named(const std::string& name, const std::shared_ptr<Bundle>& bundle);
    // The same at `platform`'s main screen's scale.
    static std::optional<Image> named(const std::string& name, const std::shared_ptr<Bundle>& bundle,
                                      const Platform& platform);

    // The image as PNG bytes (RGB when it is opaque, else RGBA); nothing if encoding fails.
    std::optional<std::vector<uint8_t>> pngData() const;

    // The size in points, and the pixels per point.
    Size size() const { return {pixelWidth() / scale_, pixelHeight() / scale_}; }
    double scale() const { return scale_; }
    // The size in pixels.
    int pixelWidth() const { return data_->width; }
    int pixelHeight() const { return data_->height; }
    // The pixels, row by row from the top, premultiplied ARGB.
    const std::vector<uint32_t>& pixels() const { return data_->pixels; }
    // The colour of one pixel, not premultiplied; nothing outside the image.
    std::optional<Color> pixelAt(int x, int y) const;

private:
    struct Data {
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
    };
    Image(std::shared_ptr<const Data> data, double scale) : data_(std::move(data)), scale_(scale) {}

    std::shared_ptr<const Data> data_;
    double scale_ = 1;
};

}  // namespace tirel::platform
