/*
 * Builds the main menu once and keeps it in a function-level static that installLaunchMenus fills
 * and mainMenu reads. Until the first install the slot is null, and that null is also what lets
 * the build go ahead.
 */
#include "app/shell/MainMenus.h"

#include <vector>

#include "corekit/controls/CoreMenu.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gtk/MenuMirror.h"

namespace tarvel::app {
namespace {

std::shared_ptr<corekit::CoreMenu>& menuSlot() {
    static std::shared_ptr<corekit::CoreMenu> menu;
    return menu;
}

std::shared_ptr<ui::Menu> submenu(ui::Menu& main, std::string title) {
    auto menu = ui::Menu::create(title);
    // The title is copied into the menu above before it is moved here; the other order would leave
    // the menu without it.
    auto item = ui::MenuItem::create(std::move(title));
    item->setSubmenu(menu);
    main.addItem(item);
    return menu;
}

} // namespace

void MainMenus::installLaunchMenus(GtkApplication* application) {
    // The first call decides: a later one changes nothing, even if it brings an application and
    // the first had none.
    if (menuSlot())
        return;
    auto main = corekit::CoreMenu::create();
    if (!corekit::sharedDeleteMenuItem())
        corekit::sharedDeleteMenuItem() = ui::MenuItem::create("Delete", ui::Action("delete:"));
    corekit::CoreShortcut::fillAccountsMenu(*submenu(*main, "Accounts"));
    corekit::CoreShortcut::fillSubscriptionsMenu(*submenu(*main, "Subscriptions"));
    corekit::CoreShortcut::fillItemMenu(*submenu(*main, "Item"));
    std::vector<std::shared_ptr<corekit::CoreShortcut>> shortcuts;
    // Loops over pointers so that the three lists are not copied before they are joined.
    for (const auto* group : {&corekit::CoreShortcut::accountShortcuts(), &corekit::CoreShortcut::subscriptionShortcuts(),
                              &corekit::CoreShortcut::itemShortcuts()})
        shortcuts.insert(shortcuts.end(), group->begin(), group->end());
    main->setShortcutItems(std::move(shortcuts));
    menuSlot() = main;
    if (application)
        ui::setApplicationMenubar(application, main);
}

const std::shared_ptr<corekit::CoreMenu>& MainMenus::mainMenu() {
    return menuSlot();
}

} // namespace tarvel::app
