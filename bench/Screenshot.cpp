// The wallet hand-off's screenshot: a 640 x 1136 picture of a flat interface (320 x 568 points
// at scale 2: a coloured page, a bar, buttons and labels), drawn (or recorded, as the hand-off
// does on the run loop) and encoded as PNG. The encode is measured against bare libpng writing
// the same pixels with the same filter and deflate level on one thread, the drawing and the
// recording against bare cairo filling the same rectangles and showing the same texts.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/uikit/View.h>

#include "bench/support/BarePng.h"
#include "bench/support/InterfacePage.h"
#include "bench/support/MemoryHost.h"
#include <tirel/platform/uikit/Image.h>
#include <tirel/platform/uikit/Renderer.h>

namespace {

using tirel::platform::Image;
using tirel::bench::kPageScale;
using tirel::bench::kPageSize;

std::shared_ptr<tirel::platform::View> page() {
    tirel::bench::installMemoryHost();
    return tirel::bench::interfacePage();
}

Image screenImage() { return *tirel::platform::Renderer::render(*page(), kPageSize, kPageScale); }

void ScreenshotDraw(benchmark::State& state) {
    const auto root = page();
    for (auto _ : state) benchmark::DoNotOptimize(tirel::platform::Renderer::render(*root, kPageSize, kPageScale));
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotDraw)->Unit(benchmark::kMillisecond);

void ScreenshotDraw_Bare(benchmark::State& state) {
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
        cairo_t* cr = cairo_create(surface);
        tirel::bench::drawInterfacePageBare(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_surface_destroy(surface);
    }
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotDraw_Bare)->Unit(benchmark::kMillisecond);

// What the hand-off itself leaves on the run loop: the screen recorded, its pixels made later
// on the work queue.
void ScreenshotRecord(benchmark::State& state) {
    const auto root = page();
    for (auto _ : state) {
        tirel::platform::Renderer renderer(kPageSize, kPageScale, tirel::platform::Renderer::Output::picture);
        renderer.draw(*root);
        benchmark::DoNotOptimize(renderer.takePicture());
    }
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotRecord)->Unit(benchmark::kMillisecond);

void ScreenshotRecord_Bare(benchmark::State& state) {
    const cairo_rectangle_t extents{0, 0, 640, 1136};
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(surface);
        tirel::bench::drawInterfacePageBare(cr);
        cairo_destroy(cr);
        benchmark::DoNotOptimize(surface);
        cairo_surface_destroy(surface);
    }
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotRecord_Bare)->Unit(benchmark::kMillisecond);

void ScreenshotEncode(benchmark::State& state) {
    const Image image = screenImage();
    size_t bytes = 0;
    for (auto _ : state) bytes = image.pngData()->size();
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ScreenshotEncode)->Unit(benchmark::kMillisecond);

// Bare libpng on one thread: the rows ready to write (RGB, as the picture is opaque), zlib
// level 1 with the up filter.
void ScreenshotEncode_Bare(benchmark::State& state) {
    const Image image = screenImage();
    const int width = image.pixelWidth(), height = image.pixelHeight();
    const std::vector<uint8_t> rgb = tirel::bench::rgbRowsOf(image.pixels().data(), image.pixels().size());
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!tirel::bench::writePngBare(rgb.data(), width, height, true, &out)) {
            state.SkipWithError("libpng failed");
            break;
        }
        bytes = out.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ScreenshotEncode_Bare)->Unit(benchmark::kMillisecond);

}  // namespace
