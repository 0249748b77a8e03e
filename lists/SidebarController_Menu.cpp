// The sidebar's row menu with its commands, and the ways new subscriptions and read-later links come in.
#include <algorithm>
#include <cmath>

#include "appcore/AccountsColumn.h"
#include "appcore/AddSubscriptionFlow.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/RootAccess.h"
#include "appcore/SetupPresenter.h"
#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/Icons.h"
#include "corekit/base/ImageContext.h"
#include "corekit/forms/CoreAlert.h"
#include "lists/SidebarController.h"
#include "lists/SidebarIcons.h"
#include "lists/SidebarServices.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/support/Log.h"
#include "platform/text/TextScanner.h"
#include "platform/ui/Menu.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"

namespace tarvel::lists {

namespace {

// Builds the row menu, runs its entries and starts the flows that add subscriptions and links.
// menuItem hangs a string on each entry and remembers it weakly; a chosen entry comes back through
// performMenuAction, which acts only if menuObject recognises that string. The commands take ids,
// not store objects, and look accounts, feeds and streams up again when they run, because these
// can change while a menu is open. Editors, presenters and the icon loader are installed from
// outside, and a command whose helper is absent ends without effect beyond a log line at most.
std::shared_ptr<ServiceConnector> menuConnectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

std::string shownName(const std::string& link) {
    const auto url = platform::URL::lenient(link);
    std::string host = url ? url->host() : std::string();
    // A link that does not parse or has no host is shown whole, so the menu title is not left
    // without a name.
    if (host.empty())
        return link;
    if (host.starts_with("www."))
        host.erase(0, 4);
    return host;
}

} // namespace

// --- the row menu ---

std::shared_ptr<ui::MenuItem> SidebarController::menuItem(const std::string& title, ui::Action action,
                                                          std::string object) {
    auto item = ui::MenuItem::create(platform::localizedString(title), action);
    item->setTarget(self());
    // Strings whose menus are gone are dropped before the new one is added, so the list does not
    // grow with every menu opened.
    std::erase_if(m_menuObjects, [](const auto& weak) { return weak.expired(); });
    // The item gets the shared pointer and the list a weak one, so an entry lives no longer than
    // the menu item that uses it.
    auto shared = std::make_shared<std::string>(std::move(object));
    m_menuObjects.push_back(shared);
    item->setRepresentedObject(shared);
    return item;
}

const std::string* SidebarController::menuObject(const ui::Responder* sender) const {
    // A sender that is no menu item, or an item without an object, yields null.
    const auto* item = dynamic_cast<const ui::MenuItem*>(sender);
    if (!item || !item->representedObject())
        return nullptr;
    // Compared by pointer, not by text: an equal id on an item made elsewhere is not accepted. The
    // returned address stays valid only while the menu item holds the string, so the caller copies
    // it.
    for (const auto& weak : m_menuObjects)
        if (auto object = weak.lock(); object && object == item->representedObject())
            return object.get();
    return nullptr;
}

std::optional<std::shared_ptr<ui::Menu>> SidebarController::contextMenuForCell(corekit::tables::CoreTableView&,
                                                                               corekit::tables::CoreTableViewCell& cell,
                                                                               IndexPath indexPath, const ui::Event&) {
    // The optional is filled even when the menu inside it is null. The cell goes along as the view
    // the menu belongs to.
    return contextMenu(std::static_pointer_cast<ui::View>(cell.shared_from_this()), indexPath);
}

std::shared_ptr<ui::Menu> SidebarController::contextMenu(const std::shared_ptr<ui::View>& rowView,
                                                         IndexPath indexPath) {
    if (!m_source)
        return nullptr;
    // The first row of the first section stands for the account. It is answered from the source's
    // user id, before any row is looked up.
    if (indexPath == makeIndexPath(0, 0)) {
        auto menu = ui::Menu::create();
        menu->addItem(menuItem(platform::localizable("Account Settings…"), menuSettingsAction, m_source->userId()));
        return menu;
    }
    // row() is asked only for paths the source holds.
    if (!contains(indexPath))
        return nullptr;
    return rowMenu(rowView, m_source->row(indexPath));
}

std::shared_ptr<ui::Menu> SidebarController::rowMenu(const std::shared_ptr<ui::View>& rowView,
                                                     const Stream::Object& row) {
    if (row.isFolder) {
        const auto account = user();
        // Every entry of a folder's menu needs the account or the folder's id, so without them
        // there is no menu.
        if (!account || !row.id.stream)
            return nullptr;
        // Held weakly, so remembering the row does not keep its view alive.
        m_contextMenuSourceView = rowView;
        auto menu = ui::Menu::create();
        // The title names what a click will do, read from the folder's state while the menu is
        // built.
        menu->addItem(menuItem(Folder::isExpanded(*row.id.stream) ? platform::localizable("Collapse Folder")
                                                                  : platform::localizable("Expand Folder"),
                               menuToggleFolderAction, *row.id.stream));
        menu->addItem(ui::MenuItem::separatorItem());
        if (menuConnectorOf(*account)->canEditFolders()) {
            menu->addItem(menuItem(platform::localizable("Edit…"), editFolderAction, *row.id.stream));
        } else {
            // The service keeps its folders' names: the entry says where to rename, and cannot be chosen.
            const auto service = account->service();
            // Made directly and not through menuItem(), since it has no action and no id to carry.
            // An account without a service is named by its own title.
            auto note = ui::MenuItem::create(platform::fillingPlaceholder(
                platform::localizedString("Rename or delete this folder on %@; the change comes with the next sync"),
                service ? platform::localizedString(service->title()) : account->title()));
            note->setEnabled(false);
            menu->addItem(note);
        }
        return menu;
    }
    // Whatever is neither folder nor feed ends here without a menu.
    if (!row.isFeed)
        return nullptr;

    m_contextMenuSourceView = rowView;
    auto menu = ui::Menu::create();
    // A link of nothing but white space counts as none and gets no entry.
    if (row.link && !platform::TextScanner::trimmingWhitespace(*row.link).empty()) {
        // The title takes the name as it stands: a "%" in a host is not read as a format.
        menu->addItem(menuItem(platform::fillingPlaceholder(platform::localizedString("Open %@"), shownName(*row.link)),
                               openBrowserAction, *row.link));
    }
    if (row.id.stream) {
        const auto& id = *row.id.stream;
        // The separator is added only below an "Open" entry, so the menu does not begin with one.
        if (!menu->items().empty())
            menu->addItem(ui::MenuItem::separatorItem());
        menu->addItem(menuItem(platform::localizable("Reload Icon"), reloadIconAction, id));
        menu->addItem(ui::MenuItem::separatorItem());
        // These two entries depend on the column's capability flags, not on the feed itself.
        if (m_canUnsubscribe)
            menu->addItem(menuItem(platform::localizable("Unsubscribe…"), unsubscribeAction, id));
        if (m_canEdit)
            menu->addItem(menuItem(platform::localizable("Edit…"), editFeedAction, id));
        if (m_supportsDefaultReaderMode) {
            // The reader setting lives on the Feed object, so the entry is left out when the store
            // has none for this id.
            if (const auto feed = Store::realm()->object<Feed>(id)) {
                menu->addItem(ui::MenuItem::separatorItem());
                auto reader = menuItem(platform::localizable("Open Articles in Reader View by Default"),
                                       toggleDefaultReaderModeAction, id);
                // The check mark shows the value at the time the menu is built; choosing the entry
                // flips the stored one.
                reader->setChecked(feed->reader());
                menu->addItem(reader);
            }
        }
    }
    return menu;
}

bool SidebarController::performMenuAction(ui::Action action, ui::Responder* sender) {
    const std::string* object = menuObject(sender);
    if (!object)
        return true; // not an id this column handed out
    // Copied because the pointer leads into the menu item's string, which may vanish while a
    // command runs. Its meaning depends on the action: an account id for the settings, a link for
    // the browser, a feed's or folder's id for the rest.
    const std::string id = *object;
    if (action == menuSettingsAction)
        showAccountSettings(id);
    else if (action == editFeedAction)
        presentEditor(id, false);
    else if (action == editFolderAction)
        presentEditor(id, true);
    else if (action == menuToggleFolderAction)
        toggleFolder(id);
    else if (action == reloadIconAction)
        reloadIcon(id);
    else if (action == unsubscribeAction)
        unsubscribe(id, false);
    else if (action == openBrowserAction)
        openInBrowser(id);
    else if (action == toggleDefaultReaderModeAction)
        setDefaultReaderMode(id);
    return true;
}

// Finds the folder's row by id, because its position may have changed since the menu was opened. A
// folder that is no longer listed is left alone.
void SidebarController::toggleFolder(const std::string& folderId) {
    const auto account = user();
    if (!m_source || !account)
        return;
    Stream::Object folder;
    // Only the identity is filled in, account plus stream; the other fields keep their defaults
    // and the object serves just for the lookup.
    folder.id = Stream::Object::ID{.user = account->id(), .stream = folderId};
    if (const auto path = m_source->indexPath(folder))
        toggleFolder(*path);
}

void SidebarController::showAccountSettings(const std::string& userId) {
    if (auto presenter = SetupPresenter::shared())
        presenter->presentAccountSettings(*this, userId);
    else
        logLine("sidebar: no presenter for the account settings");
}

void SidebarController::presentEditor(const std::string& streamId, bool folder) {
    const auto account = user();
    // The stream may have been removed while the menu was open, and then no editor appears.
    if (!account || !Store::realm()->object<Stream>(streamId))
        return;
    const auto& services = SidebarServices::installed();
    // Both editors are called with the same arguments, so the flag decides nothing but which one
    // opens.
    const auto& editor = folder ? services.folderEditor : services.subscriptionEditor;
    if (!editor) {
        logLine("sidebar: no editor installed");
        return;
    }
    editor(*this, account->id(), streamId);
}

void SidebarController::reloadIcon(const std::string& feedId) {
    const auto realm = Store::realm();
    const auto feed = realm->object<Feed>(feedId);
    // Feed and Stream share one id. The Feed is looked up first, so a stream that is no feed, such
    // as a folder, ends up without a link and nothing is loaded.
    const auto stream = feed ? realm->object<Stream>(feedId) : nullptr;
    const auto link = stream ? stream->link() : std::nullopt;
    // The prefix "http" lets "https" through as well; feeds with other links or none are skipped.
    if (!link || !link->starts_with("http"))
        return;
    if (auto icons = SidebarIcons::installed())
        icons->reloadFavicon(*link);
}

// With confirmed set the feed is unsubscribed at once. Otherwise an alert asks first, and its
// answer goes straight to the connector without passing through here again.
void SidebarController::unsubscribe(const std::string& feedId, bool confirmed) {
    const auto account = user();
    const auto realm = Store::realm();
    const auto feed = realm->object<Feed>(feedId);
    const auto stream = feed ? realm->object<Stream>(feedId) : nullptr;
    // Checked before either way, so a feed that has left the store is neither asked about nor
    // sent.
    if (!m_source || !account || !stream)
        return;
    const auto connector = menuConnectorOf(*account);
    if (confirmed) {
        connector->unsubscribeFeed(feedId, true);
        return;
    }
    // The alert may stay open for long, so it does not keep the connector alive; if that is gone
    // by the time of the answer, nothing is sent. The feed id is copied into the handler for the
    // same reason.
    std::weak_ptr<ServiceConnector> weak = connector;
    // The title is the informative text as it stands, never a format.
    forms::CoreAlert::confirm(
        platform::localizedString("Unsubscribe from"), stream->title(), [](bool) { return unsubscribeIcon(); }, *this,
        nullptr, platform::localizedString("Unsubscribe"), platform::localizedString("Cancel"),
        [weak, feedId](bool answer) {
            if (auto same = weak.lock(); same && answer)
                same->unsubscribeFeed(feedId, true);
        });
}

ui::ImageRef SidebarController::unsubscribeIcon() {
    // Follows the reader's font size: at a body size of 13 points the picture is 65 by 65.
    const double side = 5 * corekit::fonts::preferredFont("body")->pointSize();
    return corekit::makeImage({side, side}, corekit::currentBackingScale(), [side](ui::GraphicsContext& context) {
        corekit::icons::drawCrossCircleIcon(context, ui::Rect(0, 0, side, side));
    });
}

void SidebarController::openInBrowser(const std::string& link) {
    // A feed supplies the link: it opens only by the outside-link rules (web and mail addresses open, other schemes
    // ask, local files never).
    const auto address = platform::TextScanner::trimmingWhitespace(link);
    // The menu item carries the link as the row had it, since rowMenu trimmed only for its own
    // test. That is why it is trimmed again here.
    if (address.empty())
        return;
    const bool background = platform::UserDefaults::standard()->boolValue("browser.open-links-in-background");
    app::openExternalLink(address, std::nullopt, background);
}

void SidebarController::setDefaultReaderMode(const std::string& feedId) {
    // The feed is fetched anew inside the write and flipped from the value found there, not from
    // the menu's check mark, so two quick calls cancel each other out. The id is captured by value
    // because the block may outlive this call.
    Store::IO::writer()->perform(true, [feedId](platform::Database& database) {
        if (auto feed = database.object<Feed>(feedId))
            feed->setReader(!feed->reader());
    });
}

// --- adding ---

void SidebarController::add(std::optional<std::string> url) {
    const auto realm = Store::realm();
    std::vector<std::shared_ptr<User>> accounts;
    for (const auto& account : realm->query<User>().objects()) {
        const auto service = account->service();
        // An account without a service passes this test; only deleted accounts and those of the
        // two named services are dropped.
        if (account->deleted() || (service && (service->id() == "Reddit" || service->id() == "Twitter")))
            continue;
        accounts.push_back(account);
    }
    // Accounts without a service count as type 0 and sort together with that type.
    auto typeOf = [](const User& account) {
        const auto service = account.service();
        return service ? service->serviceType() : 0;
    };
    // Ordered by service type, then by title: (1, "B"), (0, "Z"), (1, "A") becomes Z, A, B.
    // Accounts equal in both keep the order of the query.
    std::stable_sort(accounts.begin(), accounts.end(), [&](const auto& a, const auto& b) {
        const auto ta = typeOf(*a), tb = typeOf(*b);
        return ta != tb ? ta < tb : a->title() < b->title();
    });
    std::vector<std::string> ids;
    // Whether an account can subscribe is asked of its connector. The ids keep the sorted order,
    // so that is the order the presenter receives.
    for (const auto& account : accounts)
        if (menuConnectorOf(*account)->canSubscribe())
            ids.push_back(account->id());

    if (ids.empty()) {
        // The accounts column is looked up now but used only after the alert, hence the weak
        // pointer. With no root or no such column it stays empty, and the setup does not open.
        auto* root = app::RootAccess::current();
        auto* column = root ? dynamic_cast<ui::ViewController*>(root->usersCtrl()) : nullptr;
        std::weak_ptr<ui::ViewController> accountsColumn;
        if (column)
            accountsColumn = std::static_pointer_cast<ui::ViewController>(column->shared_from_this());
        std::weak_ptr<SidebarController> weak = self();
        // The alert is put off to a later turn of the main queue, after this command has returned.
        // Both controllers are captured weakly, so the waiting alert keeps neither alive.
        platform::MainQueue::async([weak, accountsColumn] {
            forms::CoreAlert::runModal(
                platform::localizedString("You first have to create an account before you can add subscriptions."),
                platform::localizedString(
                    "Note: Read later and Fever API accounts don't support adding subscriptions."),
                platform::localizedString("Add Account…"), platform::localizedString("Cancel"),
                [weak, accountsColumn](bool addAccount) {
                    // The setup opens only for the "Add Account…" answer, and only if this column
                    // still exists.
                    if (auto controller = weak.lock(); controller && addAccount)
                        controller->presentAccountSetup(accountsColumn);
                });
        });
        return;
    }
    // The url is passed on as it came, possibly unset.
    if (const auto& presenter = app::addSubscriptionPresenter())
        presenter(*this, ids, url);
    else
        logLine("sidebar: no add-subscription flow installed");
}

void SidebarController::addSubscription() {
    // Unlike add(), this offers just the column's own account, so it stops when that account
    // cannot subscribe. The bar item leads here without validateShortcut, so the flag is tested
    // again.
    if (!m_canSubscribe || !m_source)
        return;
    const auto account = user();
    if (!account)
        return;
    if (const auto& presenter = app::addSubscriptionPresenter())
        presenter(*this, {account->id()}, std::nullopt);
    else
        logLine("sidebar: no add-subscription flow installed");
}

void SidebarController::presentAccountSetup(const std::weak_ptr<ui::ViewController>& accounts) {
    auto column = accounts.lock();
    auto presenter = SetupPresenter::shared();
    // The setup is presented on the accounts column, so both that column and a presenter have to
    // exist at the time of the answer.
    if (column && presenter)
        presenter->presentAccountSetup(*column);
}

void SidebarController::addLinkFromPasteboard() {
    auto clipboard = SidebarServices::installed().clipboard;
    std::weak_ptr<SidebarController> weak = self();
    // Written as a continuation, because the clipboard hands over its text through a callback, by
    // which time the column may be gone.
    auto take = [weak](std::optional<std::string> text) {
        // The column itself is not used below; its end simply cancels the request.
        if (!weak.lock())
            return;
        // No text and text that does not parse both leave url empty and lead to the alert.
        const auto url = text ? platform::URL::lenient(*text) : std::nullopt;
        if (url && (url->absoluteString().starts_with("http://") || url->absoluteString().starts_with("https://"))) {
            // What was checked is what is saved: the parsed address, without the white space around it.
            const auto& save = SidebarServices::installed().saveReadLaterLink;
            // A pasted link has no article to tag it after, so the tags are always asked for.
            if (save)
                save(url->absoluteString(), true, true);
            else
                services::ServiceReadLater::save(url->absoluteString(), true, true);
            return;
        }
        // Posted to the main queue because this may run inside the clipboard's callback as well as
        // directly from the command.
        platform::MainQueue::async([] {
            forms::CoreAlert::runModal(platform::localizedString("Nothing to add"),
                                       platform::localizedString("No link was found on the clipboard."),
                                       platform::localizedString("OK"), std::nullopt, nullptr);
        });
    };
    // Without an installed clipboard the same handler runs with no text, so the user still gets
    // the "Nothing to add" answer.
    if (clipboard)
        clipboard->readString(std::move(take));
    else
        take(std::nullopt);
}

} // namespace tarvel::lists
