#include <tirel/platform/uikit/Renderer.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

// GCC marks an AddressSanitizer build with __SANITIZE_ADDRESS__; clang 14 only answers
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TIREL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TIREL_LEAK_CHECKED 1
#endif
#endif
#if defined(TIREL_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/foundation/Utf8.h"
#include <tirel/platform/uikit/ActivityIndicatorView.h>
#include <tirel/platform/uikit/Button.h>
#include "platform/uikit/CairoSurface.h"
#include <tirel/platform/uikit/ImageView.h>
#include <tirel/platform/uikit/Label.h>
#include <tirel/platform/uikit/View.h>

namespace tirel::platform {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kMaxPixels = 32767;  // cairo's limit for an image surface side

double unit(double v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0); }

void setSource(cairo_t* cr, const Color& color, double alpha = 1) {
    cairo_set_source_rgba(cr, unit(color.red), unit(color.green), unit(color.blue), unit(color.alpha) * alpha);
}

bool finite(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Whether cairo can use the values: a context given a NaN or a singular matrix stops drawing
// for good, and a view scaled to nothing shows nothing anyway.
bool drawable(const View::Presentation& p) {
    const AffineTransform& t = p.transform;
    double det = t.a * t.d - t.b * t.c;
    return finite(p.bounds) && std::isfinite(p.center.x) && std::isfinite(p.center.y) && std::isfinite(t.tx) &&
           std::isfinite(t.ty) && std::isfinite(det) && det != 0 && p.bounds.width() >= 0 && p.bounds.height() >= 0;
}

void boundsPath(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (!(radius > 0)) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
    cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void drawImage(cairo_t* cr, const Image& image, const Rect& r) {
    if (!(r.width() > 0 && r.height() > 0)) return;
    CairoSurface surface = CairoSurface::fromImage(image);
    if (!surface.ok()) return;
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_translate(cr, r.x(), r.y());
    cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
    cairo_set_source_surface(cr, surface.get(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no see-through seam at the edges
    cairo_paint(cr);
    cairo_restore(cr);
}

// The font machinery under cairo keeps process-wide caches that it never frees; in leak-checking
// builds they are not reported, so that real leaks stand out.
class FontCacheAllocations {
public:
#if defined(TIREL_LEAK_CHECKED)
    FontCacheAllocations() { __lsan_disable(); }
    ~FontCacheAllocations() { __lsan_enable(); }
#else
    FontCacheAllocations() = default;
#endif
    FontCacheAllocations(const FontCacheAllocations&) = delete;
    FontCacheAllocations& operator=(const FontCacheAllocations&) = delete;
};

void drawText(cairo_t* cr, const Label& label, const Rect& r) {
    double size = label.fontSize();
    if (label.text().empty() || !std::isfinite(size) || size <= 0) return;
    // Invalid UTF-8 would put the cairo context into an error state: draw U+FFFD instead.
    std::string text = Utf8::repaired(label.text());
    [[maybe_unused]] FontCacheAllocations fontCaches;
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_select_font_face(cr, Renderer::kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    double x = r.x();
    if (label.textAlignment() == Label::Alignment::center) x += (r.width() - extents.x_advance) / 2;
    if (label.textAlignment() == Label::Alignment::right) x += r.width() - extents.x_advance;
    double baseline = r.y() + (r.height() - (font.ascent + font.descent)) / 2 + font.ascent;
    setSource(cr, label.textColor());
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Twelve spokes fading round the circle.
void drawSpinner(cairo_t* cr, const ActivityIndicatorView& spinner, const Rect& r) {
    double outer = std::min(r.width(), r.height()) / 2;
    if (!(outer > 0)) return;
    Color color = spinner.style() == ActivityIndicatorView::Style::gray ? Color{0.5, 0.5, 0.5, 1} : Color::white();
    cairo_save(cr);
    cairo_translate(cr, r.midX(), r.midY());
    cairo_set_line_width(cr, outer * 0.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        double angle = i * kPi / 6;
        double c = std::cos(angle), s = std::sin(angle);
        setSource(cr, color, 1.0 - i * 0.06);
        cairo_move_to(cr, c * outer * 0.45, s * outer * 0.45);
        cairo_line_to(cr, c * outer * 0.85, s * outer * 0.85);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawContent(cairo_t* cr, const View& view, const Rect& r) {
    if (auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        if (imageView->image()) drawImage(cr, *imageView->image(), r);
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        if (auto image = button->currentBackgroundImage()) drawImage(cr, *image, r);
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        drawText(cr, *label, r);
    } else if (auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&view)) {
        drawSpinner(cr, *spinner, r);
    }
}

// Where a limited draw is in the drawing order (see Renderer::limitTo).
struct Stretch {
    Renderer::Span span;
    bool started = false;
    bool ended = false;

    // Whether `view` itself is drawn; false for the span's ends, which are passed over whole.
    bool drawsOwnContent(const View& view) {
        if (&view == span.after) {
            started = true;
            return false;
        }
        if (&view == span.before) ended = true;
        return started && !ended;
    }
    bool skipsTree(const View& view) const { return ended || &view == span.after || &view == span.before; }
};

// Draws `view` in its superview's coordinates; with a stretch, only the part of it inside.
void drawTree(cairo_t* cr, const View& view, Stretch* stretch) {
    if (stretch && stretch->skipsTree(view)) {
        stretch->drawsOwnContent(view);
        return;
    }
    if (view.isHidden()) return;
    const View::Presentation p = view.presentation();
    if (!(p.alpha > 0) || !drawable(p)) return;
    const Rect& bounds = p.bounds;
    const AffineTransform& t = p.transform;

    cairo_save(cr);
    // Into the view's own coordinates: its centre lands on `center`, turned by its transform.
    cairo_translate(cr, p.center.x, p.center.y);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &matrix);
    cairo_translate(cr, -(bounds.x() + bounds.width() / 2), -(bounds.y() + bounds.height() / 2));

    const bool group = p.alpha < 1;  // the subtree is blended as one picture
    if (group) cairo_push_group(cr);
    const double radius = std::isfinite(view.cornerRadius()) ? view.cornerRadius() : 0;
    const bool own = !stretch || stretch->drawsOwnContent(view);
    if (auto background = view.backgroundColor(); own && background && background->alpha > 0) {
        boundsPath(cr, bounds, radius);
        setSource(cr, *background);
        cairo_fill(cr);
    }
    if (view.clipsToBounds()) {
        boundsPath(cr, bounds, radius);
        cairo_clip(cr);
    }
    if (own) drawContent(cr, view, bounds);
    for (const auto& subview : view.subviews()) drawTree(cr, *subview, stretch);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, p.alpha);
    }
    cairo_restore(cr);
}

struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}  // namespace

// The pixels are ours and cairo draws into them, so that the picture can leave as an Image
// without a copy; a recording canvas has a recording surface instead. Members in this order:
// the context goes first, the pixels last.
struct Renderer::Canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    CairoSurface surface{nullptr};
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> recording;
    std::unique_ptr<cairo_t, ContextDeleter> context;
};

Renderer::Renderer(Size size, double scale, Output output) : scale_(scale) {
    if (!std::isfinite(scale) || scale <= 0 || !std::isfinite(size.width) || !std::isfinite(size.height)) return;
    // Rounded up, but 320 points at scale 3 stay 960 pixels whatever the last bit says.
    double w = std::ceil(size.width * scale - 1e-9), h = std::ceil(size.height * scale - 1e-9);
    if (w < 1 || h < 1 || w > kMaxPixels || h > kMaxPixels) return;
    const int width = static_cast<int>(w), height = static_cast<int>(h);
    // One 32-bit word per pixel with no padding, which is the Image's layout too.
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4) return;
    auto canvas = std::make_unique<Canvas>();
    canvas->width = width;
    canvas->height = height;
    cairo_surface_t* target = nullptr;
    if (output == Output::picture) {
        const cairo_rectangle_t extents{0, 0, w, h};
        canvas->recording.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        if (cairo_surface_status(canvas->recording.get()) != CAIRO_STATUS_SUCCESS) return;
        target = canvas->recording.get();
    } else {
        canvas->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);  // transparent
        canvas->surface = CairoSurface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(canvas->pixels.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4));
        if (!canvas->surface.ok()) return;
        target = canvas->surface.get();
    }
    canvas->context.reset(cairo_create(target));
    if (cairo_status(canvas->context.get()) != CAIRO_STATUS_SUCCESS) return;
    canvas_ = std::move(canvas);
}

Renderer::~Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;

void Renderer::draw(View& view) {
    if (!canvas_) return;
    view.layoutIfNeeded();
    cairo_t* cr = canvas_->context.get();
    cairo_save(cr);
    cairo_scale(cr, scale_, scale_);
    if (span_) {
        Stretch stretch{*span_, spanStarted_, spanEnded_};
        drawTree(cr, view, &stretch);
        spanStarted_ = stretch.started;
        spanEnded_ = stretch.ended;
    } else {
        drawTree(cr, view, nullptr);
    }
    cairo_restore(cr);
}

void Renderer::limitTo(Span span) {
    span_ = span;
    spanStarted_ = span.after == nullptr;
    spanEnded_ = false;
}

std::optional<Image> Renderer::takeImage() {
    if (canvas_ && canvas_->recording) {
        auto picture = takePicture();
        return picture ? picture->image() : std::nullopt;
    }
    if (!canvas_) return std::nullopt;
    const std::unique_ptr<Canvas> canvas = std::move(canvas_);
    if (cairo_status(canvas->context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    // cairo is done with the pixels once its context and surface are gone.
    canvas->context.reset();
    cairo_surface_flush(canvas->surface.get());
    canvas->surface = CairoSurface(nullptr);
    return Image::fromPixels(canvas->width, canvas->height, scale_, std::move(canvas->pixels));
}

std::optional<Picture> Renderer::takePicture() {
    if (!canvas_ || !canvas_->recording) return std::nullopt;
    const std::unique_ptr<Canvas> canvas = std::move(canvas_);
    if (cairo_status(canvas->context.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    canvas->context.reset();
    return Picture(canvas->recording.release(), canvas->width, canvas->height, scale_);
}

void Renderer::prepareFonts() {
    [[maybe_unused]] FontCacheAllocations fontCaches;
    const CairoSurface surface = CairoSurface::create(1, 1);
    if (!surface.ok()) return;
    const std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));
    cairo_t* cr = context.get();
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 17);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "Ag 支付", &extents);
}

std::optional<Image> Renderer::render(View& view, Size size, double scale) {
    Renderer renderer(size, scale);
    renderer.draw(view);
    return renderer.takeImage();
}

}  // namespace tirel::platform
