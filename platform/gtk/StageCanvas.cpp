/*
 * Runs a GTK drawing area whose signals lead back into the object through the static Handlers
 * functions. show stores the picture as a Cairo surface and queues a redraw, and GTK later calls
 * draw to paint it. The touch region takes another path: it is kept in touchBoxes_ and put on the
 * GDK window when it changes and when the widget is realized. The callbacks hold the raw this
 * pointer, so the canvas must stay at one address until its destructor disconnects them.
 */
#include "platform/gtk/StageCanvas.h"

#include <gtk/gtk.h>

#include <cmath>


namespace tirel::platform {

struct StageCanvas::Handlers {
    static gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
        auto* self = static_cast<StageCanvas*>(data);
        // Counted before the check below, so a draw without a picture counts too.
        ++self->frames_;
        const auto& surface = self->surface_;
        if (!surface || !surface->ok()) return TRUE;
        const double width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
        cairo_save(cr);
        // The factor is allocated size over pixel size: a surface 640 pixels wide in a widget 320
        // wide is scaled by 0.5 and fills it exactly.
        cairo_scale(cr, width / surface->pixelWidth(), height / surface->pixelHeight());
        cairo_set_source_surface(cr, surface->get(), 0, 0);
        cairo_paint(cr);  // over what lies below: the transparent parts show it
        cairo_restore(cr);
        return TRUE;
    }
    static gboolean press(GtkWidget*, GdkEventButton* event, gpointer data) {
        // GTK reports a double click with an extra GDK_2BUTTON_PRESS event besides the plain
        // presses. Passing it on would give the handler a press that has no release of its own.
        if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
        static_cast<StageCanvas*>(data)->handler_(true, {event->x, event->y});
        return TRUE;
    }
    static gboolean release(GtkWidget*, GdkEventButton* event, gpointer data) {
        if (event->button != 1) return FALSE;
        static_cast<StageCanvas*>(data)->handler_(false, {event->x, event->y});
        return TRUE;
    }
    // A newly made GDK window has no input shape, so the remembered region has to be applied to
    // it.
    static void realize(GtkWidget*, gpointer data) { static_cast<StageCanvas*>(data)->applyTouchRegion(); }
};

StageCanvas::StageCanvas(GtkLayout* stage, Size size, PointerHandler handler)
    : stage_(GTK_LAYOUT(g_object_ref(stage))), area_(gtk_drawing_area_new()), handler_(std::move(handler)) {
    // A new widget comes with a floating reference. Sinking it makes the canvas an owner, so area_
    // stays valid after it leaves the layout.
    g_object_ref_sink(area_);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(area_, "draw", G_CALLBACK(Handlers::draw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(Handlers::press), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(Handlers::release), this);
    g_signal_connect(area_, "realize", G_CALLBACK(Handlers::realize), this);
    setSize(size);
    gtk_layout_put(stage_, area_, 0, 0);
    gtk_widget_show(area_);
}

StageCanvas::~StageCanvas() {
    // Comes before the removal, so that no signal reaches a canvas that is being destroyed, even
    // if another owner keeps the widget alive.
    g_signal_handlers_disconnect_by_data(area_, this);
    if (gtk_widget_get_parent(area_) == GTK_WIDGET(stage_)) gtk_container_remove(GTK_CONTAINER(stage_), area_);
    g_object_unref(area_);
    g_object_unref(stage_);
}

void StageCanvas::setSize(Size size) {
    gtk_widget_set_size_request(area_, static_cast<int>(std::lround(size.width)),
                                static_cast<int>(std::lround(size.height)));
}

void StageCanvas::show(const std::optional<Image>& picture) {
    surface_.reset();
    if (picture) surface_.emplace(CairoSurface::fromImage(*picture));
    gtk_widget_queue_draw(area_);
}

void StageCanvas::setTouchRegion(std::optional<std::vector<Rect>> boxes) {
    if (boxes == touchBoxes_) return;
    touchBoxes_ = std::move(boxes);
    applyTouchRegion();
}

void StageCanvas::applyTouchRegion() {
    GdkWindow* window = gtk_widget_get_window(area_);
    // Until the widget is realized there is no window to shape; the boxes wait in touchBoxes_ for
    // the realize handler.
    if (!window || !gtk_widget_get_realized(area_)) return;
    if (!touchBoxes_) {
        // A null region lifts the shape and the whole window takes the pointer. An empty list of
        // boxes is different: it gives an empty region, which takes none.
        gdk_window_input_shape_combine_region(window, nullptr, 0, 0);
        return;
    }
    cairo_region_t* region = cairo_region_create();
    for (const Rect& box : *touchBoxes_) {
        // Rounded outwards, so that no seam of the page below takes a touch meant for a view.
        const int left = static_cast<int>(std::floor(box.x())), top = static_cast<int>(std::floor(box.y()));
        const int right = static_cast<int>(std::ceil(box.x() + box.width()));
        const int bottom = static_cast<int>(std::ceil(box.y() + box.height()));
        // The size comes from the rounded edges: a box at x = 10.4 with width 20 ends at 30.4, so
        // it spans 10 to 31 and is 21 wide.
        const cairo_rectangle_int_t rectangle = {left, top, right - left, bottom - top};
        cairo_region_union_rectangle(region, &rectangle);
    }
    gdk_window_input_shape_combine_region(window, region, 0, 0);
    cairo_region_destroy(region);
}

}  // namespace tirel::platform
