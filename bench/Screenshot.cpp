// The wallet hand-off's screenshot: a 640 x 1136 picture of a flat interface (320 x 568 points
// at scale 2: a coloured page, a bar, buttons and labels), drawn (or recorded, as the hand-off
// does on the run loop) and encoded as PNG. The encode is measured against bare libpng writing
// the same pixels with the same filter and deflate level on one thread, the drawing and the
// recording against bare cairo filling the same rectangles and showing the same texts.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <png.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tirel/platform/uikit/View.h>

#include "bench/support/MemoryHost.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Renderer.h"

namespace {

using tirel::platform::Color;
using tirel::platform::Image;
using tirel::platform::Rect;
using tirel::platform::Size;

constexpr Size kScreen{320, 568};
constexpr double kScale = 2;

struct Box {
    Rect frame;
    Color color;
};

// The rectangles of the interface, in points.
std::vector<Box> boxes() {
    std::vector<Box> out = {{Rect(0, 0, 320, 568), {0.95, 0.95, 0.96, 1}}, {Rect(0, 0, 320, 64), {0.1, 0.45, 0.9, 1}}};
    for (int i = 0; i < 6; ++i) out.push_back({Rect(16, 88 + i * 72, 288, 56), {1, 1, 1, 1}});
    out.push_back({Rect(16, 500, 288, 44), {0.1, 0.45, 0.9, 1}});
    return out;
}

std::shared_ptr<tirel::platform::View> page() {
    tirel::bench::installMemoryHost();
    auto root = tirel::platform::View::create(Rect(0, 0, kScreen.width, kScreen.height));
    const auto all = boxes();
    root->setBackgroundColor(all[0].color);
    for (size_t i = 1; i < all.size(); ++i) {
        auto view = tirel::platform::View::create(all[i].frame);
        view->setBackgroundColor(all[i].color);
        root->addSubview(view);
    }
    for (int i = 0; i < 6; ++i) {
        auto label = tirel::platform::Label::create(Rect(32, 100 + i * 72, 256, 32));
        label->setText("商品 " + std::to_string(i + 1) + " · 6.00 元");
        root->addSubview(label);
    }
    return root;
}

Image screenImage() { return *tirel::platform::Renderer::render(*page(), kScreen, kScale); }

// The page with bare cairo: the same rectangles, and the labels' texts in the same font and
// size at the same places.
void drawBare(cairo_t* cr, const std::vector<Box>& all) {
    cairo_scale(cr, kScale, kScale);
    for (const Box& box : all) {
        cairo_set_source_rgba(cr, box.color.red, box.color.green, box.color.blue, box.color.alpha);
        cairo_rectangle(cr, box.frame.x(), box.frame.y(), box.frame.width(), box.frame.height());
        cairo_fill(cr);
    }
    cairo_select_font_face(cr, tirel::platform::Renderer::kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 17);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    for (int i = 0; i < 6; ++i) {
        const std::string text = "商品 " + std::to_string(i + 1) + " · 6.00 元";
        cairo_move_to(cr, 32, 122 + i * 72);
        cairo_show_text(cr, text.c_str());
    }
}

void ScreenshotDraw(benchmark::State& state) {
    const auto root = page();
    for (auto _ : state) benchmark::DoNotOptimize(tirel::platform::Renderer::render(*root, kScreen, kScale));
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotDraw)->Unit(benchmark::kMillisecond);

void ScreenshotDraw_Bare(benchmark::State& state) {
    const auto all = boxes();
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1136);
        cairo_t* cr = cairo_create(surface);
        drawBare(cr, all);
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
        tirel::platform::Renderer renderer(kScreen, kScale, tirel::platform::Renderer::Output::picture);
        renderer.draw(*root);
        benchmark::DoNotOptimize(renderer.takePicture());
    }
    state.SetLabel("640x1136");
}
BENCHMARK(ScreenshotRecord)->Unit(benchmark::kMillisecond);

void ScreenshotRecord_Bare(benchmark::State& state) {
    const auto all = boxes();
    const cairo_rectangle_t extents{0, 0, 640, 1136};
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* cr = cairo_create(surface);
        drawBare(cr, all);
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

void appendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// One PNG of the rows through libpng; free of objects with destructors, which a long jump
// from libpng's error handling would skip.
bool writeBare(const uint8_t* rows, int width, int height, bool opaque, std::vector<uint8_t>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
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
    const size_t rowBytes = static_cast<size_t>(width) * (opaque ? 3 : 4);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Bare libpng on one thread: the rows ready to write (RGB, as the picture is opaque), zlib
// level 1 with the up filter.
void ScreenshotEncode_Bare(benchmark::State& state) {
    const Image image = screenImage();
    const int width = image.pixelWidth(), height = image.pixelHeight();
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (const uint32_t p : image.pixels()) {
        rgb.push_back(static_cast<uint8_t>(p >> 16));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out;
        if (!writeBare(rgb.data(), width, height, true, &out)) {
            state.SkipWithError("libpng failed");
            break;
        }
        bytes = out.size();
    }
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(ScreenshotEncode_Bare)->Unit(benchmark::kMillisecond);

}  // namespace
