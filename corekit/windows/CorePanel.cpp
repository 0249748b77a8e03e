#include "corekit/windows/CorePanel.h"

#include <algorithm>

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::corekit {

std::shared_ptr<CorePanel> CorePanel::create(ui::Rect contentRect, unsigned styleMask) {
    auto panel = std::make_shared<CorePanel>(contentRect, styleMask);
    panel->contentViewDidChange();
    return panel;
}

CorePanel::CorePanel(ui::Rect contentRect, unsigned styleMask) : CoreWindow(contentRect, styleMask) {
}

void CorePanel::setResizable(bool resizable) {
    const unsigned mask = CoreWindow::styleMask();
    setStyleMask(resizable ? mask | StyleMask::resizable : mask & ~StyleMask::resizable);
    if (auto* host = ui::WindowHost::find(*this))
        gtk_window_set_resizable(host->gtkWindow(), resizable);
}

bool CorePanel::canBecomeMainWindow() const {
    return m_canBecomeMain && CoreWindow::canBecomeMainWindow();
}

bool CorePanel::canBecomeKeyWindow() const {
    return m_canBecomeKey && CoreWindow::canBecomeKeyWindow();
}

void CorePanel::close() {
    if (auto* host = ui::WindowHost::find(*this))
        host->hide();
}

bool CorePanel::cancelOperation(ui::Responder* /*sender*/) {
    close();
    return true;
}

bool CorePanel::isVisible() const {
    auto* host = ui::WindowHost::find(*this);
    return host && host->isVisible();
}

ui::Size CorePanel::contentSizeFor(ui::ViewController& controller, std::optional<double> workAreaHeight) {
    const ui::Size preferred = controller.preferredContentSize();
    if (preferred.width == 0 || preferred.height == 0)
        return kDefaultSize;
    const auto& view = controller.view();
    view->setFrameSize(preferred);
    if (workAreaHeight)
        view->setFrameSize({preferred.width, std::min(preferred.height, *workAreaHeight)});
    controller.setPreferredContentSize({0, 0});
    return view->frame().size;
}

std::optional<double> CorePanel::workAreaHeight(const ui::Window& window) {
    auto* host = ui::WindowHost::find(window);
    GdkSurface* surface = host ? gtk_native_get_surface(GTK_NATIVE(host->gtkWindow())) : nullptr;
    GdkDisplay* display = surface ? gdk_surface_get_display(surface) : nullptr;
    GdkMonitor* monitor = display ? gdk_display_get_monitor_at_surface(display, surface) : nullptr;
    if (!monitor)
        return std::nullopt;
    GdkRectangle area{};
    // Only X11 tells the work area (the monitor less the desktop's panels); elsewhere the whole monitor.
    if (GDK_IS_X11_MONITOR(monitor))
        gdk_x11_monitor_get_workarea(monitor, &area);
    else
        gdk_monitor_get_geometry(monitor, &area);
    return area.height > 0 ? std::optional<double>(area.height) : std::nullopt;
}

} // namespace tarvel::corekit
