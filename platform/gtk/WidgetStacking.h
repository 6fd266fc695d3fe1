#pragma once

#include <vector>

struct _GtkWidget;

namespace tirel::platform {

// Keeps sibling widgets that have windows of their own (in one container) stacked in a given
// order, bottom to top, by raising their windows in that order. It does so only when the order
// asked for, or the windows of those widgets, differ from the last time it did (a widget
// realised anew has a new window), so that an unchanged stage costs nothing. A widget without
// a window of its own draws on its container's, below all of them, and is left out. Holds no
// reference to the widgets. Run-loop (GTK) thread only.
class WidgetStacking {
public:
    // Returns false while a widget is not realised yet: ask again later.
    bool apply(const std::vector<_GtkWidget*>& bottomToTop);
    // The next apply() raises them all again, whatever it did before.
    void forget() { raised_.clear(); }

private:
    std::vector<void*> raised_;  // the windows, in the order last raised
};

}  // namespace tirel::platform
