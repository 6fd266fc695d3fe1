#pragma once

#include <functional>

struct _GtkWidget;  // GTK's widget type, kept opaque here

namespace tirel::platform {

class WebView;

// The seam between the desktop window and the web views it places: the widget that shows a
// web view's page, without a parent, or nullptr for a web view that draws nothing of its own
// (the headless one, which the renderer draws as a view like any other). Asked when a web view
// comes into the view tree. The widget stays owned by its web view; the window only puts it
// into its own container while the web view is in the view tree.
using NativeWebViews = std::function<_GtkWidget*(WebView& webView)>;

}  // namespace tirel::platform
