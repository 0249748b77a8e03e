#pragma once

#include <memory>

#include "app/MenuController.h"

typedef struct _GtkApplication GtkApplication;

namespace tarvel::app {

// The launch's menu step: builds the main menu, shows it as the application's menu bar (its GActions in the
// application's action map), binds Alt-1 to Alt-9 to the first nine accounts of the Accounts menu, rebuilds the
// dynamic menus when a window turns active or inactive and gives the OPML export the desktop's save panel. The
// application's own commands (about, preferences, quit, main window, feedback) go to `applicationTarget`. The
// controller lives as long as the program; a second call replaces the first. Thread: main.
std::shared_ptr<MenuController> installMainMenus(GtkApplication* application,
                                                 std::weak_ptr<ui::Responder> applicationTarget = {});

// Takes the menu bar down again and lets the controller go (at quit, and between tests).
void removeMainMenus();

// The launch's appearance step, once the root exists: the toolkit learns the desktop's light or dark (the Settings
// portal's colour scheme, GTK's preference), the theme follows its changes and the root's layout class, and the
// stored theme is applied. Thread: main.
void installAppearance();

// The desktop's save and open panels (GtkFileChooserNative) as a FileChooser, over the key window when it is
// ours. Only local files are handed on.
std::shared_ptr<FileChooser> makeDesktopFileChooser();

} // namespace tarvel::app
