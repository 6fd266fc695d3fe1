#include "platform/gtk/WebViewPlacer.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/ScreenGeometry.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {

namespace {

// Whether the renderer puts anything of the view's own on the screen.
bool drawsSomething(const View& view) {
    if (auto colour = view.backgroundColor(); colour && colour->alpha > 0) return true;
    if (auto* image = dynamic_cast<const ImageView*>(&view)) return image->image().has_value();
    if (auto* button = dynamic_cast<const Button*>(&view)) return button->currentBackgroundImage().has_value();
    if (auto* label = dynamic_cast<const Label*>(&view)) return !label->text().empty();
    return dynamic_cast<const ActivityIndicatorView*>(&view) != nullptr;
}

// The boxes of the views drawn after `webView` (not inside it) that draw over its box `frame`.
void collectCovers(const std::shared_ptr<View>& view, const WebView& webView, const Rect& frame, bool& passed,
                   std::vector<Rect>& covers) {
    if (view.get() == &webView) {
        passed = true;
        return;
    }
    if (view->isHidden() || !(view->presentation().alpha > 0)) return;
    if (passed && drawsSomething(*view)) {
        const Rect box = ScreenGeometry::screenFrame(*view);
        const double left = std::max(box.x(), frame.x()), top = std::max(box.y(), frame.y());
        const double right = std::min(box.x() + box.width(), frame.x() + frame.width());
        const double bottom = std::min(box.y() + box.height(), frame.y() + frame.height());
        if (right > left && bottom > top) covers.push_back({left, top, right - left, bottom - top});
    }
    for (const auto& subview : view->subviews()) collectCovers(subview, webView, frame, passed, covers);
}

}  // namespace

WebViewPlacer::WebViewPlacer(GtkLayout* container, NativeWebViews widgets)
    : container_(GTK_LAYOUT(g_object_ref(container))), widgets_(std::move(widgets)) {}

WebViewPlacer::~WebViewPlacer() {
    for (auto& entry : placed_) remove(entry);
    g_object_unref(container_);
}

void WebViewPlacer::collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<WebView>>& found) const {
    if (auto webView = std::dynamic_pointer_cast<WebView>(view)) found.push_back(webView);
    for (const auto& subview : view->subviews()) collect(subview, found);
}

void WebViewPlacer::remove(Placed& entry) {
    if (!entry.widget) return;
    if (gtk_widget_get_parent(entry.widget) == GTK_WIDGET(container_))
        gtk_container_remove(GTK_CONTAINER(container_), entry.widget);
    g_object_unref(entry.widget);
    entry.widget = nullptr;
}

void WebViewPlacer::sync(const std::vector<std::shared_ptr<View>>& layers) {
    std::vector<std::shared_ptr<WebView>> found;
    for (const auto& layer : layers) collect(layer, found);

    std::vector<Placed> next;
    for (const auto& webView : found) {
        // The seam is asked once per web view that comes into the tree.
        auto old = std::find_if(placed_.begin(), placed_.end(),
                                [&](const Placed& p) { return p.widget && p.webView.lock() == webView; });
        Placed entry;
        if (old != placed_.end()) {
            entry = *old;
            old->widget = nullptr;  // moved over
        } else {
            GtkWidget* widget = widgets_ ? widgets_(*webView) : nullptr;
            if (!widget) continue;
            entry.widget = GTK_WIDGET(g_object_ref(widget));
            entry.webView = webView;
        }
        GtkWidget* widget = entry.widget;
        const Rect frame = ScreenGeometry::screenFrame(*webView);
        const double alpha = ScreenGeometry::shownAlpha(*webView);
        const int x = static_cast<int>(std::lround(frame.x())), y = static_cast<int>(std::lround(frame.y()));
        const int w = static_cast<int>(std::lround(frame.width())), h = static_cast<int>(std::lround(frame.height()));
        const bool shown = alpha > 0 && w > 0 && h > 0 && std::isfinite(frame.x()) && std::isfinite(frame.y());
        if (gtk_widget_get_parent(widget) != GTK_WIDGET(container_)) gtk_layout_put(container_, widget, x, y);
        if (shown) {
            if (entry.frame != frame || !entry.shown) gtk_layout_move(container_, widget, x, y);
            // Checked every time: the web view may size its widget by its bounds meanwhile.
            int requestedWidth = 0, requestedHeight = 0;
            gtk_widget_get_size_request(widget, &requestedWidth, &requestedHeight);
            if (requestedWidth != w || requestedHeight != h) gtk_widget_set_size_request(widget, w, h);
            if (entry.opacity != alpha || !entry.shown) gtk_widget_set_opacity(widget, alpha);
            if (!gtk_widget_get_visible(widget)) gtk_widget_show(widget);
        } else if (gtk_widget_get_visible(widget)) {
            gtk_widget_hide(widget);
        }
        entry.frame = frame;
        entry.shown = shown;
        entry.opacity = alpha;
        std::vector<Rect> covers;
        bool passed = false;
        for (const auto& layer : layers) collectCovers(layer, *webView, frame, passed, covers);
        cutOut(entry, std::move(covers));
        next.push_back(entry);
    }
    for (auto& entry : placed_) remove(entry);
    placed_ = std::move(next);
}

void WebViewPlacer::cutOut(Placed& entry, std::vector<Rect> covers) {
    // Only a widget with a window of its own can have parts cut out (the engine's view has
    // one once realised); cutting a shared window would cut the stage itself.
    if (!gtk_widget_get_realized(entry.widget) || !gtk_widget_get_has_window(entry.widget)) return;
    GdkWindow* window = gtk_widget_get_window(entry.widget);
    if (window == entry.shapedWindow && covers == entry.covers) return;
    entry.shapedWindow = window;
    entry.covers = std::move(covers);
    if (entry.covers.empty()) {
        gdk_window_shape_combine_region(window, nullptr, 0, 0);
        gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
        return;
    }
    const cairo_rectangle_int_t whole = {0, 0, static_cast<int>(std::lround(entry.frame.width())),
                                         static_cast<int>(std::lround(entry.frame.height()))};
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    for (const Rect& cover : entry.covers) {
        // Rounded outwards, so that no seam of the page shows over a cut-out view.
        const int left = static_cast<int>(std::floor(cover.x() - entry.frame.x()));
        const int top = static_cast<int>(std::floor(cover.y() - entry.frame.y()));
        const int right = static_cast<int>(std::ceil(cover.x() + cover.width() - entry.frame.x()));
        const int bottom = static_cast<int>(std::ceil(cover.y() + cover.height() - entry.frame.y()));
        const cairo_rectangle_int_t hole = {left, top, right - left, bottom - top};
        cairo_region_subtract_rectangle(region, &hole);
    }
    gdk_window_shape_combine_region(window, region, 0, 0);
    gdk_window_input_shape_combine_region(window, region, 0, 0);
    cairo_region_destroy(region);
}

}  // namespace tirel::platform
