#include "lists/AccountsController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gio/gio.h>

#include "appcore/AppState.h"
#include "appcore/LaunchSetup.h"
#include "appcore/RootAccess.h"
#include "appcore/SharingPicker.h"
#include "corekit/base/Fonts.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/TarvelIconBarItem.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/support/Log.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "preferences/accounts/AccountCell.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::lists {

using corekit::nav::CoreSizeableViewController;
using corekit::tables::CoreTableView;

namespace {

constexpr double kSpacingTop = 140;
constexpr double kMaxWidth = 666;
constexpr std::string_view kCellIdentifier = "cell";

// The objects this column hung on menu items, so that a sender's object is read back only when it is one of them.
template <typename T> class MenuObjects {
public:
    std::shared_ptr<void> make(T value) {
        std::erase_if(m_live, [](const auto& entry) { return entry.first.expired(); });
        auto object = std::make_shared<T>(std::move(value));
        m_live.emplace_back(object, object.get());
        return object;
    }
    const T* find(const std::shared_ptr<void>& object) const {
        for (const auto& [weak, value] : m_live)
            if (!weak.expired() && weak.lock() == object)
                return value;
        return nullptr;
    }

private:
    std::vector<std::pair<std::weak_ptr<void>, const T*>> m_live;
};

MenuObjects<AccountsSourceObject>& rowObjects() {
    static MenuObjects<AccountsSourceObject> objects;
    return objects;
}

MenuObjects<std::string>& idObjects() {
    static MenuObjects<std::string> objects;
    return objects;
}

bool isSmall() {
    const auto* root = app::RootAccess::current();
    return root && root->layoutClass() == app::LayoutClass::Small;
}

double captionGap() {
    return std::floor(corekit::fonts::preferredFont("caption1")->pointSize() * 2.5);
}

// The root column controller the column sits in; none outside one.
app::RootAccess* enclosingRoot(const ui::Responder& responder) {
    return dynamic_cast<app::RootAccess*>(corekit::nav::navigationViewController(responder).get());
}

bool contains(const AccountsSource::Data& data, IndexPath indexPath) {
    const auto section = indexPathSection(indexPath), row = indexPathRow(indexPath);
    return section >= 0 && section < static_cast<std::int64_t>(data.sections.size()) && row >= 0 &&
           row < static_cast<std::int64_t>(data.sections[section].items.size());
}

} // namespace

bool isRepeatingKeyDown() {
    const auto event = ui::Window::currentEvent();
    return event && event->type == ui::EventType::keyDown && event->isARepeat;
}

std::shared_ptr<AccountsController> AccountsController::create(std::shared_ptr<SetupPresenter> presenter) {
    return std::make_shared<AccountsController>(std::move(presenter));
}

AccountsController::AccountsController(std::shared_ptr<SetupPresenter> presenter) : m_presenter(std::move(presenter)) {
}

AccountsController::~AccountsController() {
    if (m_source)
        m_source->invalidate();
}

std::shared_ptr<AccountsController> AccountsController::self() {
    return std::dynamic_pointer_cast<AccountsController>(shared_from_this());
}

std::shared_ptr<SetupPresenter> AccountsController::presenter() const {
    return m_presenter ? m_presenter : SetupPresenter::shared();
}

double AccountsController::width() const {
    return enclosingRoot(*this) && isSmall() ? kFlexibleWidth : m_width;
}

double AccountsController::maxWidth() const {
    return (enclosingRoot(*this) && isSmall()) || m_width == kFlexibleWidth ? kFlexibleWidth : kMaxWidth;
}

bool AccountsController::hasToolbar() const {
    const auto* root = enclosingRoot(*this);
    return root && root->layoutClass() == app::LayoutClass::Small;
}

void AccountsController::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    table->setAccessibilityName(platform::localizedString("Accounts")); // unnamed, it read as the window's title
    table->setSpacingTop(kSpacingTop);
    setNavigationBarItemIdentifiers({"title." + id(), "add.*"});
    setToolbarItemIdentifiers({"filter"});
    table->registerCell<AccountCell>(std::string(kCellIdentifier));
    updateRowHeight();

    m_source = AccountsSource::create();
    m_source->setDelegate(std::static_pointer_cast<StoreDataSourceDelegate<Source>>(self()));

    const std::shared_ptr<ui::Responder> target = self();
    for (const auto& [shortcut, action] : {std::pair{corekit::CoreShortcut::showAccounts(), showAction},
                                           std::pair{corekit::CoreShortcut::syncAll(), syncAllAction}}) {
        shortcut->setTarget(target);
        shortcut->setAction(action);
    }

    std::weak_ptr<AccountsController> weak = self();
    platform::MainQueue::asyncAfter(kStartupDelay, [weak] {
        if (auto controller = weak.lock())
            controller->showStartupScreen();
    });
}

void AccountsController::updateRowHeight() {
    const double title = corekit::fonts::cellTitle()->lineHeight();
    const double body = corekit::fonts::bodyRegular()->lineHeight();
    tableView()->setRowHeight(title + 15 + 2 * body + 15);
}

void AccountsController::fontsDidChange() {
    updateRowHeight();
    TableColumn::fontsDidChange();
}

// --- commands ---

bool AccountsController::performAction(ui::Action action, ui::Responder* sender) {
    const auto* item = dynamic_cast<const ui::MenuItem*>(sender);
    if (action == showAction) {
        show();
    } else if (action == syncAllAction) {
        syncAll();
    } else if (action == selectAction) {
        if (const auto* row = item ? rowObjects().find(item->representedObject()) : nullptr)
            select(*row);
    } else if (action == addUserAction) {
        showAccountSetup();
    } else if (action == menuSettingsAction) {
        if (const auto* userId = item ? idObjects().find(item->representedObject()) : nullptr)
            showSettings(*userId);
    } else {
        return TableColumn::performAction(action, sender);
    }
    return true;
}

void AccountsController::show() {
    if (isRepeatingKeyDown())
        return;
    auto navigation = corekit::nav::navigationViewController(*this);
    if (!navigation || !enclosingRoot(*this))
        return;
    if (navigation->pinned().get() == this) {
        if (auto streams = navigation->viewController(std::string(app::RootAccess::kStreams)))
            navigation->pin(streams, streams, true);
        return;
    }
    navigation->pin(self(), self(), true);
}

void AccountsController::syncAll() {
    if (isRepeatingKeyDown() || !m_source)
        return;
    const auto database = Store::realm();
    const auto data = m_source->data();
    for (const auto& section : data->sections)
        for (const auto& row : section.items) {
            const auto user = database->object<User>(row.id);
            if (!user)
                continue;
            if (auto connector = userConnector(*user))
                connector->sync([](Result<>) {});
        }
}

bool AccountsController::select(const AccountsSourceObject& row) {
    if (!m_source)
        return false;
    const auto path = m_source->firstIndexPath([&](const auto& candidate) { return candidate.id == row.id; });
    return path && tableView()->selectRow(*path, 0).has_value();
}

bool AccountsController::select(const User& user) {
    const auto service = user.service();
    if (!service)
        return false;
    return select(AccountsSourceObject(user.id(), service->serviceType(), service.get(), user.title()));
}

bool AccountsController::restore(const User& user) {
    if (!m_source)
        return false;
    const auto path = m_source->firstIndexPath([&](const auto& row) { return row.id == user.id(); });
    if (!path)
        return false;
    tableView()->selectRow(*path, true);
    return true;
}

std::shared_ptr<void> AccountsController::menuObject(const AccountsSourceObject& row) {
    return rowObjects().make(row);
}

std::shared_ptr<void> AccountsController::menuObject(const std::string& userId) {
    return idObjects().make(userId);
}

std::optional<std::vector<AccountsSourceObject>> AccountsController::accountRows() const {
    if (!m_source)
        return std::nullopt;
    return m_source->data()->items;
}

void AccountsController::showAccountSetup() {
    if (auto shown = presenter())
        shown->presentAccountSetup(*this);
    else
        logLine("accounts: no presenter for the account setup");
}

void AccountsController::showAccountSetupIfEmpty() {
    if (m_source && m_source->data()->sections.empty())
        showAccountSetup();
}

void AccountsController::showSettings(const std::string& userId) {
    if (auto shown = presenter())
        shown->presentAccountSettings(*this, userId);
}

void AccountsController::showStartupScreen() {
    auto& settings = *platform::UserDefaults::standard();
    const auto shown = presenter();
    if (!settings.boolValue(kBoardedKey)) {
        settings.set(true, kBoardedKey);
        if (shown)
            shown->presentWhatsNew(*this, SetupPresenter::WhatsNew::version5);
    } else if (app::whatsNewPending.load()) {
        if (shown)
            shown->presentWhatsNew(*this, SetupPresenter::WhatsNew::update);
    } else {
        showAccountSetupIfEmpty();
    }
}

// --- state and data ---

void AccountsController::userDidChangeTo(const User*, int) {
    if (auto navigation = corekit::nav::navigationViewController(*this); navigation && enclosingRoot(*this))
        navigation->layout();
}

void AccountsController::pinSelf() {
    if (auto navigation = corekit::nav::navigationViewController(*this))
        navigation->pin(self(), nullptr, true);
}

void AccountsController::selectLater(std::int64_t section) {
    std::weak_ptr<AccountsController> weak = self();
    platform::MainQueue::asyncAfter(0.1, [weak, section] {
        if (auto controller = weak.lock())
            controller->tableView()->selectRow(makeIndexPath(section, 0), 0);
    });
}

void AccountsController::dataSource(Source& dataSource, const std::shared_ptr<Store::Changes>& changes) {
    if (!changes || changes->isEmpty())
        return;
    // The toolbar's read-later entries exist only while their accounts do.
    app::SharingPicker::shared()->sharingServiceToolbarItemsDidChange();
    const bool structural = !changes->insertRows.empty() || !changes->deleteRows.empty() ||
                            !changes->insertSections.empty() || !changes->deleteSections.empty();
    if (structural) {
        if (auto navigation = corekit::nav::navigationViewController(*this); navigation && enclosingRoot(*this))
            navigation->layout();
    }
    auto table = tableView();
    // Read before the update: a deleted selected row reaches didDeselectRowAt, which clears the current account.
    const auto current = app::AppState::shared().userId();
    const bool hadCurrentAccount = current.has_value();
    changes->apply(*table);

    std::int64_t added = static_cast<std::int64_t>(changes->insertRows.size());
    for (const auto section : changes->insertSections)
        added += dataSource.numberOfItems(section);
    // A new account becomes the current one only when none was: the window stays on the account being read, whose
    // articles would otherwise seem gone. The column comes into view instead, with the new account's row in it, so
    // that the person sees what was added; several at once (an import) bring it into view to choose from.
    if (added >= 2) {
        pinSelf();
    } else if (!changes->insertRows.empty() && !hadCurrentAccount) {
        table->selectRow(changes->insertRows.front(), 0);
    } else if (!changes->insertSections.empty() && !hadCurrentAccount) {
        selectLater(changes->insertSections.front());
    } else if (!changes->insertRows.empty() || !changes->insertSections.empty()) {
        // The selection is kept by place: a row inserted above the read account's would take it.
        const auto path =
            m_source ? m_source->firstIndexPath([&](const auto& row) { return row.id == *current; }) : std::nullopt;
        if (path && table->indexPathsForSelectedRows() != std::vector<IndexPath>{*path})
            table->selectRow(*path, 0);
        pinSelf();
        table->scrollRowToVisible(changes->insertRows.empty() ? makeIndexPath(changes->insertSections.front(), 0)
                                                              : changes->insertRows.front(),
                                  0);
    } else if (hadCurrentAccount && table->indexPathsForSelectedRows().empty()) {
        pinSelf();
    }
}

// --- table ---

std::optional<std::int64_t> AccountsController::numberOfSectionsIn(CoreTableView&) {
    return m_source ? static_cast<std::int64_t>(m_source->data()->sections.size()) : 0;
}

std::int64_t AccountsController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    return m_source ? m_source->numberOfItems(section) : 0;
}

std::shared_ptr<corekit::tables::CoreTableViewCell> AccountsController::cellForRowAt(CoreTableView& table,
                                                                                     IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<AccountCell>(table.dequeueReusableCell(std::string(kCellIdentifier)));
    const auto row = m_source->data()->object(indexPath);
    cell->setExtended(true);
    cell->setUserId(row.id);
    cell->setImageName(row.imageName);
    return cell;
}

std::optional<corekit::tables::RepresentedObject> AccountsController::representedObjectForRowAt(CoreTableView&,
                                                                                                IndexPath indexPath) {
    if (!m_source || !contains(*m_source->data(), indexPath))
        return std::nullopt;
    const auto id = m_source->data()->object(indexPath).id;
    auto& object = m_rowObjects[id];
    if (!object)
        object = std::make_shared<std::string>(id);
    return object;
}

std::optional<double> AccountsController::heightForHeaderInSection(CoreTableView&, std::int64_t section) {
    return section == 0 ? captionGap() : 0;
}

std::optional<double> AccountsController::heightForFooterInSection(CoreTableView& table, std::int64_t section) {
    return section == table.numberOfSections() - 1 ? std::floor(captionGap() * 1.5) : 0;
}

bool AccountsController::didSelectRowAt(CoreTableView& table, IndexPath indexPath) {
    std::shared_ptr<User> user;
    if (m_source && contains(*m_source->data(), indexPath))
        user = Store::realm()->object<User>(m_source->data()->object(indexPath).id);
    app::AppState::shared().setUser(user.get(), table.selectionDirection());
    const auto event = ui::Window::currentEvent();
    if (event && event->type == ui::EventType::keyDown)
        return true;
    if (auto navigation = corekit::nav::navigationViewController(*this))
        if (auto streams = navigation->viewController(std::string(app::RootAccess::kStreams)))
            navigation->pin(streams, nullptr, true);
    return true;
}

bool AccountsController::didDeselectRowAt(CoreTableView& table, IndexPath) {
    if (!table.indexPathsForSelectedRows().empty())
        return true;
    app::AppState::shared().setUser(nullptr, table.selectionDirection());
    if (auto navigation = corekit::nav::navigationViewController(*this))
        navigation->layout();
    return true;
}

std::optional<std::shared_ptr<ui::Menu>> AccountsController::contextMenuForCell(CoreTableView&,
                                                                                corekit::tables::CoreTableViewCell&,
                                                                                IndexPath indexPath, const ui::Event&) {
    if (!m_source || !contains(*m_source->data(), indexPath))
        return std::shared_ptr<ui::Menu>();
    auto menu = ui::Menu::create();
    auto item = ui::MenuItem::create(platform::localizedString("Account Settings…"), menuSettingsAction);
    item->setTarget(self());
    item->setRepresentedObject(menuObject(m_source->data()->object(indexPath).id));
    menu->addItem(item);
    return menu;
}

// --- bar items ---

std::shared_ptr<corekit::nav::CoreBarItem> AccountsController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != "title." + id())
        return nullptr;
    auto item = corekit::nav::TarvelIconBarItem::create(identifier, 48);
    if (const auto& container = item->container())
        container->hiddenWhenCollapsed = true;
    item->setTitle(std::string());
    item->applyTitle();
    item->updateIconOffset();
    return item;
}

bool AccountsController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any&) {
    const auto& identifier = item.identifier();
    if (identifier.starts_with("add.")) {
        auto navigation = corekit::nav::navigationViewController(*this);
        if (!navigation || !navigation->isPinned(id()))
            return false;
        showAccountSetup();
        return true;
    }
    if (identifier.starts_with("settings.")) {
        if (auto* application = g_application_get_default())
            g_action_group_activate_action(G_ACTION_GROUP(application), "preferences", nullptr);
        return true;
    }
    return false;
}

} // namespace tarvel::lists
