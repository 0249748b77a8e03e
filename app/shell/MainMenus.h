#pragma once

#include <memory>

typedef struct _GtkApplication GtkApplication;

namespace tarvel::corekit {
class CoreMenu;
} // namespace tarvel::corekit

namespace tarvel::app {

// The main menu's launch part: the Delete item shared with the article menus, the Accounts, Subscriptions and Item
// menus filled with their shortcut items, the menu's shortcut list (account, subscription, then item shortcuts)
// and the menubar model on the application. The static menus, their validation and the view switches build on the
// menu made here. Thread: main.
class MainMenus final {
public:
    MainMenus() = delete;

    // Once per process; the application may be none (no menubar model, as in tests).
    static void installLaunchMenus(GtkApplication* application);
    static const std::shared_ptr<corekit::CoreMenu>& mainMenu(); // none before installLaunchMenus
};

} // namespace tarvel::app
