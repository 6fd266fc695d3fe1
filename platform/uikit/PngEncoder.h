#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <tirel/platform/uikit/Image.h>

namespace tirel::platform {

// Writes an Image as an 8-bit PNG: RGB when every pixel is opaque, else RGBA with straight
// alpha, as the format wants it (decoding gives back the same premultiplied pixels). Tuned for
// pictures of the interface, which are large, flat, mostly opaque and taken while the user
// waits: the "up" filter, which turns a row that repeats the one above into zeros, and zlib's
// fastest level, with a tall picture deflated in strips on up to four threads (each strip a
// complete run of deflate blocks, joined into one stream; encode() returns once all are done).
// libpng writes the header and frames the stream. Stateless; any thread.
class PngEncoder {
public:
    // Nothing if libpng fails (it does not for an image that exists, short of memory).
    static std::optional<std::vector<uint8_t>> encode(const Image& image);
};

}  // namespace tirel::platform
