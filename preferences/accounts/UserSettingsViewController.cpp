/*
 * Runs an account's settings page: finds the form for the account's service, lets it fill the
 * rows, and writes edits to the account or its defaults. The base class supplies the bar's title
 * item and actions; the account's page adds its caption, rows bound to defaults and a notice with
 * a retry button after a failed sync. A new account is synced when the page first appears, unless
 * an import is waiting, which goes to the connector when the page is left. The account is looked
 * up by id each time, since it can be deleted while the page is open.
 */
#include "preferences/accounts/UserSettingsViewController.h"

#include <glib.h>

#include "corekit/forms/FormView_ButtonCell.h"
#include "corekit/navigation/CoreBarItem.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/windows/CoreWindow_Overlay.h"
#include "feeds/DateFormatter.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/text/TextScanner.h"
#include "preferences/accounts/SettingsRows.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"

namespace tarvel::accounts {
namespace {

// The random part gives each page its own identifier, so pages that share a navigation answer only
// for their own title item. The string from `g_uuid_string_random` belongs to the caller and is
// freed with `g_free` once copied.
std::string newTitleIdentifier() {
    gchar* uuid = g_uuid_string_random();
    std::string identifier = std::string("title.settings.") + uuid;
    g_free(uuid);
    return identifier;
}

using corekit::nav::CoreBarItem;

std::shared_ptr<ServiceConnector> userConnectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

} // namespace

SettingsViewController::SettingsViewController(std::string prefix)
    : m_prefix(std::move(prefix)), m_titleIdentifier(newTitleIdentifier()) {
}

void SettingsViewController::viewDidLoad() {
    FormViewController::viewDidLoad();
    setNavigationBarItemIdentifiers({"close.*", m_titleIdentifier, "dummy"});
}

std::shared_ptr<CoreBarItem> SettingsViewController::itemWithIdentifier(const std::string& identifier) {
    if (identifier != m_titleIdentifier)
        return nullptr;
    return makeTitleItem(identifier, CoreBarItem::Title::SizeMode::regular, m_title, std::nullopt);
}

bool SettingsViewController::performActionForItem(corekit::nav::CoreBarItem& item, const std::any& /*sender*/) {
    return performCloseOrBack(*this, id(), item.identifier());
}

// The base is initialised before the members, so it gets its copy of `userid` before the move
// empties it. The defaults are read through `m_userid`, which therefore has to be declared ahead
// of `m_defaults`.
UserSettingsViewController::UserSettingsViewController(std::string userid)
    : SettingsViewController(userid), m_userid(std::move(userid)), m_defaults(User::Defaults::forUserId(m_userid)) {
}

// Catches a page that is destroyed without having left a column or disappeared. `shared_from_this`
// no longer works at this point, so `handOver` must do without it; its callbacks capture nothing.
UserSettingsViewController::~UserSettingsViewController() {
    handOver();
}

// Also hands the account back through `user`. A non-null form implies a non-null `user`, which is
// why callers dereference it after testing the form alone.
std::shared_ptr<const UserSettingsForm> UserSettingsViewController::lookUpForm(std::shared_ptr<User>& user) const {
    user = Store::realm()->object<User>(m_userid);
    const auto service = user ? user->service() : nullptr;
    return service ? UserSettingsForm::formForService(service->id()) : nullptr;
}

std::shared_ptr<CoreBarItem> UserSettingsViewController::itemWithIdentifier(const std::string& identifier) {
    // The title has to be caught here, as the base would answer the same identifier with a regular
    // title without a caption.
    if (identifier != titleIdentifier())
        return SettingsViewController::itemWithIdentifier(identifier);
    auto item = makeTitleItem(identifier, CoreBarItem::Title::SizeMode::compactWithCaption, title(), titleCaption());
    // The large title and its caption stand in the rows' spacing and follow their scroll; without the rows' view
    // the labels have no place and the spacing stays an empty band.
    item->setAssociatedScrollView(formView());
    return item;
}

void UserSettingsViewController::viewDidLoad() {
    // The title first: the bar asks for its item while the base loads.
    std::shared_ptr<User> user;
    const auto form = lookUpForm(user);
    if (form)
        setTitle(form->title());
    SettingsViewController::viewDidLoad();
    // Room for the large title and its caption above the first row.
    formView()->setSpacingTop(CoreBarItem::Title::headerHeight(CoreBarItem::Title::SizeMode::compactWithCaption));
    // An account that is gone, or a service without a form, leaves the page empty but still
    // loaded.
    if (form) {
        addSyncFailureRows();
        form->addRows(*this, *user);
    }
}

// Destroys every cell, so a row's own handler must not call it directly but queue it on the main
// queue. Without a form the page stays empty.
void UserSettingsViewController::rebuildRows() {
    auto view = formView();
    view->removeAllCells();
    std::shared_ptr<User> user;
    if (const auto form = lookUpForm(user)) {
        addSyncFailureRows();
        form->addRows(*this, *user);
        view->layoutCells();
    }
}

std::optional<std::string> UserSettingsViewController::syncFailureCaption() const {
    const auto user = Store::realm()->object<User>(m_userid);
    const auto connector = user ? userConnectorOf(*user) : nullptr;
    const auto error = connector ? connector->lastSyncError() : std::nullopt;
    // A silent failure is treated like none: no caption, and so no retry button either.
    if (!error || isSilentFailure(*error))
        return std::nullopt;
    // As the sidebar says it: the failure, then when the account last synced well.
    std::string caption = "\u26a0 " + syncFailureText(*error);
    // An error can only come from a connector, and a connector only from an account, so `user` is
    // not null here. Without a date the caption ends after the failure text.
    if (const auto lastSync = user->lastSyncDate())
        caption += " \u00b7 " + DateFormatter::standardDateAndTime().string(*lastSync);
    return caption;
}

void UserSettingsViewController::addSyncFailureRows() {
    const auto caption = syncFailureCaption();
    if (!caption)
        return;
    addHelpRow(*this, "sync-failure", *caption);
    std::weak_ptr<UserSettingsViewController> weak =
        std::static_pointer_cast<UserSettingsViewController>(shared_from_this());
    auto again =
        addButton("sync-again", platform::localizedString("Try Again"), [weak](forms::FormView::ButtonCell& row) {
            auto self = weak.lock();
            const auto user = self ? Store::realm()->object<User>(self->m_userid) : nullptr;
            const auto connector = user ? userConnectorOf(*user) : nullptr;
            // The connector is tested first: were the flag set without one, no sync would follow
            // to clear it and the button would stay disabled.
            if (!connector || std::exchange(self->m_syncingAgain, true))
                return;
            row.setRowEnabled(false); // until the sync ends
            connector->sync([weak](Result<>) {
                platform::MainQueue::async([weak] {
                    if (auto page = weak.lock()) {
                        // Cleared before the rebuild, because the new button takes its enabled
                        // state from this flag.
                        page->m_syncingAgain = false;
                        page->rebuildRows(); // the failure again, or gone
                    }
                });
            });
        });
    // The rows can be rebuilt while the retry runs, for instance by the sharing-only switch; the
    // new button then starts out disabled as well.
    again->setRowEnabled(!m_syncingAgain);
}

void UserSettingsViewController::addTitleField(const User& user,
                                               std::function<void(forms::FormView::TextFieldCell&)> handler) {
    const auto service = user.service();
    std::optional<std::string> serviceTitle;
    if (service)
        serviceTitle = service->title();
    auto database = Store::realm();
    const std::string userId = user.id();
    addTextField("title", false, platform::localizedString("Description"), serviceTitle, user.title(),
                 [database, userId, serviceTitle, handler](forms::FormView::TextFieldCell& row) {
                     // With a service titled "Abc", three spaces store "Abc", while " News " is
                     // stored with its spaces. Without a service, blank input stores an empty
                     // title.
                     const std::string text = row.textField()->stringValue();
                     // Blank means the service's name again; anything else is kept as typed, spaces and all.
                     const std::string title =
                         platform::TextScanner::trimmingWhitespace(text).empty() ? serviceTitle.value_or("") : text;
                     database->write([&] {
                         if (auto account = database->object<User>(userId))
                             account->setTitle(title);
                     });
                     // Runs after the transaction, so it already finds the new title in the store.
                     if (handler)
                         handler(row);
                 });
}

// The key's raw name doubles as the row's key. The switch reads the stored value once, here; a
// change made elsewhere shows only after a rebuild.
std::shared_ptr<forms::FormView::ToggleCell> UserSettingsViewController::addDefaultsToggle(User::Defaults::Key key,
                                                                                           const std::string& title) {
    std::weak_ptr<UserSettingsViewController> weak =
        std::static_pointer_cast<UserSettingsViewController>(shared_from_this());
    auto row = forms::FormView::Cell::make<forms::FormView::ToggleCell>(
        forms::FormView::Cell::Size::regular, compactLayout(), std::string(User::Defaults::rawValue(key)), title,
        forms::FormValue(m_defaults->boolValue(key)), [weak, key](forms::FormView::ToggleCell& cell) {
            if (auto page = weak.lock())
                page->m_defaults->set(platform::PropertyValue(cell.toggle()->isOn()), key);
        });
    formView()->addCell(row);
    return row;
}

std::shared_ptr<forms::FormView::SelectCell>
UserSettingsViewController::addDefaultsSelect(User::Defaults::Key key, const std::string& title,
                                              UserSettingsForm::Choices options,
                                              std::function<void(forms::FormView::SelectCell&)> handler) {
    std::weak_ptr<UserSettingsViewController> weak =
        std::static_pointer_cast<UserSettingsViewController>(shared_from_this());
    // The handler runs before the store, so it still reads the previous value.
    return addSelect(std::string(User::Defaults::rawValue(key)), title, std::move(options), m_defaults->integer(key),
                     [weak, key, handler](forms::FormView::SelectCell& cell) {
                         // With 15 stored and 30 picked, the handler finds 15 in the defaults and
                         // 30 in the cell.
                         if (handler)
                             handler(cell);
                         if (auto page = weak.lock())
                             page->m_defaults->set(platform::PropertyValue(cell.selectedValue()), key);
                     });
}

// The first match wins: the fixed text for a local account, then the form's caption, then the user
// name. No account means no caption.
std::optional<std::string> UserSettingsViewController::titleCaption() const {
    const auto user = Store::realm()->object<User>(m_userid);
    if (!user)
        return std::nullopt;
    const auto connector = userConnectorOf(*user);
    if (connector && connector->isLocal())
        return platform::localizedString("On This Computer");
    if (const auto service = user->service())
        if (const auto form = UserSettingsForm::formForService(service->id()))
            if (auto caption = form->caption())
                return caption;
    return user->username();
}

std::vector<std::string> UserSettingsViewController::navigationBarItemIdentifiers() const {
    std::string leading = "dummy1";
    // Before the view is loaded there is no window to ask, so the leading item stays a placeholder
    // unless `forceBackButton` is set, which also wins over the overlay's close button.
    const auto window = isViewLoaded() ? const_cast<UserSettingsViewController*>(this)->view()->window() : nullptr;
    if (forceBackButton)
        leading = "navback.*";
    else if (std::dynamic_pointer_cast<corekit::CoreWindow::Overlay>(window))
        leading = "close.*"; // a sheet over a window is closed, not stepped back from
    return {leading, titleIdentifier(), "dummy2"};
}

// A null parent counts as leaving only after a real one was seen; otherwise a page never yet
// placed in a column could hand over its import too early.
void UserSettingsViewController::didMoveToParent(ui::ViewController* parent) {
    SettingsViewController::didMoveToParent(parent);
    if (parent)
        m_hadParent = true;
    else if (m_hadParent)
        handOver(); // left its column
}

void UserSettingsViewController::viewDidAppear() {
    SettingsViewController::viewDidAppear();
    if (isNew && !json && !opml)
        startFirstSync();
}

// The flag is set before the checks, so each page makes one attempt, whether the call comes from
// appearing or from the hand-over.
void UserSettingsViewController::startFirstSync() {
    if (std::exchange(m_firstSyncStarted, true))
        return;
    const auto user = Store::realm()->object<User>(m_userid);
    if (!user || user->deleted() || user->sharingOnly())
        return;
    if (const auto connector = userConnectorOf(*user))
        connector->sync([](Result<>) {});
}

void UserSettingsViewController::viewDidDisappear() {
    SettingsViewController::viewDidDisappear();
    handOver(); // its window or overlay closed
}

// Several events can end a page, and the first one wins; setting the flag at once also stops a
// nested call.
void UserSettingsViewController::handOver() {
    if (std::exchange(m_handedOver, true))
        return;
    // Without an import, this covers a new page that is left before it ever appeared. If it did
    // appear, `startFirstSync` returns at its own flag.
    if (!json && !opml) {
        if (isNew)
            startFirstSync();
        return;
    }
    const auto user = Store::realm()->object<User>(m_userid);
    if (!user || user->deleted())
        return;
    const auto connector = userConnectorOf(*user);
    if (!connector)
        return;
    // If both are set, only the JSON is imported. The result is ignored, as the page is already on
    // its way out.
    if (json)
        connector->importJSON(*json, [](Result<>) {});
    else
        connector->importOPML(*opml, [](Result<>) {});
}

} // namespace tarvel::accounts
