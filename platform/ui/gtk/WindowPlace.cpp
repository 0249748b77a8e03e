#include "platform/ui/gtk/WindowPlace.h"

#include <cmath>

#include <gtk/gtk.h>

// Last: Xlib's macros (None, Status) would reach the headers after them.
#include <gdk/x11/gdkx.h>

namespace tarvel::ui {

void setWindowClass(const std::string& name) {
    g_set_prgname(name.c_str());
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
        gdk_x11_display_set_program_class(display, name.c_str());
}

namespace {

// How much of the frame's top edge must lie on a monitor for a person to see it and drag the window.
constexpr int kReachableEdge = 40;

struct X11Window {
    Display* display = nullptr;
    ::Window window = 0;
    int scale = 1;
};

std::optional<X11Window> x11Window(GtkWindow* window) {
    if (!window || !gtk_widget_get_realized(GTK_WIDGET(window)))
        return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    return X11Window{gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface),
                     std::max(1, gdk_surface_get_scale_factor(surface))};
}

// The window manager's frame round the window (the window itself when it has none): the ancestor just under the
// root.
::Window outermost(Display* display, ::Window window) {
    for (;;) {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (!parent || parent == root)
            return window;
        window = parent;
    }
}

bool onSomeMonitor(GdkDisplay* display, Point place) {
    GListModel* monitors = gdk_display_get_monitors(display);
    const int x = static_cast<int>(std::lround(place.x)), y = static_cast<int>(std::lround(place.y));
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
        auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i));
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        g_object_unref(monitor);
        if (y >= area.y && y < area.y + area.height && x + kReachableEdge > area.x &&
            x < area.x + area.width - kReachableEdge)
            return true;
    }
    return false;
}

} // namespace

std::optional<Point> framePlace(GtkWindow* window) {
    const auto x11 = x11Window(window);
    if (!x11 || !gtk_widget_get_mapped(GTK_WIDGET(window)))
        return std::nullopt;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(x11->display, outermost(x11->display, x11->window), &root, &x, &y, &width, &height, &border,
                      &depth))
        return std::nullopt;
    return Point{double(x) / x11->scale, double(y) / x11->scale};
}

bool placeFrame(GtkWindow* window, Point place) {
    const auto x11 = x11Window(window);
    if (!x11 || !std::isfinite(place.x) || !std::isfinite(place.y) ||
        !onSomeMonitor(gtk_widget_get_display(GTK_WIDGET(window)), place))
        return false;
    // The window's own position: with the north-west gravity GTK gives its windows the window manager puts the
    // frame's corner there.
    XMoveWindow(x11->display, x11->window, static_cast<int>(std::lround(place.x * x11->scale)),
                static_cast<int>(std::lround(place.y * x11->scale)));
    XFlush(x11->display);
    return true;
}

} // namespace tarvel::ui
