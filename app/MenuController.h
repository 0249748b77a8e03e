#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appcore/AppState.h"
#include "corekit/controls/CoreMenu.h"
#include "feeds/FileChooser.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/objectdb/NotificationToken.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace tarvel::app {

// The main menu (application, Accounts, Subscriptions, Item, Share, View, Window, and Help while a help or feedback
// address is set) and what it runs: the View
// menu's switches, the OPML export, the dynamic Accounts and Share menus, and the enabled and checked states of the
// items it owns. Every item of its own names this controller as target; items of the application itself (about,
// preferences, quit, help) are handed to the application target the launch gives. The dynamic menus are rebuilt
// once after what they show changed (rows, counts, current article, filter, key window), after the main window's
// next frame, skipped while a held key or an arrow or space key is being handled. Thread: main.
class MenuController final : public ui::Responder, public ui::MenuItemValidation, public ui::MenuDelegate {
public:
    static inline const ui::Action switchLayoutAction{"switchLayout:"};
    static inline const ui::Action switchFilterAction{"switchFilter:"};
    static inline const ui::Action switchFontSizeAction{"switchFontSize:"};
    static inline const ui::Action switchFaceAction{"switchFace:"};
    static inline const ui::Action toggleOpaqueAction{
        "toggleAppearanceOpaqeu:"}; // sic: the action's established spelling
    static inline const ui::Action toggleGrayscaleAction{"toggleGrayscaleFavicons:"};
    static inline const ui::Action switchItemSortingAction{"switchItemSorting:"};
    static inline const ui::Action switchItemGroupingAction{"switchItemGrouping:"};
    static inline const ui::Action switchTitleBarAction{"switchTitleBar:"};
    static inline const ui::Action exportOPMLAction{"exportOPML:"};
    static inline const ui::Action importOPMLAction{"importOPML:"};
    static inline const ui::Action selectAccountAction{"select:"};
    static inline const ui::Action addUserAction{"addUser:"};
    static inline const ui::Action performCloseAction{"performClose:"};
    static inline const ui::Action aboutAction{"orderFrontStandardAboutPanel:"};
    static inline const ui::Action preferencesAction{"preferences:"};
    static inline const ui::Action terminateAction{"terminate:"};
    static inline const ui::Action mainWindowAction{"mainWindow:"};
    static inline const ui::Action helpAction{"help:"};
    static inline const ui::Action feedbackAction{"feedback:"};
    static inline const ui::Action minimizeAction{"performMiniaturize:"};
    static constexpr std::uint64_t kOptionMask = 0x80000;
    // How long the list-walking keys must have been quiet before the menus are rebuilt.
    static constexpr double kKeysQuietDelay = 0.25;

    static std::shared_ptr<MenuController> create();
    MenuController();
    ~MenuController() override;

    // Builds the menus, fills the Subscriptions and Item menus with their shortcut items and starts following what
    // the dynamic menus show. Once.
    void setUp();

    const std::shared_ptr<corekit::CoreMenu>& mainMenu() const { return m_mainMenu; }
    const std::shared_ptr<ui::Menu>& accountsMenu() const { return m_accounts; }
    const std::shared_ptr<ui::Menu>& shareMenu() const { return m_share; }
    const std::shared_ptr<ui::Menu>& viewMenu() const { return m_view; }

    // Where the application's own commands go (about, preferences, quit, the main window, feedback).
    void setApplicationTarget(std::weak_ptr<ui::Responder> target) { m_applicationTarget = std::move(target); }
    // The save panel of the OPML export.
    void setFileChooser(std::shared_ptr<FileChooser> chooser) { m_fileChooser = std::move(chooser); }
    // Told after every rebuild of the Accounts menu, with its account items in order (the GTK side binds Alt-1..9).
    void setAccountsRebuilt(std::function<void(const std::vector<std::shared_ptr<ui::MenuItem>>&)> handler) {
        m_accountsRebuilt = std::move(handler);
    }
    // Whether a window is the active one; the model's key window unless the host knows better.
    static void setWindowActiveCheck(std::function<bool(const ui::Window&)> check);

    // The root's window is active (false without a root or window).
    static bool mainWindowIsKey();
    // "No Unread Items", "1 Unread Item", "1,234 Unread Items" (the locale's grouping); the same for starred.
    static std::string unreadLine(std::int64_t count);
    static std::string starredLine(std::int64_t count);
    // The filter mark of a filter tag: a dark rounded square with the filter's symbol cut out, 24 points at the
    // scale.
    static ui::ImageRef filterIcon(int tag, double scale);

    // Rebuilds both dynamic menus and validates every menu now (no key rule).
    void rebuildNow();
    // One rebuild once the main window's next frame is out (on the next main-loop turn while it has no host),
    // however often asked before it; asked while a list-walking key is handled, once those keys have been quiet for
    // kKeysQuietDelay.
    void setNeedsRebuild();
    void rebuildAccountsMenu();
    void rebuildShareMenu();

    // A key press in a window, offered before the window sees it: the main menu's shortcuts and key equivalents
    // (unmodified keys left to a focused text field); true when it ran a command. The launch's application event
    // handler calls it after the application's own look.
    bool handleKeyDown(const ui::Event& event, const ui::Window& window);

    bool validateMenuItem(ui::MenuItem& item) override;
    bool performAction(ui::Action action, ui::Responder* sender) override;
    void menuNeedsUpdate(ui::Menu& menu) override;

private:
    std::shared_ptr<ui::MenuItem> item(std::string_view title, ui::Action action, int tag = 0, std::string key = {},
                                       std::uint64_t modifiers = 0);
    std::shared_ptr<ui::Menu> submenu(std::string_view title);
    void buildApplicationMenu();
    void buildViewMenu(ui::Menu& view);
    void observe();
    void validateAll();
    void scheduleRebuild(double delay);
    std::shared_ptr<MenuController> self();

    std::shared_ptr<corekit::CoreMenu> m_mainMenu;
    std::shared_ptr<ui::Menu> m_accounts, m_subscriptions, m_item, m_share, m_view, m_window, m_help;
    std::weak_ptr<ui::Responder> m_applicationTarget;
    std::shared_ptr<FileChooser> m_fileChooser;
    std::function<void(const std::vector<std::shared_ptr<ui::MenuItem>>&)> m_accountsRebuilt;
    bool m_rebuildQueued = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastWalkingKey;
    bool m_setUp = false;
    // The swatches are drawn again only when the menu's face turns light or dark.
    std::map<int, ui::ImageRef> m_swatches;
    std::optional<ui::SystemAppearance> m_swatchAppearance;
    std::vector<ObserverToken> m_stateObservers;
    std::vector<platform::NotificationCenter::Observation> m_notices;
    platform::NotificationToken m_usersToken;
};

} // namespace tarvel::app
