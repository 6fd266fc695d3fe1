#include "platform/uikit/PngEncoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <system_error>
#include <thread>

namespace tirel::platform {

namespace {

// Rows per strip at the least: below that a thread costs more than it saves.
constexpr int kMinRowsPerStrip = 128;
constexpr unsigned kMaxStrips = 4;
// The zlib header of a stream with a 32 KiB window at the fastest level, and the size of the
// IDAT chunks the stream is cut into.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr size_t kIdatChunk = 256 * 1024;
constexpr size_t kFirstOutput = 16 * 1024;
constexpr png_byte kUpFilter = 2;

bool isOpaque(const std::vector<uint32_t>& pixels) {
    uint32_t all = 0xff000000;
    for (uint32_t p : pixels) all &= p;
    return (all >> 24) == 0xff;
}

// One row of premultiplied ARGB words as the PNG's bytes: RGB for an opaque picture, else RGBA
// with straight alpha, rounded to nearest (so that premultiplying again on decoding gives the
// same words).
void convertRow(const uint32_t* pixels, int width, bool opaque, uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = pixels[x];
        const uint32_t alpha = p >> 24;
        if (opaque) {
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
            out += 3;
            continue;
        }
        if (alpha == 0xff) {
            out[0] = static_cast<uint8_t>(p >> 16);
            out[1] = static_cast<uint8_t>(p >> 8);
            out[2] = static_cast<uint8_t>(p);
        } else if (alpha == 0) {
            out[0] = out[1] = out[2] = 0;
        } else {
            out[0] = static_cast<uint8_t>((((p >> 16) & 0xff) * 255 + alpha / 2) / alpha);
            out[1] = static_cast<uint8_t>((((p >> 8) & 0xff) * 255 + alpha / 2) / alpha);
            out[2] = static_cast<uint8_t>(((p & 0xff) * 255 + alpha / 2) / alpha);
        }
        out[3] = static_cast<uint8_t>(alpha);
        out += 4;
    }
}

// Rows [first, end) filtered with "up" and deflated on their own: a raw deflate stream that
// ends on a byte boundary without a final block (a sync flush), or with the final block for
// the last strip, so that the strips in order make one stream. `adler` is the Adler-32 of the
// strip's filtered bytes.
struct Strip {
    int first = 0, end = 0;
    bool last = false;
    std::vector<uint8_t> deflated;
    uLong adler = 0;
    size_t filteredBytes = 0;
    bool ok = false;
};

void deflateStrip(const Image& image, bool opaque, Strip& strip) {
    const int width = image.pixelWidth();
    const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
    const uint32_t* pixels = image.pixels().data();
    // The row above the first one; the picture's first row has zeros above it.
    std::vector<uint8_t> above(rowBytes, 0), row(rowBytes), line(rowBytes + 1);
    if (strip.first > 0) convertRow(pixels + static_cast<size_t>(strip.first - 1) * width, width, opaque, above.data());

    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    strip.adler = adler32(0, nullptr, 0);
    // A flat picture deflates to a few per cent of its size: the output starts small and
    // doubles when full, rather than claiming (and zeroing) the bound of the whole strip.
    const size_t bound = deflateBound(&z, (rowBytes + 1) * (strip.end - strip.first)) + 16;
    strip.deflated.resize(std::min(bound, std::max<size_t>(kFirstOutput, bound / 32)));
    z.next_out = strip.deflated.data();
    z.avail_out = static_cast<uInt>(strip.deflated.size());
    bool ok = true;
    for (int y = strip.first; y < strip.end && ok; ++y) {
        convertRow(pixels + static_cast<size_t>(y) * width, width, opaque, row.data());
        line[0] = kUpFilter;
        for (size_t i = 0; i < rowBytes; ++i) line[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
        std::swap(above, row);
        strip.adler = adler32(strip.adler, line.data(), static_cast<uInt>(line.size()));
        strip.filteredBytes += line.size();
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        const bool lastRow = y + 1 == strip.end;
        const int flush = !lastRow ? Z_NO_FLUSH : strip.last ? Z_FINISH : Z_SYNC_FLUSH;
        int rc = Z_OK;
        // deflate() stops when the output is full; it is called again with more room until
        // it stops with room to spare, which means it has taken all the input (and finished).
        do {
            if (z.avail_out == 0) {
                const size_t used = strip.deflated.size();
                strip.deflated.resize(used * 2);
                z.next_out = strip.deflated.data() + used;
                z.avail_out = static_cast<uInt>(used);
            }
            rc = deflate(&z, flush);
        } while ((rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_out == 0);
        ok = z.avail_in == 0 && (flush == Z_FINISH ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR);
    }
    strip.deflated.resize(strip.deflated.size() - z.avail_out);
    deflateEnd(&z);
    strip.ok = ok;
}

// Deflates every strip, the first on this thread and the others on threads of their own (or
// here too when no thread can be started).
void deflateStrips(const Image& image, bool opaque, std::vector<Strip>& strips) {
    std::vector<std::thread> workers;
    for (size_t i = 1; i < strips.size(); ++i) {
        try {
            workers.emplace_back(deflateStrip, std::cref(image), opaque, std::ref(strips[i]));
        } catch (const std::system_error&) {
            deflateStrip(image, opaque, strips[i]);
        }
    }
    deflateStrip(image, opaque, strips[0]);
    for (auto& worker : workers) worker.join();
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng reports failure by calling this, which must not return: back to writeFile's setjmp.
[[noreturn]] void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// The signature and header through libpng, then the zlib stream as IDAT chunks and the end
// chunk, which libpng frames and checksums. Kept free of objects with destructors, which a long
// jump would skip.
bool writeFile(png_structp png, png_infop info, const Image& image, bool opaque, const std::vector<uint8_t>* stream,
               std::vector<uint8_t>* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, appendBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.pixelWidth()), static_cast<png_uint_32>(image.pixelHeight()),
                 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (size_t at = 0; at < stream->size(); at += kIdatChunk) {
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), stream->data() + at,
                        std::min(kIdatChunk, stream->size() - at));
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> PngEncoder::encode(const Image& image) {
    const bool opaque = isOpaque(image.pixels());
    const int height = image.pixelHeight();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int count =
        static_cast<int>(std::clamp<unsigned>(std::min(cores, kMaxStrips), 1, std::max(1, height / kMinRowsPerStrip)));
    std::vector<Strip> strips(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        strips[i].first = height * i / count;
        strips[i].end = height * (i + 1) / count;
        strips[i].last = i + 1 == count;
    }
    deflateStrips(image, opaque, strips);

    std::vector<uint8_t> stream(std::begin(kZlibHeader), std::end(kZlibHeader));
    uLong adler = adler32(0, nullptr, 0);
    for (const Strip& strip : strips) {
        if (!strip.ok) return std::nullopt;
        stream.insert(stream.end(), strip.deflated.begin(), strip.deflated.end());
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filteredBytes));
    }
    for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<uint8_t>(adler >> shift));

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> out;
    out.reserve(stream.size() + 1024);
    const bool written = info && writeFile(png, info, image, opaque, &stream, &out);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!written) return std::nullopt;
    return out;
}

}  // namespace tirel::platform
