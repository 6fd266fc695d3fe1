#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tirel::bench {

// PNG through bare libpng on the calling thread, as the SDK's encoder sets it up: 8 bits, zlib
// level 1, the "up" filter. `rows` are RGB (opaque) or RGBA rows, packed. False if libpng
// fails. Any thread.
bool writePngBare(const uint8_t* rows, int width, int height, bool opaque, std::vector<uint8_t>* out);
// Premultiplied native-endian ARGB pixels of an opaque picture as packed RGB rows.
std::vector<uint8_t> rgbRowsOf(const uint32_t* pixels, size_t count);

}  // namespace tirel::bench
