/*
 * Makes images from raw pixels or PNG data and finds them by name in a bundle. Decoded pictures
 * also pass through fromPixels(), by way of CairoSurface::toImage(), so its checks on size and
 * scale hold for them too. The named() overloads fill in the platform and the bundle and meet in
 * the last one, which tries the scale variants and keeps what it finds in a cache shared by the
 * process.
 */
#include <tirel/platform/uikit/Image.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/PlatformBinding.h>
#include <tirel/platform/uikit/Application.h>
#include "platform/uikit/CairoSurface.h"
#include "platform/uikit/PngEncoder.h"

namespace tirel::platform {

namespace {

struct PngReader {
    const std::vector<uint8_t>& bytes;
    size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // Cairo needs exactly the length it asks for, so a shorter rest is an error. offset stays
    // within the size, so the subtraction cannot wrap.
    if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

bool validScale(double scale) { return std::isfinite(scale) && scale > 0; }

// Images found by named(), per bundle they came from (a bundle that is gone takes its images
// with it).
struct NamedImageCache {
    using Images = std::map<std::pair<std::string, int>, Image>;  // by name and preferred scale
    std::mutex mutex;
    std::vector<std::pair<std::weak_ptr<Bundle>, Images>> bundles;

    // The reference holds only until the next call, which may erase from the vector or grow it, so
    // the caller keeps the mutex while using it.
    Images& of(const std::shared_ptr<Bundle>& bundle) {
        std::erase_if(bundles, [](const auto& entry) { return entry.first.expired(); });
        for (auto& [owner, images] : bundles)
            if (owner.lock() == bundle) return images;
        return bundles.emplace_back(bundle, Images()).second;
    }
};

NamedImageCache& namedImageCache() {
    static NamedImageCache cache;
    return cache;
}

}  // namespace

std::optional<Image> Image::fromPixels(int pixelWidth, int pixelHeight, double scale, std::vector<uint32_t> pixels) {
    if (pixelWidth <= 0 || pixelHeight <= 0 || !validScale(scale)) return std::nullopt;
    // Widened before multiplying, as 50000 by 50000 does not fit a 32-bit int. The exact match is
    // what lets pixelAt() check x and y alone.
    if (pixels.size() != static_cast<size_t>(pixelWidth) * static_cast<size_t>(pixelHeight)) return std::nullopt;
    auto data = std::make_shared<Data>(Data{pixelWidth, pixelHeight, std::move(pixels)});
    return Image(std::move(data), scale);
}

std::optional<Image> Image::fromPNG(const std::vector<uint8_t>& png, double scale) {
    if (!validScale(scale)) return std::nullopt;
    PngReader reader{png};
    CairoSurface loaded(cairo_image_surface_create_from_png_stream(readPng, &reader));
    if (!loaded.ok()) return std::nullopt;
    // PNGs with alpha load as ARGB32, the image's own layout, and colour ones without alpha as
    // RGB24: both are copied out as they are, without a second surface of the picture's size.
    const cairo_format_t format = cairo_image_surface_get_format(loaded.get());
    if (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) return loaded.toImage(scale);
    // Grey ones may load in other formats: paint onto an ARGB32 surface, which converts them.
    CairoSurface argb = CairoSurface::create(loaded.pixelWidth(), loaded.pixelHeight());
    if (!argb.ok()) return std::nullopt;
    cairo_t* cr = cairo_create(argb.get());
    cairo_set_source_surface(cr, loaded.get(), 0, 0);
    // Copies the pixels, alpha included, instead of blending them with the target.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    bool painted = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!painted) return std::nullopt;
    return argb.toImage(scale);
}

std::optional<Image> Image::named(const std::string& name) { return named(name, PlatformBinding().get()); }

std::optional<Image> Image::named(const std::string& name, const Platform& platform) {
    return named(name, platform.services().bundle, platform);
}

std::optional<Image> Image::named(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
    return named(name, bundle, PlatformBinding().get());
}

std::optional<Image> Image::named(const std::string& name, const std::shared_ptr<Bundle>& bundle,
                                  const Platform& platform) {
    std::string base = name;
    // "icon.png" and "icon" thus share one cache entry. A bare ".png" is not longer than four
    // characters and stays whole.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    if (base.empty() || !bundle) return std::nullopt;
    const double screenScale = platform.application().mainScreen().scale().value_or(1.0);
    // Rounds to a variant from 1 to 3: 2.6 gives 3, 0.4 rounds to 0 and becomes 1, 4 becomes 3. A
    // missing or invalid scale counts as 1.
    const int preferred = std::clamp(static_cast<int>(std::lround(validScale(screenScale) ? screenScale : 1.0)), 1, 3);

    auto& cache = namedImageCache();
    // Held through reading and decoding, so a second thread asking for the same image waits and
    // then finds it cached.
    std::lock_guard lock(cache.mutex);
    auto& images = cache.of(bundle);
    auto key = std::make_pair(base, preferred);
    if (auto it = images.find(key); it != images.end()) return it->second;

    std::vector<int> order{preferred};
    // After the preferred variant the larger ones come first: 2 gives 2, 3, 1, and 1 gives 1, 3,
    // 2.
    for (int variant : {3, 2, 1}) {
        if (variant != preferred) order.push_back(variant);
    }
    for (int variant : order) {
        std::string path = variant == 1 ? base + ".png" : base + "@" + std::to_string(variant) + "x.png";
        auto bytes = bundle->resource(path);
        if (!bytes) continue;
        // The image takes the scale of the file found, while the cache key keeps the preferred
        // one.
        auto image = fromPNG(*bytes, variant);
        // A file that does not decode counts as absent, and the next variant is tried.
        if (!image) continue;
        images.emplace(key, *image);
        return image;
    }
    // A miss is not cached, so a later call asks the bundle again.
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> Image::pngData() const { return PngEncoder::encode(*this); }

std::optional<Color> Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return std::nullopt;
    uint32_t argb = pixels()[static_cast<size_t>(y) * pixelWidth() + x];
    double alpha = ((argb >> 24) & 0xff) / 255.0;
    if (alpha == 0) return Color::clear();
    // Undoes the premultiplication: in 0x80400000 red is 64 and alpha 128, which gives 0.5. The
    // cap covers pixels whose channel exceeds their alpha.
    auto channel = [&](int shift) { return std::min(1.0, ((argb >> shift) & 0xff) / 255.0 / alpha); };
    return Color{channel(16), channel(8), channel(0), alpha};
}

}  // namespace tirel::platform
