#pragma once

#include <memory>
#include <string>
#include <string_view>

typedef struct _GActionMap GActionMap;
typedef struct _GMenuModel GMenuModel;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace tarvel::ui {

class Menu;
class MenuItem;

// A title as a GMenu label: GTK reads a single underscore as a mnemonic mark, and titles come from data (account
// and feed names), so each one is doubled. The label is never markup.
std::string menuLabel(std::string_view title);

// Mirrors a toolkit menu into a GMenu model: separators split it into sections, each item becomes one GSimpleAction
// in the given action map (enabled and checked following the item), each submenu a submenu whose opening is
// reported through a "submenu-action" (the delegate fills the menu and its items are validated then). Key
// equivalents are shown as the "accel" label only; matching keys stays the shortcut table's. The mirror follows
// every later change of the menu. Thread: main.
class MenuMirror final {
public:
    // `prefix` is the map's name as GTK sees it: "app" for the application, a group's name on a widget.
    MenuMirror(std::shared_ptr<Menu> menu, GActionMap* actions, std::string prefix);
    ~MenuMirror();
    MenuMirror(const MenuMirror&) = delete;
    MenuMirror& operator=(const MenuMirror&) = delete;

    GMenuModel* model() const;
    const std::shared_ptr<Menu>& menu() const;
    // The detailed action name of an item ("app.menu-3"); empty for separators and items not in the menu.
    std::string actionName(const MenuItem& item) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Shows the mirror's menu as the application's menubar, or none for null; the mirror outlives its showing.
void showApplicationMenubar(GtkApplication* application, const MenuMirror* mirror);
// Shows the menu as the application's menubar (one mirror for the program; a new menu replaces the old).
void setApplicationMenubar(GtkApplication* application, std::shared_ptr<Menu> menu);
// Names the bar GTK builds into an application window for the menubar by the menubar menu's title: GTK leaves it
// nameless, and its bus then reads the bar out by its type. The bar comes and goes with the window's menubar, so
// this is asked again as the window changes; a bar already named costs a look at the window's children.
void nameApplicationMenubar(GtkWindow* window);
// Names a popover menu, and the plumbing GTK builds inside it (its content, the pages of its submenus), and takes its
// scroll bars off the bus, where GTK would read each out by its type: a menu reads as what it is for. Once per
// popover; a screen reader moves through a menu by its items.
void nameMenuPopover(GtkWidget* popover, const std::string& name);

} // namespace tarvel::ui
