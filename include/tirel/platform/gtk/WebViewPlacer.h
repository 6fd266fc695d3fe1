#pragma once

#include <map>
#include <memory>
#include <vector>

#include <tirel/export.h>
#include <tirel/platform/gtk/NativeWebViews.h>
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
class TIREL_EXPORT WebViewPlacer {
public:
    // Places into `container` the widgets that `widgets` gives for the web views.
    WebViewPlacer(_GtkLayout* container, NativeWebViews widgets);
    ~WebViewPlacer();
    WebViewPlacer(const WebViewPlacer&) = delete;
    WebViewPlacer& operator=(const WebViewPlacer&) = delete;

    // Brings every widget up to date with `layers` (back to front).
    void sync(const std::vector<std::shared_ptr<View>>& layers);

    // The web views placed now, in drawing order, with the box each widget has.
    struct Placed {
        std::weak_ptr<WebView> webView;  // the web view, held weakly
        _GtkWidget* widget = nullptr;      // its widget, owned by the web view
        Rect frame;                        // the widget's box on the stage
        bool shown = false;                // whether the widget is shown
        double opacity = 1;                // the widget's opacity
    };
    // Those web views, in drawing order.
    const std::vector<Placed>& placed() const { return placed_; }

private:
    void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<WebView>>& found) const;
    void remove(Placed& entry);

    _GtkLayout* container_;
    NativeWebViews widgets_;
    std::vector<Placed> placed_;
};

}  // namespace tirel::platform
