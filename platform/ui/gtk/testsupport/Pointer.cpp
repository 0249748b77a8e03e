#include "platform/ui/gtk/testsupport/Pointer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/WindowHost.h"

// From gdk/x11/gdkx.h, whose Xlib macros (None, Bool) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tarvel::test {
namespace {

GtkNative* nativeOf(const ui::Window& window) {
    auto* host = ui::WindowHost::find(window);
    return host ? GTK_NATIVE(host->gtkWindow()) : nullptr;
}

} // namespace

void xdotool(const ui::Window& window, const std::string& args) {
    GtkNative* native = nativeOf(window);
    ASSERT_NE(native, nullptr) << "the window is not shown";
    GdkSurface* surface = gtk_native_get_surface(native);
    ASSERT_NE(std::string(G_OBJECT_TYPE_NAME(surface)).find("X11"), std::string::npos)
        << "the tests run on X11 (xvfb-run)";
    const std::string command =
        "xdotool windowfocus --sync " + std::to_string(gdk_x11_surface_get_xid(surface)) + " " + args;
    int status = -1;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error))
        << (error ? error->message : "");
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command;
}

std::string mouseAt(const ui::Window& window, double x, double y) {
    GtkNative* native = nativeOf(window);
    EXPECT_NE(native, nullptr) << "the window is not shown";
    if (!native)
        return {};
    double sx = 0, sy = 0, nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    EXPECT_TRUE(gtk_widget_translate_coordinates(ui::WindowHost::find(window)->host().widget(), GTK_WIDGET(native), x,
                                                 y, &nx, &ny));
    return "mousemove --window " + std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native))) + " " +
           std::to_string(int(nx + sx)) + " " + std::to_string(int(ny + sy));
}

} // namespace tarvel::test
