#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/gtk/NativeWebViews.h"
#include <tirel/platform/uikit/Geometry.h>

struct _GtkLayout;

namespace tirel::platform {

class View;
class WebView;

// Keeps the widgets of the web views in the view tree in step with their views: each one is in
// the window's container at the box its view covers on the screen (a turned view's bounding
// box: widgets cannot turn), shown only while its view is, at the opacity of its view and its
// ancestors; the widget of a web view that left the tree leaves the container. What is drawn
// over a page is not the placer's: the window stacks canvases between the widgets (see
// StageSlices). Holds the container (a reference) and the web views weakly. Run-loop (GTK)
// thread only.
class WebViewPlacer {
public:
    WebViewPlacer(_GtkLayout* container, NativeWebViews widgets);
    ~WebViewPlacer();
    WebViewPlacer(const WebViewPlacer&) = delete;
    WebViewPlacer& operator=(const WebViewPlacer&) = delete;

    // Brings every widget up to date with `layers` (back to front).
    void sync(const std::vector<std::shared_ptr<View>>& layers);

    // The web views placed now, in drawing order, with the box each widget has.
    struct Placed {
        std::weak_ptr<WebView> webView;
        _GtkWidget* widget = nullptr;
        Rect frame;
        bool shown = false;
        double opacity = 1;
    };
    const std::vector<Placed>& placed() const { return placed_; }

private:
    void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<WebView>>& found) const;
    void remove(Placed& entry);

    _GtkLayout* container_;
    NativeWebViews widgets_;
    std::vector<Placed> placed_;
};

}  // namespace tirel::platform
