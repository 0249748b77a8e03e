#include "platform/ui/gtk/testsupport/GtkTestSupport.h"

#include <gtk/gtk.h>

#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

// From gdk/x11/gdkx.h, whose Xlib macros (None, Bool) clash with the toolkit's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

// Read by the sanitizer runtime at start; linked in with initGtk(), so only the programs that open a display get it.
// Their leak check is off: its stop-the-world tracer walks every thread of the process at exit, and inside the GL
// driver's memory (Mesa's llvmpipe, loaded by the toolkit's renderer) it has crashed passing programs now and then,
// after their last test. AddressSanitizer and UBSan stay on; every headless test program keeps the leak check.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace tarvel::test {

void initGtk() {
    static const bool done = [] {
        // Mesa's software renderer draws on the calling thread instead of a pool of its own: the test windows are
        // small, and parallel test programs would otherwise start a pool each.
        g_setenv("LP_NUM_THREADS", "0", FALSE);
        gtk_init();
        return true;
    }();
    (void)done;
}

GtkEventController* scrollController(GtkWidget* widget) {
    GtkEventController* scroll = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(widget);
    for (unsigned i = 0; i < g_list_model_get_n_items(controllers) && !scroll; ++i) {
        auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
        if (GTK_IS_EVENT_CONTROLLER_SCROLL(controller))
            scroll = controller;
        g_object_unref(controller); // the widget holds it
    }
    g_object_unref(controllers);
    return scroll;
}

bool setKeyboardLayouts(const std::string& layouts) {
    const std::string command = "setxkbmap -layout " + layouts;
    int status = -1;
    return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) &&
           g_spawn_check_wait_status(status, nullptr);
}

namespace {
std::string xidOf(GtkNative* native) {
    return std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
}
} // namespace

bool xdotool(const ui::Window& window, const std::string& args) {
    auto* host = ui::WindowHost::find(window);
    if (!host)
        return false;
    const std::string command = "xdotool windowfocus --sync " + xidOf(GTK_NATIVE(host->gtkWindow())) + " " + args;
    int status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
        return false;
    drainMainQueue();
    return true;
}

std::string xdotoolMouseAt(const ui::Window& window, double x, double y) {
    auto* host = ui::WindowHost::find(window);
    if (!host)
        return {};
    GtkNative* native = GTK_NATIVE(host->gtkWindow());
    double sx = 0, sy = 0, nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    if (!gtk_widget_translate_coordinates(host->host().widget(), GTK_WIDGET(native), x, y, &nx, &ny))
        return {};
    return "mousemove --window " + xidOf(native) + " " + std::to_string(int(nx + sx)) + " " +
           std::to_string(int(ny + sy));
}

GtkWidget* messageDialog() {
    GtkWidget* dialog = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !dialog; ++i) {
        auto* candidate = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (GTK_IS_MESSAGE_DIALOG(candidate))
            dialog = candidate;
        g_object_unref(candidate);
    }
    return dialog;
}

} // namespace tarvel::test
