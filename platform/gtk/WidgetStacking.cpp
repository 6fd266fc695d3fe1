#include "platform/gtk/WidgetStacking.h"

#include <gtk/gtk.h>

namespace tirel::platform {

bool WidgetStacking::apply(const std::vector<GtkWidget*>& bottomToTop) {
    std::vector<void*> windows;
    windows.reserve(bottomToTop.size());
    bool complete = true;
    for (GtkWidget* widget : bottomToTop) {
        if (!gtk_widget_get_realized(widget)) {
            complete = false;
            continue;
        }
        // One without a window of its own draws on its parent's, below every window: it
        // cannot be stacked.
        if (gtk_widget_get_has_window(widget)) windows.push_back(gtk_widget_get_window(widget));
    }
    if (windows == raised_) return complete;
    for (void* window : windows) gdk_window_raise(static_cast<GdkWindow*>(window));
    raised_ = std::move(windows);
    return complete;
}

}  // namespace tirel::platform
