/*
 * Keeps the GTK widgets in a layout container in step with the web views found in the layer trees.
 * sync collects the web views, carries over or creates an entry for each, adjusts its widget, and
 * at the end removes the widgets left without a web view. An entry owns a reference to its widget
 * but does not keep the web view alive. The values recorded in placed_ let the next sync skip
 * moves and opacity changes that would alter nothing.
 */
#include <tirel/platform/gtk/WebViewPlacer.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "platform/gtk/ScreenGeometry.h"
#include <tirel/platform/uikit/View.h>
#include <tirel/platform/uikit/WebView.h>

namespace tirel::platform {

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
    // A null widget marks an entry that was carried over or already removed, and there is nothing
    // to release.
    if (!entry.widget) return;
    // GTK removes only a container's own child, and the widget may have been given another parent
    // since.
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
            // Clearing it hands the reference to the new entry. Otherwise the clean-up at the end
            // would take the widget out of the container and drop a reference still in use.
            old->widget = nullptr;  // moved over
        } else {
            GtkWidget* widget = widgets_ ? widgets_(*webView) : nullptr;
            // No entry is kept in this case, so the next sync asks for the widget again.
            if (!widget) continue;
            entry.widget = GTK_WIDGET(g_object_ref(widget));
            entry.webView = webView;
        }
        GtkWidget* widget = entry.widget;
        const Rect frame = ScreenGeometry::screenFrame(*webView);
        const double alpha = ScreenGeometry::shownAlpha(*webView);
        const int x = static_cast<int>(std::lround(frame.x())), y = static_cast<int>(std::lround(frame.y()));
        const int w = static_cast<int>(std::lround(frame.width())), h = static_cast<int>(std::lround(frame.height()));
        // Sizes are judged after rounding: a width of 0.4 becomes 0 and hides the widget, while
        // 0.5 becomes 1 and can show it.
        const bool shown = alpha > 0 && w > 0 && h > 0 && std::isfinite(frame.x()) && std::isfinite(frame.y());
        if (gtk_widget_get_parent(widget) != GTK_WIDGET(container_)) gtk_layout_put(container_, widget, x, y);
        if (shown) {
            // The frame is recorded even while the widget is hidden and left unmoved. A widget
            // coming back must therefore be moved even if its frame matches the record, and the
            // same goes for its opacity below.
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
        next.push_back(entry);
    }
    // Entries that still have a widget here belong to web views that are no longer in the layers.
    for (auto& entry : placed_) remove(entry);
    placed_ = std::move(next);
}

}  // namespace tirel::platform
