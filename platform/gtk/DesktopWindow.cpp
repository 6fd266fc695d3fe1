/*
 * Mirrors the application's screen into a GTK window and feeds clicks and keys back. A timer calls
 * update(), which compares a fingerprint of the screen with the last one drawn and, on a change,
 * places the web views, stacks canvases between them and hands each canvas its slice of the
 * picture. Clicks reach the touch dispatcher through the canvases and trigger an update at once.
 * GTK handlers, the timer and the system opener hold a raw pointer to Impl, so the destructor
 * detaches them before Impl goes.
 */
#include <tirel/platform/gtk/DesktopWindow.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <cmath>
#include <deque>
#include <vector>

#include "platform/gtk/SceneFingerprint.h"
#include <tirel/platform/gtk/ScreenLayers.h>
#include "platform/gtk/StageCanvas.h"
#include "platform/gtk/StageSlices.h"
#include <tirel/platform/gtk/WebViewPlacer.h>
#include "platform/gtk/WidgetStacking.h"
#include <tirel/platform/uikit/Application.h>
#include "platform/uikit/InterfaceRotation.h"
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {

namespace {

// How often the window looks for a change of the screen: every frame while things change, a
// few times a second once nothing has for a second.
constexpr guint kFrameMilliseconds = 16;
constexpr guint kIdleMilliseconds = 50;
// 60 checks of 16 ms are 0.96 s without a change.
constexpr long kChecksBeforeIdle = 60;
constexpr int kLogHeight = 96;
constexpr size_t kMostLogLines = 300;

// An address for the log: scheme, host and path; the query and fragment may carry a signed
// list, so only their presence is said.
std::string shownAddress(const std::string& url) {
    // "a/b?c=1" is shown as "a/b (query left out)"; a fragment alone gets the same note.
    const size_t cut = url.find_first_of("?#");
    if (cut == std::string::npos) return url;
    return url.substr(0, cut) + " (query left out)";
}

// Copies the pixels into premultiplied ARGB words, one per pixel. The caller keeps its reference
// to the pixbuf and must release it; null gives nothing.
std::optional<Image> imageOf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return std::nullopt;
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by the stride, since a row may be padded beyond width times
            // channels.
            const guchar* p = data + y * stride + x * channels;
            const uint32_t a = alpha ? p[3] : 255;
            // Adding 127 rounds to the nearest: 200 at alpha 128 is (25600 + 127) / 255 = 100.
            auto pre = [a](guchar c) { return static_cast<uint32_t>((c * a + 127) / 255); };
            pixels[static_cast<size_t>(y) * width + x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    return Image::fromPixels(width, height, 1, std::move(pixels));
}

int whole(double points) { return static_cast<int>(std::lround(points)); }

}  // namespace

// `touches` is built from `layers`, and members are initialised in declaration order, so `layers`
// must stay above it.
struct DesktopWindow::Impl {
    Impl(Application& app, Options opts) : application(app), options(std::move(opts)), layers(app), touches(layers) {}

    Application& application;
    Options options;
    ScreenLayers layers;
    TouchDispatcher touches;
    TouchDispatcher::Outcome lastTouch;
    GtkWidget* window = nullptr;
    GtkWidget* stage = nullptr;
    GtkWidget* logView = nullptr;
    GtkWidget* logScroll = nullptr;
    std::deque<std::string> log;
    std::unique_ptr<StageCanvas> base;
    // One above each page on the stage, in the pages' order.
    std::vector<std::unique_ptr<StageCanvas>> overlays;
    std::unique_ptr<WebViewPlacer> placer;
    WidgetStacking stacking;
    // Set when the last stacking did not succeed; it keeps update() from returning early, so the
    // next check tries again even if the screen is unchanged.
    bool stackingPending = false;
    std::optional<uint64_t> drawn;  // the fingerprint of what the canvases show
    Size stageSize;
    guint timer = 0;
    // The interval now running; 0 before the first pace(), so that call starts the timer.
    guint timerMilliseconds = 0;
    long unchangedChecks = 0;
    bool closed = false;
    long checks = 0;
    long touchesEnded = 0;

    // Looks for a change of the screen; places and draws only when there is one (or `force`).
    void update(bool force) {
        ++checks;
        const Size screen = layers.screen();
        const auto list = layers.layers();
        const uint64_t fingerprint = SceneFingerprint::of(list, screen);
        // `drawn` is empty until the first drawing, so the first check passes through here even
        // without `force`.
        if (!force && drawn == fingerprint && !stackingPending) {
            if (++unchangedChecks == kChecksBeforeIdle) pace(kIdleMilliseconds);
            return;
        }
        unchangedChecks = 0;
        pace(kFrameMilliseconds);
        drawn = fingerprint;
        if (force) stacking.forget();
        // Comes before any canvas is made below, because makeCanvas() uses stageSize.
        if (screen != stageSize) resize(screen);
        placer->sync(list);

        std::vector<const View*> pages;
        // Bottom to top. Two shown pages give base, page 0, overlay 0, page 1, overlay 1, so that
        // views above a page can be drawn over its widget.
        std::vector<GtkWidget*> order{base->widget()};
        size_t index = 0;
        for (const auto& placed : placer->placed()) {
            const auto webView = placed.webView.lock();
            // A page that is hidden or whose view is gone gets no overlay; index counts only the
            // pages kept, which keeps `pages` and `overlays` in step.
            if (!placed.shown || !webView) continue;
            if (overlays.size() <= index) overlays.push_back(makeCanvas());
            pages.push_back(webView.get());
            order.push_back(placed.widget);
            order.push_back(overlays[index]->widget());
            ++index;
        }
        // The loop has already added what was needed, so this only drops canvases left over from
        // pages that went away.
        overlays.resize(index);
        stackingPending = !stacking.apply(order);

        const auto slices = StageSlices::cut(list, pages, screen, gtk_widget_get_scale_factor(stage));
        // Slice 0 belongs to the base and slice i + 1 to overlay i, the canvas just above page i.
        base->show(slices[0].picture);
        for (size_t i = 0; i < overlays.size(); ++i) {
            overlays[i]->show(slices[i + 1].picture);
            overlays[i]->setTouchRegion(slices[i + 1].touchBoxes);
        }
    }

    // Looks every `milliseconds` from now on.
    void pace(guint milliseconds) {
        // Keeps a running timer when the interval is the same, since restarting it on each change
        // would put off the next check. The call may come from inside onFrame: removing the source
        // being dispatched is allowed in GLib, and the G_SOURCE_CONTINUE returned afterwards does
        // not revive it.
        if (milliseconds == timerMilliseconds) return;
        if (timer) g_source_remove(timer);
        timer = g_timeout_add(milliseconds, onFrame, this);
        timerMilliseconds = milliseconds;
    }

    // The callback holds this Impl, so a canvas must not outlive it; the destructor drops the
    // canvases first.
    std::unique_ptr<StageCanvas> makeCanvas() {
        return std::make_unique<StageCanvas>(GTK_LAYOUT(stage), stageSize,
                                             [this](bool pressed, Point point) { pointer(pressed, point); });
    }

    // The stage, its canvases and the log take the screen's size; the window shrinks or grows
    // to them (it cannot be resized by hand).
    void resize(Size screen) {
        // Stored first, so canvases made later start at the same size as those resized here.
        stageSize = screen;
        gtk_widget_set_size_request(stage, whole(screen.width), whole(screen.height));
        gtk_layout_set_size(GTK_LAYOUT(stage), whole(screen.width), whole(screen.height));
        base->setSize(screen);
        for (const auto& overlay : overlays) overlay->setSize(screen);
        gtk_widget_set_size_request(logScroll, whole(screen.width), kLogHeight);
        gtk_window_resize(GTK_WINDOW(window), 1, 1);  // as small as the content allows
    }

    // Takes both halves of a click from whichever canvas received it. The result of a release is
    // kept for lastTouch(), and the update that follows shows its effect without waiting for the
    // timer.
    void pointer(bool pressed, Point point) {
        unchangedChecks = 0;
        if (pressed) {
            touches.press(point);
        } else {
            lastTouch = touches.release(point);
            ++touchesEnded;
        }
        update(false);
    }

    // Decides who gets Escape: the page if one is shown, otherwise the window, which closes.
    bool pageOnStage() const {
        for (const auto& placed : placer->placed())
            if (placed.shown) return true;
        return false;
    }

    // Only hides the window; its widgets and timer live on until the destructor, so show() can
    // bring it back.
    void close() {
        closed = true;
        gtk_widget_hide(window);
    }

    // Runs before GTK passes the key to the focused widget; TRUE keeps the key from going further.
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->unchangedChecks = 0;
        self->pace(kFrameMilliseconds);  // a page may answer the key
        if (event->keyval == GDK_KEY_F2) {
            self->turnDevice();
            return TRUE;
        }
        // Both letter cases are tested below because Shift or Caps Lock changes the key value from
        // q to Q.
        const bool control = (event->state & GDK_CONTROL_MASK) != 0;
        if ((control && (event->keyval == GDK_KEY_q || event->keyval == GDK_KEY_Q)) ||
            (event->keyval == GDK_KEY_Escape && !self->pageOnStage())) {
            self->close();
            return TRUE;
        }
        return FALSE;  // everything else goes to the focused page
    }

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
        static_cast<Impl*>(data)->close();
        return TRUE;  // the window is destroyed with this object, not by GTK
    }

    static gboolean onFrame(gpointer data) {
        static_cast<Impl*>(data)->update(false);
        return G_SOURCE_CONTINUE;
    }

    // Orientation 1 gives 3; 3 or any other value gives 1. The update follows at once, so a
    // changed screen size reaches resize() without waiting for the timer.
    void turnDevice() {
        const int next = application.statusBarOrientation() == 1 ? 3 : 1;
        InterfaceRotation::turn(application, next);
        addLog(next == 1 ? "device turned: portrait" : "device turned: landscape");
        update(false);
    }

    void addLog(const std::string& text) {
        // One line each: a line break in the text would make two.
        std::string line = text;
        for (char& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        log.push_back(line);
        if (log.size() > kMostLogLines) log.pop_front();
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(logView));
        std::string all;
        for (const auto& entry : log) all += (all.empty() ? "" : "\n") + entry;
        gtk_text_buffer_set_text(buffer, all.c_str(), static_cast<gint>(all.size()));
        // The newest line in view, from its start.
        GtkTextIter newest;
        // Buffer lines count from 0, so the last is the count less one.
        gtk_text_buffer_get_iter_at_line(buffer, &newest, gtk_text_buffer_get_line_count(buffer) - 1);
        GtkTextMark* mark = gtk_text_buffer_create_mark(buffer, nullptr, &newest, TRUE);
        gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(logView), mark);
        gtk_text_buffer_delete_mark(buffer, mark);
    }
};

// The static runs gtk_init_check once; later calls repeat its answer, and a failure fills `why`
// each time.
bool DesktopWindow::openDisplay(std::string& why) {
    static const bool opened = gtk_init_check(nullptr, nullptr);
    if (!opened) why = "no display to open (DISPLAY is not set or cannot be reached)";
    return opened;
}

// The profile is applied before anything asks for the screen's size. The widgets are then built
// from the outside in, and resize() comes near the end because it touches the base canvas, the log
// and the window.
DesktopWindow::DesktopWindow(Application& application, Options options)
    : impl_(std::make_unique<Impl>(application, std::move(options))) {
    Impl& s = *impl_;
    s.options.profile.applyTo(application);
    // Captures the raw Impl pointer, so the opener must be cleared before Impl is destroyed.
    application.setSystemOpener([impl = impl_.get()](const std::string& url) {
        impl->addLog("not opened here: " + shownAddress(url));
    });

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // GTK owns a top-level window; this extra reference keeps the pointer valid until the
    // destructor gives it up.
    g_object_ref_sink(s.window);
    gtk_window_set_title(GTK_WINDOW(s.window), s.options.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(s.window), FALSE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(s.window), column);

    // A layout, not a fixed container: its size stays the screen's whatever its children
    // stick out (a cashier sliding in), and it clips them.
    s.stage = gtk_layout_new(nullptr, nullptr);
    gtk_box_pack_start(GTK_BOX(column), s.stage, FALSE, FALSE, 0);
    // Made while stageSize is still its default; the resize() below gives it the real size.
    s.base = s.makeCanvas();

    // The log takes the stage's width whatever its lines are: they scroll, never widen it.
    s.logView = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(s.logView), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(s.logView), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(s.logView), GTK_WRAP_NONE);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(s.logView), 4);
    gtk_widget_set_can_focus(s.logView, FALSE);  // keys go to the pages
    s.logScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(s.logScroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(s.logScroll), s.logView);
    gtk_box_pack_start(GTK_BOX(column), s.logScroll, FALSE, FALSE, 0);

    g_signal_connect(s.window, "key-press-event", G_CALLBACK(Impl::onKey), &s);
    g_signal_connect(s.window, "delete-event", G_CALLBACK(Impl::onDelete), &s);

    s.placer = std::make_unique<WebViewPlacer>(GTK_LAYOUT(s.stage), s.options.webViews);
    s.resize(s.layers.screen());
    // Starts the timer whose id the destructor removes, so every constructed window has one.
    s.pace(kFrameMilliseconds);
}

// Stops the timer and the opener first, so neither can reach an Impl that is half taken down. The
// canvases go while the stage that holds them still exists.
DesktopWindow::~DesktopWindow() {
    Impl& s = *impl_;
    g_source_remove(s.timer);
    impl_->application.setSystemOpener(nullptr);
    s.placer.reset();  // gives the web views' widgets back before the window goes
    s.overlays.clear();
    s.base.reset();
    // Disconnected before the window is destroyed, so no handler runs during the destruction.
    g_signal_handlers_disconnect_by_data(s.window, &s);
    gtk_widget_destroy(s.window);
    g_object_unref(s.window);
}

// Also reopens a closed window. The update is forced because the fingerprint may equal the last
// one drawn, which would otherwise skip the drawing.
void DesktopWindow::show() {
    gtk_widget_show_all(impl_->window);
    impl_->closed = false;
    impl_->update(true);
}

bool DesktopWindow::isClosed() const { return impl_->closed; }

void DesktopWindow::showLog(const std::string& text) { impl_->addLog(text); }

// The newest line only, or an empty string when nothing was logged; logLines() gives all that are
// kept, oldest first.
std::string DesktopWindow::logText() const { return impl_->log.empty() ? std::string() : impl_->log.back(); }

std::vector<std::string> DesktopWindow::logLines() const { return {impl_->log.begin(), impl_->log.end()}; }

void DesktopWindow::turnDevice() { impl_->turnDevice(); }

void DesktopWindow::refresh() { impl_->update(true); }

// Reads what GTK has allotted, which follows a resize() only after the next layout pass.
Size DesktopWindow::stageSize() const {
    GtkAllocation stage;
    gtk_widget_get_allocation(impl_->stage, &stage);
    return {static_cast<double>(stage.width), static_cast<double>(stage.height)};
}

Size DesktopWindow::windowSize() const {
    GtkAllocation window;
    gtk_widget_get_allocation(impl_->window, &window);
    return {static_cast<double>(window.width), static_cast<double>(window.height)};
}

// Counts the base canvas alone; drawings of the overlays are not added.
long DesktopWindow::framesDrawn() const { return impl_->base->framesDrawn(); }

// Counts each update(), including those that found nothing to draw.
long DesktopWindow::framesChecked() const { return impl_->checks; }

std::optional<Image> DesktopWindow::rendering() { return impl_->layers.render(1); }

std::optional<Image> DesktopWindow::picture() const {
    GtkWidget* canvas = impl_->base->widget();
    if (!gtk_widget_get_window(canvas) || !gtk_widget_get_mapped(canvas)) return std::nullopt;
    // The stage's top-level window holds the canvases and the web views' widgets.
    GdkWindow* top = gtk_widget_get_window(impl_->window);
    GtkAllocation stage;
    gtk_widget_get_allocation(impl_->stage, &stage);
    // The window also holds the log, so the capture is cut to the stage: its allocation gives the
    // offset and the screen's size the extent.
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(top, stage.x, stage.y, whole(impl_->stageSize.width),
                                                   whole(impl_->stageSize.height));
    auto image = imageOf(pixbuf);
    // The capture may have failed and given null, which imageOf() turns into nothing and which
    // must not be released.
    if (pixbuf) g_object_unref(pixbuf);
    return image;
}

std::optional<Point> DesktopWindow::displayPoint(Point stagePoint) const {
    GtkWidget* canvas = impl_->base->widget();
    GdkWindow* window = gtk_widget_get_window(canvas);
    if (!window || !gtk_widget_get_mapped(canvas)) return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    // With the canvas at (100, 50) on the display, stage point (10, 20) is at (110, 70).
    return Point{x + stagePoint.x, y + stagePoint.y};
}

std::vector<std::shared_ptr<View>> DesktopWindow::screenLayers() { return impl_->layers.layers(); }

const std::vector<WebViewPlacer::Placed>& DesktopWindow::placedWebViews() const { return impl_->placer->placed(); }

// Touches sent through this reference bypass pointer(), so lastTouch() and touchesEnded() do not
// record them, and their effect is drawn at the next check.
TouchDispatcher& DesktopWindow::touches() { return impl_->touches; }

const TouchDispatcher::Outcome& DesktopWindow::lastTouch() const { return impl_->lastTouch; }

long DesktopWindow::touchesEnded() const { return impl_->touchesEnded; }

}  // namespace tirel::platform
