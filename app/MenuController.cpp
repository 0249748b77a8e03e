#include "app/MenuController.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/AppearanceSwitcher.h"
#include "app/RootColumnsBase.h"
#include "appcore/AccountsColumn.h"
#include "appcore/Application.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/BrowserColumn.h"
#include "appcore/Flags.h"
#include "appcore/SharingPicker.h"
#include "appcore/SharingService.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreShortcut.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Path.h"
#include "platform/ui/View.h"
#include "platform/ui/gtk/WindowHost.h"
#include "store/AccountsSource.h"
#include "store/Item.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::app {
namespace {

std::function<bool(const ui::Window&)>& windowActiveCheck() {
    static std::function<bool(const ui::Window&)> check; // main
    return check;
}

bool isActive(const ui::Window& window) {
    return windowActiveCheck() ? windowActiveCheck()(window) : window.isKeyWindow();
}

std::shared_ptr<ui::Window> rootWindow() {
    auto* root = currentRoot();
    if (!root || !root->isViewLoaded())
        return nullptr;
    return root->view()->window();
}

// A held key, or the arrow and space keys that walk the lists: the menus wait for a calmer moment.
bool isListWalkingKey() {
    const auto event = ui::Window::currentEvent();
    if (!event || (event->type != ui::EventType::keyDown && event->type != ui::EventType::keyUp))
        return false;
    if (event->type == ui::EventType::keyDown && event->isARepeat)
        return true;
    return event->characters == std::u32string(1, ui::functionKey::downArrow) ||
           event->characters == std::u32string(1, ui::functionKey::upArrow) ||
           event->charactersIgnoringModifiers == U" ";
}

// The count in words by the catalogue's plural rules, the number in the locale's style.
std::string countLine(std::int64_t count, std::string_view none, std::string_view line) {
    if (count <= 0)
        return platform::localizedString(none);
    return platform::fillingPlaceholder(line, platform::localizedDecimal(count));
}

ui::MenuItem* senderItem(ui::Responder* sender) {
    return dynamic_cast<ui::MenuItem*>(sender);
}

std::shared_ptr<User> storedUser(const std::optional<std::string>& id) {
    return id ? Store::realm()->object<User>(*id) : nullptr;
}

} // namespace

std::shared_ptr<MenuController> MenuController::create() {
    auto controller = std::make_shared<MenuController>();
    controller->setUp();
    return controller;
}

MenuController::MenuController() = default;

MenuController::~MenuController() {
    for (const auto& menu : {m_accounts, m_share, m_view})
        if (menu && menu->delegate() == this)
            menu->setDelegate(nullptr);
}

std::shared_ptr<MenuController> MenuController::self() {
    return std::static_pointer_cast<MenuController>(shared_from_this());
}

void MenuController::setWindowActiveCheck(std::function<bool(const ui::Window&)> check) {
    windowActiveCheck() = std::move(check);
}

bool MenuController::mainWindowIsKey() {
    auto window = rootWindow();
    return window && isActive(*window);
}

std::string MenuController::unreadLine(std::int64_t count) {
    return countLine(count, platform::localizable("No Unread Items"),
                     platform::localizedPlural("%@ Unread Item", "%@ Unread Items", static_cast<std::uint64_t>(count)));
}

std::string MenuController::starredLine(std::int64_t count) {
    return countLine(
        count, platform::localizable("No Starred Items"),
        platform::localizedPlural("%@ Starred Item", "%@ Starred Items", static_cast<std::uint64_t>(count)));
}

ui::ImageRef MenuController::filterIcon(int tag, double scale) {
    constexpr double kSide = 24;
    return corekit::makeImage({kSide, kSide}, scale, [tag](ui::GraphicsContext& context) {
        const ui::Rect inset = ui::Rect(0, 0, kSide, kSide).insetBy(2, 2);
        ui::Path box;
        box.addRoundedRect(inset, 2, 2);
        context.setFillColor(ui::Color::grey(0, 0.85));
        context.fillPath(box);
        // The symbol is cut out of the square.
        context.setBlendMode(ui::GraphicsContext::BlendMode::clear);
        const double size = 1.5 * inset.height();
        const auto shape = tag == 2   ? corekit::Shape::circle(size)
                           : tag == 1 ? corekit::Shape::star(size)
                                      : corekit::Shape::list(size);
        shape.draw(inset, corekit::ImageAlignment::center, true);
    });
}

// --- building ---

std::shared_ptr<ui::MenuItem> MenuController::item(std::string_view title, ui::Action action, int tag, std::string key,
                                                   std::uint64_t modifiers) {
    auto entry = ui::MenuItem::create(platform::localizedString(title), action, std::move(key));
    entry->setKeyEquivalentModifierMask(modifiers);
    entry->setTag(tag);
    entry->setTarget(self());
    return entry;
}

std::shared_ptr<ui::Menu> MenuController::submenu(std::string_view title) {
    auto menu = ui::Menu::create(platform::localizedString(title));
    auto holder = ui::MenuItem::create(menu->title());
    holder->setSubmenu(menu);
    m_mainMenu->addItem(holder);
    return menu;
}

void MenuController::setUp() {
    TARVEL_UI_ASSERT_MAIN();
    if (m_setUp)
        return;
    m_setUp = true;
    m_mainMenu = corekit::CoreMenu::create(platform::localizedString("Main Menu"));
    buildApplicationMenu();
    m_accounts = submenu(platform::localizable("Accounts"));
    m_accounts->setDelegate(this);
    m_subscriptions = submenu(platform::localizable("Subscriptions"));
    corekit::CoreShortcut::fillSubscriptionsMenu(*m_subscriptions);
    m_subscriptions->addItem(ui::MenuItem::separatorItem());
    m_subscriptions->addItem(item(platform::localizable("Import Subscriptions…"), importOPMLAction));
    m_subscriptions->addItem(item(platform::localizable("Export Subscriptions…"), exportOPMLAction));
    m_item = submenu(platform::localizable("Item"));
    // The Item menu ends with the shared Delete item, which the article viewer validates.
    if (!corekit::sharedDeleteMenuItem()) {
        auto deleteItem = ui::MenuItem::create(platform::localizedString("Delete"), ui::Action("delete:"));
        corekit::sharedDeleteMenuItem() = deleteItem;
    }
    corekit::CoreShortcut::fillItemMenu(*m_item);
    m_share = submenu(platform::localizable("Share"));
    m_share->setDelegate(this);
    m_view = submenu(platform::localizable("View"));
    m_view->setDelegate(this);
    buildViewMenu(*m_view);
    m_window = submenu(platform::localizable("Window"));
    m_window->addItem(item(platform::localizable("Minimize"), minimizeAction, 0, "m", 0x100000));
    m_window->addItem(item(platform::localizable("Close"), performCloseAction, 0, "w", 0x100000));
    m_window->addItem(ui::MenuItem::separatorItem());
    m_window->addItem(item(platform::localizable("Main Window"), mainWindowAction, 0, "0", 0x100000));
    // Help opens its address, or without one the user guide shipped with the program; feedback is offered only
    // while its address is set, rather than as an item that does nothing.
    m_help = submenu(platform::localizable("Help"));
    m_help->addItem(item(platform::localizable("Tarvel Help"), helpAction));
    if (webAddressSetting(kFeedbackAddressKey))
        m_help->addItem(item(platform::localizable("Send Feedback…"), feedbackAction));

    std::vector<std::shared_ptr<corekit::CoreShortcut>> shortcuts = corekit::CoreShortcut::accountShortcuts();
    for (const auto* group : {&corekit::CoreShortcut::subscriptionShortcuts(), &corekit::CoreShortcut::itemShortcuts()})
        shortcuts.insert(shortcuts.end(), group->begin(), group->end());
    m_mainMenu->setShortcutItems(std::move(shortcuts));

    rebuildNow();
    observe();
}

void MenuController::buildApplicationMenu() {
    auto menu = submenu(platform::localizable("Tarvel"));
    menu->addItem(item(platform::localizable("About Tarvel"), aboutAction));
    menu->addItem(ui::MenuItem::separatorItem());
    menu->addItem(item(platform::localizable("Preferences…"), preferencesAction, 0, ",", 0x100000));
    menu->addItem(ui::MenuItem::separatorItem());
    menu->addItem(item(platform::localizable("Quit Tarvel"), terminateAction, 0, "q", 0x100000));
}

void MenuController::buildViewMenu(ui::Menu& view) {
    using Entries = std::initializer_list<std::pair<std::string_view, int>>;
    const auto fill = [&](ui::Menu& menu, ui::Action action, Entries entries) {
        for (const auto& [title, tag] : entries)
            menu.addItem(item(title, action, tag));
    };
    const auto nested = [&](std::string_view title) {
        auto menu = ui::Menu::create(platform::localizedString(title));
        auto holder = ui::MenuItem::create(menu->title());
        holder->setSubmenu(menu);
        view.addItem(holder);
        return menu;
    };
    fill(view, switchLayoutAction,
         {{platform::localizable("Automatic Layout"), 0},
          {platform::localizable("Single Column"), 1},
          {platform::localizable("Compact Layout"), 2},
          {platform::localizable("Regular Layout"), 3},
          {platform::localizable("Full Layout"), 4}});
    view.addItem(ui::MenuItem::separatorItem());
    fill(view, switchFilterAction,
         {{platform::localizable("Starred"), 1},
          {platform::localizable("Unread"), 2},
          {platform::localizable("All Items"), 3}});
    view.addItem(ui::MenuItem::separatorItem());
    // The main themes as a row of their swatches (the names are the tooltips); the variants wait one level down.
    for (const auto& [title, tag] : Entries{{platform::localizable("Automatic"), 0},
                                            {platform::localizable("Light"), 11},
                                            {platform::localizable("Dark"), 21},
                                            {platform::localizable("Classic"), 31},
                                            {platform::localizable("Black"), 41}}) {
        auto swatch = item(title, switchFaceAction, tag);
        swatch->setShowsImageOnly(true);
        view.addItem(swatch);
    }
    auto more = nested(platform::localizable("More Themes"));
    fill(*more, switchFaceAction,
         {{platform::localizable("System"), 1},
          {platform::localizable("System Vibrant"), 2},
          {platform::localizable("System Opaque"), 3}});
    more->addItem(ui::MenuItem::separatorItem());
    fill(*more, switchFaceAction,
         {{platform::localizable("Light, by Layout"), 10},
          {platform::localizable("Light Vibrant"), 12},
          {platform::localizable("Light Opaque"), 13},
          {platform::localizable("Light with Dark Bar"), 14},
          {platform::localizable("Light with Black Bar"), 15}});
    more->addItem(ui::MenuItem::separatorItem());
    fill(*more, switchFaceAction,
         {{platform::localizable("Dark, by Layout"), 20},
          {platform::localizable("Dark Vibrant"), 22},
          {platform::localizable("Dark Opaque"), 23}});
    more->addItem(ui::MenuItem::separatorItem());
    fill(*more, switchFaceAction,
         {{platform::localizable("Classic, by Layout"), 30}, {platform::localizable("Classic Dark"), 32}});
    view.addItem(item(platform::localizable("Opaque Sidebars"), toggleOpaqueAction));
    view.addItem(ui::MenuItem::separatorItem());
    auto order = nested(platform::localizable("Article List"));
    fill(*order, switchItemSortingAction,
         {{platform::localizable("Newest First"), -1}, {platform::localizable("Oldest First"), 1}});
    order->addItem(ui::MenuItem::separatorItem());
    fill(*order, switchItemGroupingAction,
         {{platform::localizable("Group by Feed"), 1}, {platform::localizable("Don't Group"), 0}});
    auto sizes = nested(platform::localizable("Text Size"));
    fill(*sizes, switchFontSizeAction,
         {{platform::localizable("Smallest"), -2},
          {platform::localizable("Extra Small"), -1},
          {platform::localizable("Small"), 0},
          {platform::localizable("Medium"), 1},
          {platform::localizable("Default"), 2},
          {platform::localizable("Large"), 3},
          {platform::localizable("Extra Large"), 4},
          {platform::localizable("Largest"), 5},
          {platform::localizable("Accessibility 1"), 6},
          {platform::localizable("Accessibility 2"), 7},
          {platform::localizable("Accessibility 3"), 8},
          {platform::localizable("Accessibility 4"), 9},
          {platform::localizable("Accessibility 5"), 10},
          {platform::localizable("Accessibility 6"), 11}});
    view.addItem(ui::MenuItem::separatorItem());
    view.addItem(item(platform::localizable("Grayscale Favicons"), toggleGrayscaleAction));
    view.addItem(item(platform::localizable("System Title Bar"), switchTitleBarAction));
}

void MenuController::observe() {
    auto& state = AppState::shared();
    const std::weak_ptr<MenuController> weak = self();
    const auto later = [weak] {
        if (auto controller = weak.lock())
            controller->setNeedsRebuild();
    };
    m_stateObservers.push_back(state.addFilterObserver([later](std::int64_t, int) { later(); }));
    m_stateObservers.push_back(state.addUserObserver([later](const User*, int) { later(); }));
    m_stateObservers.push_back(state.addItemObserver([later](const Item*, int) { later(); }));
    auto& center = platform::NotificationCenter::defaultCenter();
    m_notices.push_back(center.addObserver(std::string(corekit::Appearance::kDidChangeNotification),
                                           [later](const platform::Notification&) { later(); }));
    for (auto key : {Settings::Key::layout, Settings::Key::appearance, Settings::Key::appearanceOpaque,
                     Settings::Key::grayscaleFavicons, Settings::Key::unreadItemOrder, Settings::Key::itemGroupByFeed})
        m_notices.push_back(Settings::addObserver(key, [later](const platform::Notification&) { later(); }));
    // Rows and counts: every commit that changes the accounts.
    m_usersToken =
        AccountsSource::query(*Store::realm())
            .observe([later](const platform::Results<User>&, const platform::CollectionChange&) { later(); });
}

// --- the dynamic menus ---

void MenuController::setNeedsRebuild() {
    // A change made while a held key or an arrow or space key walks the lists waits until the keys have been quiet
    // for a moment, so walking a long list does not rebuild the menus at every step.
    if (isListWalkingKey())
        m_lastWalkingKey = platform::Clock::current().now();
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    scheduleRebuild(m_lastWalkingKey ? kKeysQuietDelay : 0);
}

void MenuController::scheduleRebuild(double delay) {
    const std::weak_ptr<MenuController> weak = self();
    auto rebuild = [weak] {
        auto controller = weak.lock();
        if (!controller)
            return;
        if (const auto last = controller->m_lastWalkingKey) {
            const auto quiet = platform::Clock::current().now() - *last;
            if (quiet < platform::Clock::seconds(kKeysQuietDelay)) {
                controller->scheduleRebuild(
                    std::chrono::duration<double>(platform::Clock::seconds(kKeysQuietDelay) - quiet).count());
                return;
            }
            controller->m_lastWalkingKey.reset();
        }
        controller->m_rebuildQueued = false;
        controller->rebuildNow();
    };
    // After the main window's next frame: a click's selection changes the menus, and rebuilding and validating them
    // before the frame held the click's first change and the article's content behind it. Shortcuts
    // validate their own item when pressed, so none acts on a stale state meanwhile.
    const auto window = rootWindow();
    if (auto* host = window && delay <= 0 ? ui::WindowHost::find(*window) : nullptr)
        host->afterNextFrame(std::move(rebuild));
    else
        platform::MainQueue::asyncAfter(delay, std::move(rebuild));
}

void MenuController::rebuildNow() {
    rebuildAccountsMenu();
    rebuildShareMenu();
    validateAll();
}

void MenuController::validateAll() {
    std::vector<ui::Menu*> pending{m_mainMenu.get()};
    while (!pending.empty()) {
        auto* menu = pending.back();
        pending.pop_back();
        menu->update();
        for (const auto& entry : menu->items())
            if (entry->hasSubmenu())
                pending.push_back(entry->submenu().get());
    }
}

void MenuController::menuNeedsUpdate(ui::Menu& menu) {
    if (isListWalkingKey())
        return;
    if (&menu == m_share.get())
        rebuildShareMenu();
    else if (&menu == m_accounts.get())
        rebuildAccountsMenu();
}

void MenuController::rebuildAccountsMenu() {
    // Put in place at once: the counts change many times a second while feeds refresh, and each item added to the
    // shown menu mirrors the whole menu bar again.
    std::vector<std::shared_ptr<ui::MenuItem>> entries = corekit::CoreShortcut::accountsMenuItems();
    std::vector<std::shared_ptr<ui::MenuItem>> accountItems;
    auto* root = currentRoot();
    auto* column = root ? root->usersCtrl() : nullptr;
    const auto rows = column ? column->accountRows() : std::nullopt;
    if (!rows) {
        m_accounts->setItems(std::move(entries));
        if (m_accountsRebuilt)
            m_accountsRebuilt(accountItems);
        return;
    }
    const bool key = mainWindowIsKey();
    entries.push_back(ui::MenuItem::separatorItem());
    auto add = item(platform::localizable("Add Account…"), key ? addUserAction : ui::Action());
    entries.push_back(add);
    if (!rows->empty()) {
        entries.push_back(ui::MenuItem::separatorItem());
        // One read of the accounts for the whole rebuild; a row whose account has gone (or was deleted since the
        // column's last change) is left out.
        std::unordered_map<std::string, std::shared_ptr<User>> users;
        for (const auto& user : AccountsSource::query(*Store::realm()))
            users.emplace(user->id(), user);
        const auto current = AppState::shared().userId();
        // The account its user started with keeps Alt+1 wherever its row stands: one added later may sort before it
        // (Cloud Sync sorts before every kind) and would otherwise take the number its user has learnt. The others
        // count on in row order. Accounts are read unsorted, in the order they were added.
        std::optional<std::string> firstAdded;
        for (const auto& user : Store::realm()->query<User>())
            if (users.contains(user->id()) &&
                std::any_of(rows->begin(), rows->end(), [&](const auto& row) { return row.id == user->id(); })) {
                firstAdded = user->id();
                break;
            }
        int counted = firstAdded ? 1 : 0;
        for (const auto& row : *rows) {
            const auto found = users.find(row.id);
            if (found == users.end())
                continue; // and uses up no number
            const auto& user = found->second;
            const int number = firstAdded && row.id == *firstAdded ? 1 : ++counted;
            // Titles go in as they stand: nothing in them is read as a placeholder.
            const std::string title =
                user->title() + " \u2014 " + unreadLine(user->unreadCount()) + ", " + starredLine(user->starredCount());
            auto entry = ui::MenuItem::create(title, key ? selectAccountAction : ui::Action(),
                                              number <= 9 ? std::to_string(number) : std::string());
            if (number <= 9)
                entry->setKeyEquivalentModifierMask(kOptionMask);
            entry->setRepresentedObject(std::make_shared<AccountsSourceObject>(row));
            entry->setChecked(current && *current == row.id);
            if (key)
                entry->setTarget(self());
            entry->setEnabled(key);
            entries.push_back(entry);
            accountItems.push_back(entry);
        }
    }
    m_accounts->setItems(std::move(entries));
    if (m_accountsRebuilt)
        m_accountsRebuilt(accountItems);
}

void MenuController::rebuildShareMenu() {
    auto& menu = *m_share;
    auto* root = currentRoot();
    if (root && root->browserController() && root->isPinned(std::string(RootAccess::kBrowser))) {
        if (const auto link = root->browserController()->loadedArticleLink()) {
            SharingPicker::shared()->fill(menu, std::nullopt, std::nullopt, {ShareItem::address(*link)}, true);
            return;
        }
    }
    if (const auto itemId = AppState::shared().itemId()) {
        const auto article = Store::realm()->object<Item>(*itemId);
        if (const auto link = article ? article->link() : std::nullopt) {
            SharingPicker::shared()->fill(menu, *itemId, article->title(), {ShareItem::address(*link)}, true);
            return;
        }
    }
    menu.removeAllItems();
    auto nothing = ui::MenuItem::create(platform::localizedString("Nothing to share"));
    nothing->setEnabled(false);
    menu.addItem(nothing);
}

// --- validation and actions ---

bool MenuController::handleKeyDown(const ui::Event& event, const ui::Window& window) {
    return event.type == ui::EventType::keyDown && m_mainMenu->handleKeyDown(event, window);
}

bool MenuController::validateMenuItem(ui::MenuItem& entry) {
    const auto action = entry.action();
    const int tag = entry.tag();
    auto& defaults = *platform::UserDefaults::standard();
    if (action == performCloseAction)
        return ui::Window::keyWindow() != nullptr;
    if (action == switchFontSizeAction) {
        entry.setChecked(tag == corekit::ContentSize::category());
        return true;
    }
    if (action == exportOPMLAction || action == importOPMLAction) {
        const auto user = storedUser(AppState::shared().userId());
        const auto connector = user ? userConnector(*user) : nullptr;
        return connector && (action == exportOPMLAction ? connector->canExportOPML() : connector->canImportOPML());
    }
    const bool key = mainWindowIsKey();
    if (action == switchLayoutAction) {
        entry.setChecked(tag == defaults.integer(Settings::rawValue(Settings::Key::layout)));
    } else if (action == switchFaceAction) {
        entry.setChecked(tag == AppearanceSwitcher::storedTheme());
        const auto appearance = corekit::CoreFace::applicationAppearance();
        if (m_swatchAppearance != appearance) {
            m_swatches.clear();
            m_swatchAppearance = appearance;
        }
        auto& swatch = m_swatches[tag];
        if (!swatch) {
            auto face =
                appearance == ui::SystemAppearance::light ? corekit::CoreFace::light() : corekit::CoreFace::dark();
            face->systemAppearance = appearance;
            swatch = corekit::Appearance::swatchImage(tag, *face);
        }
        entry.setImage(swatch);
    } else if (action == toggleOpaqueAction) {
        entry.setChecked(defaults.boolValue(Settings::rawValue(Settings::Key::appearanceOpaque)));
    } else if (action == toggleGrayscaleAction) {
        entry.setChecked(defaults.boolValue(Settings::rawValue(Settings::Key::grayscaleFavicons)));
    } else if (action == switchFilterAction) {
        entry.setChecked(tag == AppState::shared().filter());
        const double scale = currentBackingScale();
        const auto& image = entry.image();
        if (!image || image->pixelWidth() != static_cast<int>(scale * 24))
            entry.setImage(filterIcon(tag, scale));
    } else if (action == switchItemSortingAction) {
        entry.setChecked(tag == AppearanceSwitcher::itemOrder());
    } else if (action == switchItemGroupingAction) {
        entry.setChecked(tag == (defaults.boolValue(Settings::rawValue(Settings::Key::itemGroupByFeed)) ? 1 : 0));
    } else if (action == switchTitleBarAction) {
        auto* root = currentRoot();
        entry.setChecked(root && root->usesSystemTitleBar());
    } else if (action == selectAccountAction || action == addUserAction) {
    } else {
        return true;
    }
    return key;
}

bool MenuController::performAction(ui::Action action, ui::Responder* sender) {
    auto* entry = senderItem(sender);
    auto& switcher = AppearanceSwitcher::shared();
    const auto tagged = [&](void (AppearanceSwitcher::*run)(int)) {
        // Only a menu item carries a tag.
        if (entry)
            (switcher.*run)(entry->tag());
    };
    if (action == switchLayoutAction)
        tagged(&AppearanceSwitcher::switchLayout);
    else if (action == switchFilterAction)
        tagged(&AppearanceSwitcher::switchFilter);
    else if (action == switchFontSizeAction)
        tagged(&AppearanceSwitcher::switchFontSize);
    else if (action == switchFaceAction)
        tagged(&AppearanceSwitcher::switchFace);
    else if (action == switchItemSortingAction)
        tagged(&AppearanceSwitcher::switchItemSorting);
    else if (action == switchItemGroupingAction)
        tagged(&AppearanceSwitcher::switchItemGrouping);
    else if (action == toggleOpaqueAction)
        switcher.toggleAppearanceOpaque();
    else if (action == toggleGrayscaleAction)
        switcher.toggleGrayscaleFavicons();
    else if (action == switchTitleBarAction)
        switcher.switchTitleBar();
    else if (action == importOPMLAction)
        switcher.importOPML();
    else if (action == exportOPMLAction) {
        if (m_fileChooser)
            switcher.exportOPML(*m_fileChooser);
    } else if (action == selectAccountAction) {
        auto* root = currentRoot();
        auto* column = root ? root->usersCtrl() : nullptr;
        const auto row = entry ? std::static_pointer_cast<AccountsSourceObject>(entry->representedObject()) : nullptr;
        if (column && row)
            column->select(*row);
    } else if (action == addUserAction) {
        auto* root = currentRoot();
        if (auto* column = root ? root->usersCtrl() : nullptr)
            column->showAccountSetup();
    } else if (auto target = m_applicationTarget.lock()) {
        return target->performAction(action, sender);
    } else if (auto window = ui::Window::keyWindow()) {
        auto responder = window->firstResponder();
        return responder && responder->tryToPerform(action, sender);
    } else {
        return false;
    }
    validateAll();
    return true;
}

} // namespace tarvel::app
