/*
 * Encodes packed rows as a PNG in memory and turns pixel words into such rows. libpng hands its
 * output to appendPng() piece by piece, which adds it to the caller's vector. That vector is not
 * cleared first, and after a failure it keeps the bytes written so far.
 */
#include "bench/support/BarePng.h"

#include <png.h>

namespace tirel::bench {

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

// Free of objects with destructors, which a long jump from libpng's error handling would skip.
bool writePngBare(const uint8_t* rows, int width, int height, bool opaque, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng's errors jump back to this line with a non-zero value. `png` and `info` are set
    // before it and not changed between here and a jump, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, nullptr);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows have no gap between them: 320 pixels take 960 bytes opaque and 1280 with alpha.
    const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<uint8_t> rgbRowsOf(const uint32_t* pixels, size_t count) {
    std::vector<uint8_t> rgb;
    rgb.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        // 0xFF336699 becomes 33 66 99. Alpha can be dropped because premultiplying changes nothing
        // in an opaque pixel.
        const uint32_t p = pixels[i];
        rgb.push_back(static_cast<uint8_t>(p >> 16));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p));
    }
    return rgb;
}

}  // namespace tirel::bench
