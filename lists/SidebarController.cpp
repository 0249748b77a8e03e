/*
 * Runs a sidebar column, either the account's streams or the contents of one folder, told apart by
 * m_id. Rows come from a StreamsSource, which the table callbacks read; toggles and filter changes
 * mark it for an update on its own queue and leave the rows to it. A selection is recorded in the
 * source, then in the app state, and then moves, opens or closes columns. Replacing the source is
 * followed by a new user observer and fresh capability flags, because the controller keeps both.
 * Callbacks that may outlive the column hold it weakly, and those from other threads are passed on
 * to main.
 */
#include "lists/SidebarController.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "appcore/AppState.h"
#include "appcore/ArticleListColumn.h"
#include "appcore/RootAccess.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/base/ContentSize.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreSyncButton.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "feeds/DateFormatter.h"
#include "lists/AllItemsCell.h"
#include "lists/SectionHeaderCell.h"
#include "lists/SidebarIcons.h"
#include "lists/StreamCell.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "store/Folder.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/Settings.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnector_Sync.h"
#include "sync/ServiceError.h"

namespace tarvel::lists {

using corekit::nav::CoreBarItem;
using corekit::tables::CoreTableView;

namespace {

// One width for the whole program: setting it through one sidebar changes it for the others too.
// Callers write through the returned reference.
double& sharedDefaultWidth() {
    static double width = 320;
    return width;
}

const app::RootAccess* root() {
    return app::RootAccess::current();
}

// Without a root the layout counts as not small, which gives leading titles and a fixed width.
bool isSmall() {
    return root() && root()->layoutClass() == app::LayoutClass::Small;
}

// A value of 1 means that a folder opens in a column of its own; didSelectRowAt and moveColumns
// branch on it.
std::int64_t folderLayout() {
    return platform::UserDefaults::standard()->integer(Settings::rawValue(Settings::Key::folderLayout));
}

// An 11-point caption gives 27, as 27.5 is rounded down.
double captionSpacing() {
    return std::floor(corekit::fonts::preferredFont("caption1")->pointSize() * 2.5);
}

double mediumCaptionSize() {
    return corekit::fonts::preferredFont("caption1", ui::FontWeight::medium)->pointSize();
}

// The connector is looked up under the connectors' shared lock. The result may be null, which
// callers test.
std::shared_ptr<ServiceConnector> connectorOf(const User& user) {
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

// The running sync of the application's current account, if its connector exists.
bool currentConnectorSyncing(std::shared_ptr<ServiceConnector>& connector) {
    // The connector is handed back even when the answer is false: updateCaption uses it to tell an
    // idle connector from none.
    connector = ServiceConnector::currentConnector();
    return connector && connector->syncer() && connector->syncer()->isSyncing();
}

} // namespace

namespace {

// Holds weak references, so being listed here does not keep a sidebar alive. The vector itself is
// never freed and stays usable while the program shuts down.
std::vector<std::weak_ptr<SidebarController>>& madeSidebars() {
    static auto* made = new std::vector<std::weak_ptr<SidebarController>>; // main
    return *made;
}

} // namespace

// Sidebars are registered here and not in the constructor, where no shared pointer to the object
// exists yet. Expired entries are swept on each creation, which keeps the list from growing as
// columns come and go.
std::shared_ptr<SidebarController> SidebarController::create(std::string id) {
    auto made = std::make_shared<SidebarController>(std::move(id));
    auto& all = madeSidebars();
    std::erase_if(all, [](const auto& weak) { return weak.expired(); });
    all.push_back(made);
    return made;
}

void SidebarController::refreshSyncingCaptions(const std::string& userId) {
    // A copy: a refresh may make or drop a list.
    const auto all = madeSidebars();
    for (const auto& weak : all)
        if (auto sidebar = weak.lock())
            sidebar->refreshSyncingCaption(userId);
}

SidebarController::SidebarController(std::string id) : m_id(std::move(id)) {
    const int alignment = isSmall() ? 1 : 0;
    m_expandedTitleAlignment = alignment;
    m_titleAlignment = alignment;
    updateDecorationConfiguration(isSmall());
}

// In the single-column layout the navigation bar's separator animates its inset, in the others its
// opacity. The toolbar's separator animates its opacity in both.
void SidebarController::updateDecorationConfiguration(bool small) {
    m_decoration.navigationBar.animatesSeparatorOpacity = !small;
    m_decoration.navigationBar.animatesSeparatorInset = small;
    m_decoration.toolbar.animatesSeparatorOpacity = true;
}

// Until the view is loaded there is no scroll position to go by, so the separator counts as fully
// visible; the inset functions answer 0 in the same case. The cast is needed because tableView is
// not const.
double SidebarController::navigationBarSeparatorVisiblity() const {
    auto& self = const_cast<SidebarController&>(*this);
    return isViewLoaded() ? lists::navigationBarSeparatorVisibility(*self.tableView(), m_decoration.navigationBar) : 1;
}

double SidebarController::toolbarSeparatorVisiblity() const {
    auto& self = const_cast<SidebarController&>(*this);
    return isViewLoaded() ? lists::toolbarSeparatorVisibility(*self.tableView(), m_decoration.toolbar) : 1;
}

double SidebarController::navigationBarSeparatorInset() const {
    auto& self = const_cast<SidebarController&>(*this);
    return isViewLoaded() ? lists::navigationBarSeparatorInset(*self.tableView(), m_decoration.navigationBar) : 0;
}

double SidebarController::toolbarSeparatorInset() const {
    auto& self = const_cast<SidebarController&>(*this);
    return isViewLoaded() ? lists::toolbarSeparatorInset(*self.tableView(), m_decoration.toolbar) : 0;
}

SidebarController::~SidebarController() = default;

// Relies on shared_from_this, so it must not be called from the constructor or the destructor.
std::shared_ptr<SidebarController> SidebarController::self() {
    return std::dynamic_pointer_cast<SidebarController>(shared_from_this());
}

// --- size ---

double SidebarController::width() const {
    return isSmall() ? kFlexibleWidth : sharedDefaultWidth();
}

void SidebarController::setWidth(double width) {
    sharedDefaultWidth() = width;
}

// A flexible width is passed on as it is, because setting the ordinary maximum beside it would put
// a limit on a column meant to stretch.
double SidebarController::maxWidth() const {
    return isSmall() || sharedDefaultWidth() == kFlexibleWidth ? kFlexibleWidth : kMaxWidth;
}

bool SidebarController::hasToolbar() const {
    return isSmall();
}

double SidebarController::defaultWidth() const {
    return sharedDefaultWidth();
}

void SidebarController::setDefaultWidth(double width) {
    sharedDefaultWidth() = width;
}

// Gives the x where a row's content begins at the current width, so the large title lines up with
// the rows below it. An unloaded view counts as 0 wide.
double SidebarController::largeTitleLocation() const {
    const double width = isViewLoaded() ? const_cast<SidebarController*>(this)->view()->frame().width() : 0;
    return corekit::tables::CoreTableViewCell::contentMinX(width, {}, *corekit::fonts::cellTitle());
}

namespace {

corekit::TextAlignment titleAlignmentOf(int alignment) {
    return alignment == 1 ? corekit::TextAlignment::center : corekit::TextAlignment::left;
}

} // namespace

void SidebarController::layoutClassDidChange(app::LayoutClass layoutClass) {
    // The single-column layout centres the titles; beside other columns they lead.
    const int alignment = layoutClass == app::LayoutClass::Small ? 1 : 0;
    // Stored even when no view is loaded, because itemWithIdentifier gives these values to a title
    // item made later.
    m_expandedTitleAlignment = alignment;
    m_titleAlignment = alignment;
    updateDecorationConfiguration(layoutClass == app::LayoutClass::Small);
    if (!isViewLoaded())
        return;
    // The identifier must match the one itemWithIdentifier answers to. A bar without such an item
    // is left alone until the validation below.
    if (auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, "title." + m_id))) {
        title->labels()->expandedAlignment = titleAlignmentOf(m_expandedTitleAlignment);
        title->labels()->alignment = titleAlignmentOf(m_titleAlignment);
        title->labels()->layoutLabels();
    }
    // The bars are rebuilt for the new class after this: the title item they show then, which may be one made
    // before (centred, for the single column), takes the alignment on the next turn.
    platform::MainQueue::async([weak = std::weak_ptr<SidebarController>(self())] {
        if (auto self = weak.lock(); self && self->isViewLoaded())
            self->validate();
    });
}

// The larger of two heights wins: 2.4 times the title's size, or the icon box with its padding.
// The first is halved, rounded up and doubled, which makes it even: 13 points give 15.6, then 16,
// then 32. A 16-point box with 10 of padding needs 26, so 32 stands, while a 24-point box needs 34
// and takes over.
double SidebarController::rowHeight() const {
    const double h = std::ceil(corekit::fonts::cellTitle()->pointSize() * 2.4 * 0.5);
    const bool classic = platform::UserDefaults::standard()->boolValue(Settings::rawValue(Settings::Key::classic));
    // Before the controller has a face of its own, the sidebar's general one is used, and failing
    // that the default icon size.
    const auto own = face();
    const auto shown = own ? own : sidebarFace();
    const double box = shown ? sidebarFaviconSize(*shown).height : sidebarFaviconSize().height;
    const double v = box + (classic ? 8 : 10);
    return 2 * h > v ? 2 * h : v;
}

// --- loading ---

void SidebarController::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    table->setAccessibilityName(platform::localizedString("Subscriptions"));
    table->registerCell<StreamCell>(std::string(kCellIdentifier));
    table->registerCell<AllItemsCell>(std::string(kAllIdentifier));
    table->registerCell<SectionHeaderCell>(std::string(kHeaderIdentifier));
    table->setSpacingTop(CoreBarItem::Title::regularHeaderHeight());
    table->setRowHeight(rowHeight());
    table->setShowsKeyboardFocus(true);
    // The shortcuts are shared and hold one target each. The streams column alone claims them, so
    // a folder column loaded later does not take them away.
    if (m_id == app::RootAccess::kStreams) {
        const std::shared_ptr<ui::Responder> target = self();
        for (const auto& [shortcut, action] : {std::pair{corekit::CoreShortcut::previousSubscription(), prevAction},
                                               std::pair{corekit::CoreShortcut::nextSubscription(), nextAction},
                                               std::pair{corekit::CoreShortcut::toggleFolder(), toggleFolderAction},
                                               std::pair{corekit::CoreShortcut::syncSubscription(), syncAction},
                                               std::pair{corekit::CoreShortcut::addSubscription(), addAction}}) {
            shortcut->setTarget(target);
            shortcut->setAction(action);
        }
    }

    // The observers are kept by this controller, so capturing it strongly would make a cycle and
    // it would never be freed.
    std::weak_ptr<SidebarController> weak = self();
    m_syncObservation = platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kSyncStateDidChange), [weak](const platform::Notification&) {
            // Locked on main only: the last reference to the column must never be let go on a store thread.
            if (!platform::MainQueue::isCurrent()) {
                platform::MainQueue::async([weak] {
                    if (auto controller = weak.lock())
                        controller->syncStateDidChange();
                });
            } else if (auto controller = weak.lock()) {
                controller->syncStateDidChange();
            }
        });
    // These settings change what a row draws or how much room it has, without changing which rows
    // there are, so laying the table out again is enough.
    for (const auto key :
         {Settings::Key::grayscaleFavicons, Settings::Key::subscriptionsHideUnreadCount,
          Settings::Key::subscriptionsHideStarredCount, Settings::Key::subscriptionsHideAllItemsCount}) {
        // A setting may change on any thread; the rows are main's.
        m_settingObservations.push_back(Settings::addObserver(key, [weak](const platform::Notification&) {
            platform::MainQueue::async([weak] {
                if (auto controller = weak.lock())
                    controller->reloadLayout();
            });
        }));
    }
}

// The row height is set before the base class handles the new fonts, so that its work already
// finds the new value.
void SidebarController::fontsDidChange() {
    tableView()->setRowHeight(rowHeight());
    TableColumn::fontsDidChange();
}

void SidebarController::faceDidChange() {
    TableColumn::faceDidChange();
    const auto current = face();
    // A call with the same face name again is dropped here, which spares the table a needless pass
    // over its heights.
    if (!current || m_prevFace == current->name)
        return;
    // Noted even when the view is not loaded. Nothing is lost by that, since viewDidLoad works out
    // the row height itself.
    m_prevFace = current->name;
    if (!isViewLoaded())
        return;
    tableView()->setRowHeight(rowHeight());
    std::weak_ptr<SidebarController> weak = self();
    // The heights are reloaded on a later turn of main, after the current change of face has run
    // its course.
    platform::MainQueue::async([weak] {
        if (auto controller = weak.lock())
            controller->tableView()->tableLayout().reloadHeights(true);
    });
}

void SidebarController::reloadLayout() {
    if (!isViewLoaded())
        return;
    tableView()->reloadLayout();
}

// --- source and account ---

void SidebarController::install(std::shared_ptr<StreamsSource> source) {
    // The old source loses its delegate first; otherwise an update it still has under way could
    // reach a table that now shows other data. The cached row objects go too, as they belong to
    // the old rows. A null source is allowed, and the table callbacks then report no sections.
    if (m_source)
        m_source->setDelegate({});
    m_source = std::move(source);
    m_rowObjects.clear();
    if (m_source)
        m_source->setDelegate(std::static_pointer_cast<StreamsSourceDelegate>(self()));
}

// The text appears in the streams column alone, for an account that can subscribe and with the
// filter on all articles. Under another filter the list may be short just because feeds are
// hidden. One feed or folder in any section is enough to drop the text; header rows and the fixed
// rows at the top do not count.
std::optional<std::string> SidebarController::emptyText() const {
    if (!m_source || m_id != app::RootAccess::kStreams || !m_canSubscribe || stateFilter() != kFilterAll)
        return std::nullopt;
    for (const auto& section : m_source->data())
        for (const auto& row : section)
            if (row.isFeed || row.isFolder)
                return std::nullopt;
    return platform::localizedString("No Subscriptions") + "\n" +
           platform::localizedString("Press Ctrl+N to add a feed, or choose Subscriptions › Import Subscriptions…");
}

void SidebarController::updateEmptyLabel() {
    showEmptyText(emptyText(), corekit::fonts::preferredFont("subheadline"), 80);
}

// Looked up by id on each call, so the result is the store's present object, or null without a
// source.
std::shared_ptr<User> SidebarController::user() const {
    if (!m_source)
        return nullptr;
    return Store::realm()->object<User>(m_source->userId());
}

// The bar identifiers are read before the source changes, to have something to compare with
// afterwards. The capabilities must be renewed before the empty label, whose text depends on
// whether the account can subscribe. A null user leaves the column without a source, flags or
// caption.
void SidebarController::userDidChangeTo(const User* user, int selectionDirection) {
    const auto identifiers = navigationBarItemIdentifiers();
    install(user ? StreamsSource::create(*user, nullptr, std::nullopt) : nullptr);
    reloadUserObserver();
    updateCapabilities(user);
    updateTitle();
    if (isViewLoaded())
        tableView()->reloadData(corekit::nav::isAmongVisibleViewControllers(*this), selectionDirection);
    relayoutBarsIfChanged(identifiers);
    validate();
    updateEmptyLabel();
}

// Compares with the identifiers taken before the change, so switching between accounts that show
// the same items causes no layout. The parent is tried first as the navigation controller and a
// wider lookup second; with neither, nothing happens.
void SidebarController::relayoutBarsIfChanged(const std::vector<std::string>& before) {
    if (before == navigationBarItemIdentifiers())
        return;
    auto navigation = std::dynamic_pointer_cast<corekit::nav::CoreNavigationViewController>(parent());
    if (!navigation)
        navigation = corekit::nav::navigationViewController(*this);
    if (!navigation)
        return;
    // Another account may add or take away the add and error items; a pan finishes first.
    if (navigation->panAction() && navigation->panAction()->isRunning())
        m_displayErrorNeedsUpdateLayout = true;
    else
        navigation->layout();
}

// Selecting the folder already shown returns at once and keeps its scroll position and selection.
// The user is compared as well as the folder, so the same folder id under another account still
// loads anew.
void SidebarController::showFolder(const User& user, const Folder& folder, int direction) {
    if (m_source && m_source->folderId() == std::optional<std::string>(folder.id()) && m_source->userId() == user.id())
        return;
    const auto identifiers = navigationBarItemIdentifiers();
    install(StreamsSource::create(user, &folder, std::nullopt));
    reloadUserObserver();
    updateCapabilities(&user);
    tableView()->reloadData(corekit::nav::isAmongVisibleViewControllers(*this), direction);
    relayoutBarsIfChanged(identifiers);
    validate();
}

// The new filter is not passed on; the source is merely marked as out of date on its own queue.
// The weak reference lets a source replaced in the meantime go without a last update.
void SidebarController::filterDidChangeTo(std::int64_t, int) {
    if (!m_source)
        return;
    std::weak_ptr<StreamsSource> weak = m_source;
    StreamsSource::io()->perform(false, [weak](platform::Database&) {
        if (auto source = weak.lock())
            source->setNeedsUpdate(true);
    });
}

// Returns true only when the wanted stream has a row and that row was selected. A folder column is
// not restored this way, because its source needs a folder.
bool SidebarController::restore(const User& user, const Stream::Object* stream) {
    if (m_id == app::RootAccess::kFolder)
        return false;
    install(StreamsSource::create(user, nullptr, stream ? std::optional<Stream::Object>(*stream) : std::nullopt));
    reloadUserObserver();
    auto table = tableView();
    table->setInitialReload(true);
    const std::vector<IndexPath> selected = table->indexPathsForSelectedRows();
    // The old selection is emptied before the data is renewed, since its index paths mean nothing
    // in the new rows. didDeselectRowAt is then called by hand for the old rows: with the
    // selection already empty it gets past its early return and clears the stream in the source
    // and the app state.
    table->setIndexPathsForSelectedRows({});
    table->renewData();
    table->tableLayout().reload(false);
    for (const IndexPath row : selected)
        didDeselectRowAt(*table, row);
    updateCapabilities(&user);
    updateTitle();
    if (!stream)
        return false;
    // The stream may have no row in the new data, in which case nothing is selected.
    const auto path = m_source->indexPath(*stream);
    if (!path)
        return false;
    table->selectRow(*path, true);
    return true;
}

void SidebarController::updateCapabilities(const User* user) {
    // Cleared first, so an account without a connector does not keep the abilities of the one
    // shown before.
    m_canAddLinks = m_canSubscribe = m_canUnsubscribe = m_canEdit = m_supportsDefaultReaderMode = false;
    if (!user)
        return;
    const auto connector = connectorOf(*user);
    if (!connector)
        return;
    m_canAddLinks = connector->canAddLinks();
    // Subscribing and unsubscribing follow the same answer from the connector.
    m_canSubscribe = m_canUnsubscribe = connector->canSubscribe();
    m_canEdit = connector->canEdit();
    const auto service = user->service();
    const bool pocketKind = service && service->serviceType() == 2;
    const bool builtInReadLater = connector->isReadLater() && service && service->serviceType() == 0;
    // Withheld in two cases: service type 2, and a read-later connector whose service type is 0.
    // An account without a service object passes both tests and keeps it.
    m_supportsDefaultReaderMode = !builtInReadLater && !pocketKind;
}

void SidebarController::reloadUserObserver() {
    m_displayError = false;
    // Dropped before the new one is made, so without a source no observer of the old account
    // remains.
    m_userObserver.reset();
    if (!m_source) {
        updateCaption(nullptr);
        return;
    }
    m_userObserver = User::Observer::create(m_source->userId());
    std::weak_ptr<SidebarController> weak = self();
    m_userObserver->observe([weak](StoreObject<User>& observer) {
        auto controller = weak.lock();
        // Compares addresses, so a notice from an observer that has since been replaced cannot
        // write the old account's caption.
        if (controller && controller->m_userObserver.get() == &observer)
            controller->updateCaption(controller->m_userObserver);
    });
    // Fills the caption right away, without waiting for the first notice of a change.
    updateCaption(m_userObserver);
}

// Chooses one caption by rank: a running sync, being offline, another sync failure, never synced,
// then the time of the last sync. An observer that is null, invalid or for another account leaves
// the caption empty. The article list hears of it just when syncing starts or ends; changes of the
// text in between arrive through refreshSyncingCaption.
void SidebarController::updateCaption(const std::shared_ptr<User::Observer>& observer) {
    const bool wasSyncing = m_captionSyncing;
    m_captionSyncing = false;
    m_caption.reset();
    if (observer && m_userObserver && observer->id() == m_userObserver->id() && !observer->isInvalidated()) {
        const auto data = observer->data();
        std::shared_ptr<ServiceConnector> current;
        // The stored flag counts only while there is no current connector. If the flag says
        // syncing but a connector exists and is idle, the connector wins and the caption falls
        // through to the error or the last sync.
        const bool syncing = currentConnectorSyncing(current) || (!current && data.isSyncing);
        if (syncing) {
            m_caption = current ? current->syncingStatusText() : platform::localizedString("Syncing…");
            m_captionSyncing = true;
        } else if (data.syncError && isOfflineError(*data.syncError)) {
            m_caption = platform::localizedString("Offline");
        } else if (data.syncError) {
            // The failure first, then when the account last synced well, so nobody takes old lists for new ones.
            m_caption = syncFailureText(*data.syncError);
            if (data.lastSync)
                *m_caption += " \u00b7 " + DateFormatter::standardDateAndTime().string(*data.lastSync);
        } else if (!data.lastSync) {
            // An account that has not synced yet takes its text from its own connector. If the
            // account or the connector is missing, there is no caption.
            if (auto account = Store::realm()->object<User>(observer->id()))
                if (auto connector = connectorOf(*account))
                    m_caption = connector->notSyncedStatusText();
        } else {
            m_caption = DateFormatter::standardDateAndTime().string(*data.lastSync);
        }
    }
    setCaptionOnTitle();
    if (wasSyncing != m_captionSyncing)
        pushCaptionToArticleList();
}

// Updates the progress text of a running sync without reading the stored user again. Another
// account's id is ignored, because the connector asked below is the current account's. Once the
// sync has ended this does nothing, and updateCaption sets the closing text.
void SidebarController::refreshSyncingCaption(const std::string& userId) {
    if (app::AppState::shared().userId() != std::optional<std::string>(userId))
        return;
    std::shared_ptr<ServiceConnector> current;
    if (!currentConnectorSyncing(current))
        return;
    // The connector is not null here, since the check above is true only with one.
    m_caption = current->syncingStatusText();
    m_captionSyncing = true;
    setCaptionOnTitle();
    pushCaptionToArticleList();
}

void SidebarController::updateTitle() {
    if (m_id != app::RootAccess::kStreams || !isViewLoaded())
        return;
    auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, "title." + m_id));
    if (!title)
        return;
    const auto account = user();
    // An empty account title is passed as no title at all, the same as a missing account.
    title->labels()->setTitle(account && !account->title().empty() ? std::optional<std::string>(account->title())
                                                                   : std::nullopt);
}

void SidebarController::setCaptionOnTitle() {
    if (!isViewLoaded())
        return;
    // The bar may have no title item at this moment. The text stays in m_caption, and
    // itemWithIdentifier hands it to the item when one is made.
    if (auto title = std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, "title." + m_id)))
        title->labels()->setCaption(m_caption);
}

void SidebarController::pushCaptionToArticleList() {
    auto* access = app::RootAccess::current();
    // The article list gets the text of a running sync and nothing else. In the other states it
    // gets none, which takes an earlier progress text away.
    if (auto* list = access ? access->itemsCtrl() : nullptr)
        list->setSyncingCaption(m_captionSyncing ? m_caption : std::nullopt);
}

void SidebarController::syncStateDidChange() {
    // A run posts from the writer or the reader, which main may be waiting on: never wait for main here. The
    // caption only needs the newest state, so a later turn of main reads it.
    if (!platform::MainQueue::isCurrent()) {
        std::weak_ptr<SidebarController> weak = self();
        platform::MainQueue::async([weak] {
            if (auto controller = weak.lock())
                controller->syncStateDidChange();
        });
        return;
    }
    if (auto navigation = corekit::nav::navigationViewController(*this))
        navigation->validateLater();
    // Reads the observer's present data, so several posts that arrive close together end in the
    // same caption.
    updateCaption(m_userObserver);
    // Goes through the cells that exist now; those that are not stream cells are passed over.
    if (isViewLoaded())
        for (const auto& [path, cell] : tableView()->tableLayout().cellForIndexPath())
            if (auto row = std::dynamic_pointer_cast<StreamCell>(cell))
                row->refreshFetchFailed();
}

// --- the source's delegate ---

Store::Changes::Table& SidebarController::table() {
    return *tableView();
}

bool SidebarController::isBusy() {
    return tableView()->isBusy();
}

bool SidebarController::rowsAreMoving() {
    return tableView()->tableLayout().isAnimating();
}

void SidebarController::deselectAll() {
    tableView()->deselectAll();
}

void SidebarController::requestErrorsDidChange(bool hasRequestErrors) {
    setDisplayError(hasRequestErrors);
}

// --- the table ---

bool SidebarController::contains(IndexPath indexPath) const {
    if (!m_source)
        return false;
    const auto& data = m_source->data();
    const auto section = indexPathSection(indexPath), row = indexPathRow(indexPath);
    // The order matters: the section is proven to be in range before it is used to index the data.
    // An index path can be older than the rows, so callers ask this before they read a row.
    return section >= 0 && section < static_cast<std::int64_t>(data.size()) && row >= 0 &&
           row < static_cast<std::int64_t>(data[section].size());
}

// A row type of -1 marks a section's header. An index path outside the data is not a header.
bool SidebarController::isHeaderRow(IndexPath indexPath) const {
    return contains(indexPath) && m_source->row(indexPath).id.type == -1;
}

// Looks at the section's first row alone, which is where a header stands. The header and footer
// heights depend on it.
bool SidebarController::opensWithExpandedHeader(std::int64_t section) const {
    const IndexPath first = makeIndexPath(section, 0);
    return isHeaderRow(first) && m_source->row(first).isExpanded();
}

std::optional<std::int64_t> SidebarController::numberOfSectionsIn(CoreTableView&) {
    return m_source ? static_cast<std::int64_t>(m_source->data().size()) : 0;
}

std::int64_t SidebarController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    if (!m_source || section < 0 || section >= static_cast<std::int64_t>(m_source->data().size()))
        return 0;
    return static_cast<std::int64_t>(m_source->data()[section].size());
}

std::shared_ptr<corekit::tables::CoreTableViewCell> SidebarController::cellForRowAt(CoreTableView& table,
                                                                                    IndexPath indexPath) {
    // The first section has a cell class of its own. In the others the row decides between a
    // header and a stream cell.
    if (indexPathSection(indexPath) == 0) {
        auto cell = std::dynamic_pointer_cast<AllItemsCell>(table.dequeueReusableCell(std::string(kAllIdentifier)));
        if (cell && contains(indexPath))
            cell->setItem(m_source->row(indexPath));
        return cell;
    }
    // A path outside the data yields an empty row, and the table still gets a cell. The test for a
    // user below keeps such a row from being taken for a header.
    const Stream::Object row = contains(indexPath) ? m_source->row(indexPath) : Stream::Object{};
    if (row.id.type == -1 && !row.id.user.empty()) {
        auto header =
            std::dynamic_pointer_cast<SectionHeaderCell>(table.dequeueReusableCell(std::string(kHeaderIdentifier)));
        if (header)
            header->setItem(row);
        return header;
    }
    auto cell = std::dynamic_pointer_cast<StreamCell>(table.dequeueReusableCell(std::string(kCellIdentifier)));
    if (cell)
        cell->setItem(row);
    return cell;
}

std::optional<corekit::tables::RepresentedObject> SidebarController::representedObjectForRowAt(CoreTableView&,
                                                                                               IndexPath indexPath) {
    if (!contains(indexPath))
        return std::nullopt;
    const auto& id = m_source->row(indexPath).id;
    // Each row id gets one shared object that later calls return again, so the table sees the same
    // object for a row that has moved. The map is emptied when the source changes.
    auto& object = m_rowObjects[id];
    if (!object)
        object = std::make_shared<Stream::Object::ID>(id);
    return object;
}

// The first section leaves room for one line of semibold text when the table has top spacing, and
// a wider gap when it has none. The descender may be negative, hence the absolute value: an
// ascender of 10.5 and a descender of -2.6 give 14. A later section gets a gap just while its
// header is expanded.
std::optional<double> SidebarController::heightForHeaderInSection(CoreTableView& table, std::int64_t section) {
    if (section == 0) {
        if (table.spacingTop() > 0) {
            const auto font = corekit::fonts::subheadlineSemibold();
            return std::ceil(font->ascender() + std::abs(font->descender()));
        }
        return captionSpacing();
    }
    return opensWithExpandedHeader(section) ? mediumCaptionSize() : 0;
}

// The first section is tested before the last, so a table with one section uses the small gap. The
// last section gets one and a half times the caption spacing: 27 becomes 40. In between, an
// expanded section has the same gap below as above, and a collapsed one has none.
std::optional<double> SidebarController::heightForFooterInSection(CoreTableView& table, std::int64_t section) {
    if (section == 0)
        return mediumCaptionSize();
    if (section == table.numberOfSections() - 1)
        return std::floor(captionSpacing() * 1.5);
    return opensWithExpandedHeader(section) ? mediumCaptionSize() : 0;
}

std::optional<bool> SidebarController::shouldHighlightRowAt(CoreTableView&, IndexPath indexPath) {
    return !isHeaderRow(indexPath);
}

// Keeps section headers out of the walk through the rows, as they stand for no stream that could
// be read.
std::optional<bool> SidebarController::shouldSkipIndexPath(CoreTableView&, IndexPath indexPath) {
    return isHeaderRow(indexPath);
}

// Goes through the article list's own queue when there is such a list, and otherwise runs directly
// on the calling thread.
void SidebarController::resetTemporaryStates() {
    auto* access = app::RootAccess::current();
    auto* list = access ? access->itemsCtrl() : nullptr;
    if (const auto io = list ? list->sourceIO() : nullptr) {
        io->perform(true, [](platform::Database&) { Items::resetTemporaryStates(); });
        return;
    }
    Items::resetTemporaryStates();
}

// The source is told of the selection before the app state, and columns move last. Both overrides
// hold for one selection and are dropped here as in didDeselectRowAt. The early returns leave the
// row selected and just skip the steps after them.
bool SidebarController::didSelectRowAt(CoreTableView& table, IndexPath indexPath) {
    m_overrideNext.reset();
    m_overridePrevious.reset();
    if (!contains(indexPath))
        return true;
    const Stream::Object row = m_source->row(indexPath);

    // A stream the filter hides stays listed only while it is selected: leaving it rebuilds the list.
    if (const auto previous = m_source->selectedStream(); previous && !(*previous == row) && previous->id.stream) {
        const auto stream = Store::realm()->object<Stream>(*previous->id.stream);
        if (stream && !stream->isVisible()) {
            std::weak_ptr<StreamsSource> weak = m_source;
            StreamsSource::io()->perform(false, [weak](platform::Database&) {
                if (auto source = weak.lock())
                    source->setNeedsUpdate(true);
            });
        }
    }
    // Comes after the check above, which needs the stream that was selected before.
    m_source->setSelectedStream(row);

    auto& state = app::AppState::shared();
    // Two cases concern the stream being read now. While a feed is open from a folder's own
    // column, selecting that folder's row in the streams column keeps the feed open. Selecting the
    // stream already being read clears the articles' temporary states, so that its list starts
    // afresh.
    if (const auto& currentId = state.streamId()) {
        if (const auto current = Stream::Object::withId(*currentId)) {
            if (m_id == app::RootAccess::kStreams && folderLayout() == 1 && current->id.parent &&
                current->id.parent == row.id.stream)
                return true; // the folder that holds the stream being read
            if (current->id == row.id)
                resetTemporaryStates();
        }
    }
    state.setStream(&row, table.selectionDirection());
    // Stops here without an account or a root, because moveColumns uses the root without testing
    // it.
    if (!user() || !app::RootAccess::current())
        return true;
    moveColumns(row);
    return true;
}

// Must be called with a root present. The target is the article list in the small and large
// layouts and the streams column in the others. Where it goes from there depends on the folder
// setting and on which sidebar was clicked.
void SidebarController::moveColumns(const Stream::Object& row) {
    auto* access = app::RootAccess::current();
    auto navigation = corekit::nav::navigationViewController(*this);
    const auto layoutClass = access->layoutClass();
    const std::string targetId(layoutClass == app::LayoutClass::Small || layoutClass == app::LayoutClass::Large
                                   ? app::RootAccess::kItems
                                   : app::RootAccess::kStreams);
    auto target = navigation ? navigation->viewController(targetId) : nullptr;

    // A choice made in the folder column opens no further sidebar; it just brings the target
    // column into view.
    if (folderLayout() == 1 && m_id == app::RootAccess::kFolder) {
        if (navigation && target)
            navigation->pin(target, nullptr, true);
        return;
    }
    if (folderLayout() == 1) {
        // With folders in their own column, a folder row opens or refills that column, while
        // another row closes it. The small layout passes no parent id. The column is filled only
        // if the folder and the account are both found.
        const auto stream = row.id.stream ? Store::realm()->object<Stream>(*row.id.stream) : nullptr;
        if (stream && stream->isFolder()) {
            const auto folder = Store::realm()->object<Folder>(stream->id());
            const auto account = user();
            auto* column = access->openFolderColumn(
                layoutClass == app::LayoutClass::Small ? std::nullopt : std::optional<std::string>(m_id));
            if (auto* sidebar = dynamic_cast<SidebarController*>(column); sidebar && folder && account)
                sidebar->showFolder(*account, *folder, tableView()->selectionDirection());
        } else {
            access->closeFolderColumn(targetId);
        }
        return;
    }
    if (!navigation || !target)
        return;
    const auto event = ui::Window::currentEvent();
    if (event && event->type == ui::EventType::keyDown)
        return; // walking the list with the keys never moves the columns
    const auto& children = navigation->viewControllers();
    auto position = [&](const std::shared_ptr<ui::ViewController>& child) -> std::ptrdiff_t {
        const auto found = std::find(children.begin(), children.end(), child);
        // A column that is not among the children, or none at all, counts as position 0, so with
        // nothing pinned the view can still move forward.
        return found == children.end() ? 0 : found - children.begin();
    };
    // Moves forward and not back: with the sidebar pinned at 0 and the target at 1 it pins the
    // target, but if the target or a later column is pinned, it stays.
    if (position(navigation->pinned()) < position(target))
        navigation->pin(target, nullptr, true);
}

namespace {

// Shows the header's room whole when the larger part of it is shown, else scrolls it away.
void settleHeader(corekit::tables::CoreScrollView& scrollView) {
    const double room = scrollView.spacingTop();
    const double shown = scrollView.visibleSpacingTop();
    // Nothing to settle when there is no room, or when it is wholly hidden or wholly shown.
    if (room <= 0 || shown <= 0 || shown >= room)
        return;
    const double y = scrollView.bounds().minY();
    // With a room of 60 and 40 of it shown, the view scrolls back by 20 to show the rest. With 20
    // shown it scrolls on by 20 and hides it. Exactly half counts as shown.
    scrollView.scrollToY(shown * 2 >= room ? y - (room - shown) : y + shown, true);
}

} // namespace

bool SidebarController::scrollViewDidEndDragging(corekit::tables::CoreScrollView& scrollView, bool willDecelerate) {
    // If the view still has momentum, settling waits for scrollViewDidEndDecelerating; starting
    // now would work against the movement.
    if (!willDecelerate)
        settleHeader(scrollView);
    return true;
}

bool SidebarController::scrollViewDidEndDecelerating(corekit::tables::CoreScrollView& scrollView) {
    settleHeader(scrollView);
    return true;
}

bool SidebarController::didDeselectRowAt(CoreTableView& table, IndexPath) {
    m_overrideNext.reset();
    m_overridePrevious.reset();
    // Rows still selected mean that the selection has moved or shrunk, not ended, so the app state
    // is left as it is.
    if (!table.indexPathsForSelectedRows().empty())
        return true;
    if (m_source) {
        // The source is marked for an update because a row that stayed listed just for being
        // selected may now go.
        m_source->setSelectedStream(std::nullopt);
        std::weak_ptr<StreamsSource> weak = m_source;
        StreamsSource::io()->perform(false, [weak](platform::Database&) {
            if (auto source = weak.lock())
                source->setNeedsUpdate(true);
        });
    }
    auto& state = app::AppState::shared();
    // In the streams column an empty selection means that no stream is read, so the app state is
    // cleared and the folder column closed. The id of the pinned column, if it has one, goes along
    // with the request.
    if (m_id == app::RootAccess::kStreams) {
        state.setStream(nullptr, table.selectionDirection());
        if (auto* access = app::RootAccess::current()) {
            const auto navigation = corekit::nav::navigationViewController(*this);
            const auto pinned = navigation ? navigation->pinned() : nullptr;
            const auto sized = std::dynamic_pointer_cast<corekit::nav::CoreSizeableViewController>(pinned);
            access->closeFolderColumn(sized ? std::optional<std::string>(sized->id()) : std::nullopt);
        }
        return true;
    }
    // The folder column: with nothing selected the folder itself is what is read.
    const auto& currentId = state.streamId();
    // Without a parent there is no enclosing folder to fall back to, so the app state keeps its
    // stream.
    if (!currentId || !currentId->parent)
        return true;
    Stream::Object::ID folderId{.user = currentId->user, .stream = currentId->parent};
    // The app state gets a pointer to this local object, which lasts just for the call.
    if (const auto folder = Stream::Object::withId(folderId))
        state.setStream(&*folder, table.selectionDirection());
    return true;
}

// Header rows and stream rows report their button through the same callback, and the kind of row
// decides what is toggled.
bool SidebarController::performActionForButton(CoreTableView&, corekit::CoreButton&, IndexPath indexPath) {
    if (isHeaderRow(indexPath))
        return toggleSection(indexPath);
    return toggleFolder(indexPath);
}

bool SidebarController::toggleSection(IndexPath indexPath) {
    if (!isHeaderRow(indexPath))
        return false;
    Stream::Object row = m_source->row(indexPath);
    const bool expanded = !row.isExpanded();
    row.setExpanded(expanded);
    // The header is animated at once, before the source has worked out which rows come or go. A
    // header without a cell at the moment is skipped; it takes the flag from its row when its cell
    // is made.
    const auto& cells = tableView()->tableLayout().cellForIndexPath();
    if (const auto found = cells.find(indexPath); found != cells.end())
        if (auto header = std::dynamic_pointer_cast<SectionHeaderCell>(found->second))
            header->update(expanded, true);
    std::weak_ptr<StreamsSource> weak = m_source;
    StreamsSource::io()->perform(false, [weak](platform::Database&) {
        if (auto source = weak.lock())
            source->setNeedsUpdate(true);
    });
    return true;
}

// Works from a folder's row or from a stream inside a folder, in which case the parent is toggled.
// Answers false for a row outside the data, a stream without a parent, or an id that is no folder
// in the store.
bool SidebarController::toggleFolder(IndexPath indexPath) {
    if (!contains(indexPath))
        return false;
    const Stream::Object row = m_source->row(indexPath);
    std::string folderId;
    IndexPath path = indexPath;
    if (row.isFolder && row.id.stream) {
        folderId = *row.id.stream;
    } else if (row.id.parent) {
        folderId = *row.id.parent;
        const Stream::Object::ID parentId{.user = row.id.user, .stream = folderId};
        Stream::Object parent;
        parent.id = parentId;
        // The parent's row is selected before the folder closes, so the selection does not vanish
        // along with the child's row. The path then points to the parent, whose cell has the
        // button to turn.
        if (const auto found = m_source->indexPath(parent)) {
            tableView()->selectRow(*found, 0);
            path = *found;
        }
    } else {
        return false;
    }
    std::shared_ptr<StreamCell> cell;
    const auto& cells = tableView()->tableLayout().cellForIndexPath();
    if (const auto found = cells.find(path); found != cells.end())
        cell = std::dynamic_pointer_cast<StreamCell>(found->second);

    const auto stream = Store::realm()->object<Stream>(folderId);
    if (!stream || !stream->isFolder())
        return false;
    // Read before the change, since the button, the scrolling and the new value are all worked out
    // from the old state.
    const bool wasExpanded = Folder::isExpanded(folderId);
    Folder::setExpanded(!wasExpanded, folderId, true);
    if (cell) {
        const auto& button = cell->button();
        // Turns the button just when it still shows the old state, so one that has already
        // followed the change is not turned twice. An alpha of -1 marks a shape not drawn yet,
        // which then needs a display pass.
        if (button->isSelected() == wasExpanded)
            button->setSelected(!wasExpanded);
        else if (button->shapeLayer()->alpha() == -1)
            button->setNeedsDisplay();
    }
    // The children come into view below the folder's row, which stays in view above them.
    if (!wasExpanded)
        tableView()->setShouldScrollToInsertsOnNextUpdate(
            corekit::tables::CoreTableViewScrollToVisibleBehaviour::visible(10, true));
    // The rows themselves are added or removed by the source's update, so the scroll request above
    // has to be in place before this is queued.
    std::weak_ptr<StreamsSource> weak = m_source;
    StreamsSource::io()->perform(false, [weak](platform::Database&) {
        if (auto source = weak.lock())
            source->setNeedsUpdate(true);
    });
    return true;
}

// --- bar items ---

std::shared_ptr<CoreBarItem> SidebarController::itemWithIdentifier(const std::string& identifier) {
    // Makes a bar item for the identifiers this column knows and returns null for others. The
    // title must carry this column's own id, so the streams and folder columns do not answer for
    // each other.
    if (identifier == "sync") {
        auto item = CoreBarItem::Button::create(identifier, [] { return corekit::CoreSyncButton::create(); });
        item->button()->setAccessibilityName(platform::localizedString("Refresh")); // it draws its own icon
        return item;
    }
    if (identifier.starts_with("error.")) {
        auto item = CoreBarItem::Button::create(identifier);
        item->button()->setToolTip(platform::localizedString("View feeds with errors during the last sync"));
        return item;
    }
    if (identifier != "title." + m_id)
        return nullptr;
    auto item = CoreBarItem::Title::create(identifier, CoreBarItem::Title::SizeMode::regularWithCaption);
    std::optional<std::string> title;
    if (const auto account = user(); account && !account->title().empty())
        title = account->title();
    item->labels()->setTitle(title);
    // The caption and alignments come from the stored fields, so an item made in the middle of a
    // sync or after a change of layout starts out right.
    item->labels()->setCaption(m_caption);
    item->labels()->expandedAlignment = titleAlignmentOf(m_expandedTitleAlignment);
    item->labels()->alignment = titleAlignmentOf(m_titleAlignment);
    // Ties the title to this table's scrolling, for which viewDidLoad reserves the header's height
    // as top spacing.
    item->setAssociatedScrollView(tableView());
    item->delegate = std::static_pointer_cast<corekit::nav::CoreBarItemTitleRefreshable>(self());
    return item;
}

} // namespace tarvel::lists
