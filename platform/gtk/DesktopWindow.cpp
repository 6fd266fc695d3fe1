#include "platform/gtk/DesktopWindow.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cmath>
#include <vector>

#include "platform/gtk/ScreenLayers.h"
#include "platform/gtk/WebViewPlacer.h"
#include <tirel/platform/uikit/Application.h>
#include "platform/uikit/CairoSurface.h"

namespace tirel::platform {

namespace {

constexpr guint kFrameMilliseconds = 16;

// An address for the log line: scheme, host and path; the query and fragment may carry a
// signed list, so only their presence is said.
std::string shownAddress(const std::string& url) {
    const size_t cut = url.find_first_of("?#");
    if (cut == std::string::npos) return url;
    return url.substr(0, cut) + " (query left out)";
}

std::optional<Image> imageOf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return std::nullopt;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = data + y * stride + x * channels;
            const uint32_t a = alpha ? p[3] : 255;
            auto pre = [a](guchar c) { return static_cast<uint32_t>((c * a + 127) / 255); };
            pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    return Image::fromPixels(width, height, 1, std::move(pixels));
}

}  // namespace

struct DesktopWindow::Impl {
    Impl(Application& app, Options opts)
        : application(app),
          options(std::move(opts)),
          layers(app, options.profile.screen),
          touches(layers) {}

    Application& application;
    Options options;
    ScreenLayers layers;
    TouchDispatcher touches;
    TouchDispatcher::Outcome lastTouch;
    GtkWidget* window = nullptr;
    GtkWidget* stage = nullptr;
    GtkWidget* canvas = nullptr;
    GtkWidget* logLine = nullptr;
    std::unique_ptr<WebViewPlacer> placer;
    guint timer = 0;
    bool closed = false;
    long frames = 0;
    long touchesEnded = 0;

    int width() const { return static_cast<int>(std::lround(options.profile.screen.width)); }
    int height() const { return static_cast<int>(std::lround(options.profile.screen.height)); }

    void refresh() {
        placer->sync(layers.layers());
        gtk_widget_queue_draw(canvas);
    }

    static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const int scale = gtk_widget_get_scale_factor(widget);
        const auto image = self->layers.render(scale);
        if (!image) return TRUE;
        CairoSurface surface = CairoSurface::fromImage(*image);
        if (!surface.ok()) return TRUE;
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, surface.get(), 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        ++self->frames;
        return TRUE;
    }

    static gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
        self->touches.press({event->x, event->y});
        self->refresh();
        return TRUE;
    }

    static gboolean onRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event->button != 1) return FALSE;
        self->lastTouch = self->touches.release({event->x, event->y});
        ++self->touchesEnded;
        self->refresh();
        return TRUE;
    }

    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event->keyval != GDK_KEY_F2) return FALSE;  // everything else goes to the focused page
        self->turnDevice();
        return TRUE;
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<Impl*>(data)->closed = true;
        gtk_widget_hide(static_cast<Impl*>(data)->window);
        return TRUE;  // the window is destroyed with this object, not by GTK
    }

    static gboolean onFrame(gpointer data) {
        static_cast<Impl*>(data)->refresh();
        return G_SOURCE_CONTINUE;
    }

    void turnDevice() {
        const int next = application.statusBarOrientation() == 1 ? 3 : 1;
        application.setStatusBarOrientation(next);
        gtk_label_set_text(GTK_LABEL(logLine), next == 1 ? "device turned: portrait" : "device turned: landscape");
        refresh();
    }
};

bool DesktopWindow::openDisplay(std::string& why) {
    static const bool opened = gtk_init_check(nullptr, nullptr);
    if (!opened) why = "no display to open (DISPLAY is not set or cannot be reached)";
    return opened;
}

DesktopWindow::DesktopWindow(Application& application, Options options)
    : impl_(std::make_unique<Impl>(application, std::move(options))) {
    Impl& s = *impl_;
    s.options.profile.applyTo(application);
    application.setSystemOpener([impl = impl_.get()](const std::string& url) {
        gtk_label_set_text(GTK_LABEL(impl->logLine), ("not opened here: " + shownAddress(url)).c_str());
    });

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_ref_sink(s.window);
    gtk_window_set_title(GTK_WINDOW(s.window), s.options.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(s.window), column);

    // A layout, not a fixed container: its size stays the screen's whatever its children
    // stick out (a cashier sliding in), and it clips them.
    s.stage = gtk_layout_new(nullptr, nullptr);
    gtk_widget_set_size_request(s.stage, s.width(), s.height());
    gtk_box_pack_start(GTK_BOX(column), s.stage, FALSE, FALSE, 0);
    s.canvas = gtk_drawing_area_new();
    gtk_widget_set_size_request(s.canvas, s.width(), s.height());
    gtk_widget_add_events(s.canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    gtk_layout_put(GTK_LAYOUT(s.stage), s.canvas, 0, 0);

    s.logLine = gtk_label_new("");
    gtk_label_set_ellipsize(GTK_LABEL(s.logLine), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(s.logLine), 0);
    // As wide as the stage with its margin, so that the window is the stage's width.
    gtk_widget_set_size_request(s.logLine, s.width() - 4, -1);
    gtk_widget_set_margin_start(s.logLine, 4);
    gtk_box_pack_start(GTK_BOX(column), s.logLine, FALSE, FALSE, 2);

    g_signal_connect(s.canvas, "draw", G_CALLBACK(Impl::onDraw), &s);
    g_signal_connect(s.canvas, "button-press-event", G_CALLBACK(Impl::onPress), &s);
    g_signal_connect(s.canvas, "button-release-event", G_CALLBACK(Impl::onRelease), &s);
    g_signal_connect(s.window, "key-press-event", G_CALLBACK(Impl::onKey), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(Impl::onDelete), &s);

    s.placer = std::make_unique<WebViewPlacer>(GTK_LAYOUT(s.stage), s.options.webViews);
    s.timer = g_timeout_add(kFrameMilliseconds, Impl::onFrame, &s);
}

DesktopWindow::~DesktopWindow() {
    Impl& s = *impl_;
    g_source_remove(s.timer);
    impl_->application.setSystemOpener(nullptr);
    s.placer.reset();  // gives the web views' widgets back before the window goes
    g_signal_handlers_disconnect_by_data(s.canvas, &s);
    g_signal_handlers_disconnect_by_data(s.window, &s);
    gtk_widget_destroy(s.window);
    g_object_unref(s.window);
}

void DesktopWindow::show() {
    gtk_widget_show_all(impl_->window);
    impl_->closed = false;
    impl_->refresh();
}

bool DesktopWindow::isClosed() const { return impl_->closed; }

void DesktopWindow::showLog(const std::string& text) { gtk_label_set_text(GTK_LABEL(impl_->logLine), text.c_str()); }

std::string DesktopWindow::logText() const { return gtk_label_get_text(GTK_LABEL(impl_->logLine)); }

void DesktopWindow::turnDevice() { impl_->turnDevice(); }

void DesktopWindow::refresh() { impl_->refresh(); }

Size DesktopWindow::stageSize() const {
    GtkAllocation stage;
    gtk_widget_get_allocation(impl_->stage, &stage);
    return {static_cast<double>(stage.width), static_cast<double>(stage.height)};
}

long DesktopWindow::framesDrawn() const { return impl_->frames; }

std::optional<Image> DesktopWindow::rendering() { return impl_->layers.render(1); }

std::optional<Image> DesktopWindow::picture() const {
    GdkWindow* window = gtk_widget_get_window(impl_->canvas);
    if (!window || !gtk_widget_get_mapped(impl_->canvas)) return std::nullopt;
    // The stage's top-level window holds the canvas and the web views' widgets.
    GdkWindow* top = gtk_widget_get_window(impl_->window);
    GtkAllocation stage;
    gtk_widget_get_allocation(impl_->stage, &stage);
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(top, stage.x, stage.y, impl_->width(), impl_->height());
    auto image = imageOf(pixbuf);
    if (pixbuf) g_object_unref(pixbuf);
    return image;
}

std::optional<Point> DesktopWindow::displayPoint(Point stagePoint) const {
    GdkWindow* window = gtk_widget_get_window(impl_->canvas);
    if (!window || !gtk_widget_get_mapped(impl_->canvas)) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    return Point{x + stagePoint.x, y + stagePoint.y};
}

const std::vector<WebViewPlacer::Placed>& DesktopWindow::placedWebViews() const { return impl_->placer->placed(); }

TouchDispatcher& DesktopWindow::touches() { return impl_->touches; }

const TouchDispatcher::Outcome& DesktopWindow::lastTouch() const { return impl_->lastTouch; }

long DesktopWindow::touchesEnded() const { return impl_->touchesEnded; }

}  // namespace tirel::platform
