/*
 * Sends a synthetic tap through GTK: tap builds a motion event, then calls button for a press and
 * a release, and each of the three goes through dispatch, which attaches the default seat's
 * pointer, hands the event to GTK and frees it. Each event takes its own reference on the window,
 * because freeing the event gives one back.
 */
#include "tests/browser/WidgetInput.h"

#include <gtk/gtk.h>

namespace tirel::testing {

namespace {

GdkDevice* pointer() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }

void dispatch(GdkEvent* event) {
    gdk_event_set_device(event, pointer());
    gtk_main_do_event(event);
    gdk_event_free(event);  // also drops the window reference the event holds
}

void button(GdkWindow* window, GdkEventType type, double x, double y) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = x;
    event->button.y_root = y;
    event->button.button = 1;
    // GDK's state holds the modifiers and buttons as they were just before the event, so button 1
    // counts as held at the release but not at the press.
    if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
    dispatch(event);
}

}  // namespace

bool WidgetInput::tap(GtkWidget* widget, double x, double y) {
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) return false;
    // The pointer arrives before it presses, as a hand's does.
    GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
    motion->motion.window = GDK_WINDOW(g_object_ref(window));
    motion->motion.time = GDK_CURRENT_TIME;
    motion->motion.x = x;
    motion->motion.y = y;
    motion->motion.x_root = x;
    motion->motion.y_root = y;
    dispatch(motion);
    button(window, GDK_BUTTON_PRESS, x, y);
    button(window, GDK_BUTTON_RELEASE, x, y);
    return true;
}

}  // namespace tirel::testing
