#pragma once

// GTK's widget type, declared as GTK does, so that this header needs no GTK header.
typedef struct _GtkWidget GtkWidget;

namespace tirel::testing {

// Input as a person makes it, given straight to a widget: GDK pointer events (a move, then a
// press and a release of the first button) built as the display would deliver them and
// dispatched through GTK's main event handler, so that the engine takes them for a real tap
// (with its user gesture). Works in an offscreen window, without a window manager. Main thread
// only.
class WidgetInput {
public:
    // Taps the widget at (x, y) in its own coordinates; false when the widget has no window
    // (not realised) to take events.
    static bool tap(GtkWidget* widget, double x, double y);
};

}  // namespace tirel::testing
