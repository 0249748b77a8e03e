#include "platform/ui/gtk/ContextMenu.h"

#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/GtkHandles.h"
#include "platform/ui/gtk/HostWidget.h"
#include "platform/ui/gtk/MenuMirror.h"
#include "platform/ui/gtk/WindowHost.h"

namespace tarvel::ui {
namespace {

unsigned s_nextPopup = 1; // main

// One shown context menu: its actions sit on the host under a name of their own, so two never meet.
struct Popup final {
    std::string groupName;
    GObjectRef<GtkWidget> host;
    GObjectRef<GSimpleActionGroup> group;
    std::unique_ptr<MenuMirror> mirror;
    GtkWidget* popover = nullptr; // a child of the host until the popup ends
    std::function<void()> onClosed;
};

void finish(Popup* popup) {
    gtk_widget_unparent(popup->popover);
    gtk_widget_insert_action_group(popup->host.get(), popup->groupName.c_str(), nullptr);
    delete popup;
}

void onPopoverClosed(GtkPopover*, gpointer data) {
    auto* popup = static_cast<Popup*>(data);
    const auto menu = popup->mirror->menu();
    menu->didClose();
    if (popup->onClosed)
        popup->onClosed();
    // GTK runs a chosen item's action after the popover closed; the actions must stay until then.
    g_idle_add_once([](gpointer p) { finish(static_cast<Popup*>(p)); }, popup);
}

} // namespace

bool popUpContextMenu(std::shared_ptr<Menu> menu, const Event& event, View& view, std::function<void()> onClosed) {
    const auto window = view.window();
    auto* windowHost = window ? WindowHost::find(*window) : nullptr;
    if (!windowHost || !menu)
        return false;
    GtkWidget* host = windowHost->host().widget();
    menu->willOpen();

    auto* popup = new Popup;
    popup->groupName = "context-" + std::to_string(s_nextPopup++);
    popup->host.reset(GTK_WIDGET(g_object_ref(host)));
    popup->group.reset(g_simple_action_group_new());
    popup->mirror = std::make_unique<MenuMirror>(menu, G_ACTION_MAP(popup->group.get()), popup->groupName);
    popup->onClosed = std::move(onClosed);
    gtk_widget_insert_action_group(host, popup->groupName.c_str(), G_ACTION_GROUP(popup->group.get()));

    popup->popover = gtk_popover_menu_new_from_model(popup->mirror->model());
    gtk_widget_set_parent(popup->popover, host);
    gtk_popover_set_has_arrow(GTK_POPOVER(popup->popover), false);
    gtk_widget_set_halign(popup->popover, GTK_ALIGN_START);
    // The window's y-up location, in the host's y-down space.
    const GdkRectangle at{static_cast<int>(event.locationInWindow.x),
                          static_cast<int>(window->size().height - event.locationInWindow.y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(popup->popover), &at);
    // A context menu reads as the menu of what it was opened on (a row: "Notes, 9 unread"), unless it has a title.
    nameMenuPopover(popup->popover, menu->title().empty() ? view.accessibilityName() : menu->title());
    g_signal_connect(popup->popover, "closed", G_CALLBACK(onPopoverClosed), popup);
    gtk_popover_popup(GTK_POPOVER(popup->popover));
    return true;
}

} // namespace tarvel::ui
