// The sidebar's bars and commands: the bar items, the title's refresher, the sync, add, next, previous and
// toggle-folder commands with their validation, the error item and the moves after a stream was marked read.
#include <cmath>

#include "appcore/AppState.h"
#include "appcore/RootAccess.h"
#include "corekit/base/ViewControllerExtensions.h"
#include "corekit/controls/CoreSyncButton.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "corekit/navigation/CoreNavigationViewController_PushPop.h"
#include "corekit/windows/Presentation.h"
#include "lists/AccountsController.h"
#include "lists/FailedFeedsPage.h"
#include "lists/SidebarController.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnector_Sync.h"

namespace tarvel::lists {

using corekit::nav::CoreBarItem;
using corekit::nav::CoreNavigationViewController;

namespace {

// Turns the column's state into bar items, and clicks and shortcuts into work for the service
// connector, the table and the enclosing navigation. navigationBarItemIdentifiers names the items,
// performActionForItem and performAction start the commands, and validate writes the title,
// refresher and sync button back from the sync state. Next and previous pass through step, which
// prefers the two override rows that prepareMovesAfterMarkAllAsRead leaves behind. Commands change
// state first and refresh the bars afterwards, because the bars read that state.
std::shared_ptr<ServiceConnector> barsConnectorOf(const User& user) {
    // Only the lookup runs under the lock. The shared pointer is used after it, so starting a sync
    // does not hold up other lookups.
    return synchronized(ServiceConnector::lock(), [&] { return ServiceConnector::connector(user); });
}

// The navigation the column sits in: its parent, else the first one up the responder chain.
std::shared_ptr<CoreNavigationViewController> columnNavigation(const ui::ViewController& controller) {
    // The direct parent wins. With no parent, or one of another type, the responder chain is
    // asked; the result can still be null, so callers check it.
    if (auto parent = std::dynamic_pointer_cast<CoreNavigationViewController>(controller.parent()))
        return parent;
    return corekit::nav::navigationViewController(controller);
}

// A missing connector and a connector without a syncer both count as not syncing.
bool isSyncing(const std::shared_ptr<ServiceConnector>& connector) {
    return connector && connector->syncer() && connector->syncer()->isSyncing();
}

} // namespace

// --- bar items ---

std::vector<std::string> SidebarController::navigationBarItemIdentifiers() const {
    // performActionForItem matches on these strings and titleItem() looks the title up by the same
    // "title." plus id, so a renamed identifier has to change in each place. With an error and the
    // right to subscribe the streams column yields title.streams, error.*, sync, add.*.
    std::vector<std::string> identifiers{"title." + m_id};
    if (m_displayError)
        identifiers.emplace_back("error.*");
    identifiers.emplace_back("sync");
    // Subscribing wins: an account with both flags gets add.* alone, one with neither gets no add
    // item.
    if (m_canSubscribe)
        identifiers.emplace_back("add.*");
    else if (m_canAddLinks)
        identifiers.emplace_back("add.link");
    return identifiers;
}

std::shared_ptr<CoreBarItem::Title> SidebarController::titleItem() const {
    return std::dynamic_pointer_cast<CoreBarItem::Title>(corekit::barItem(*this, "title." + m_id));
}

// True means the item was handled here, false that nothing was done.
bool SidebarController::performActionForItem(CoreBarItem& item, const std::any&) {
    const auto& identifier = item.identifier();
    // Has to come before the "add." prefix test, which "add.link" passes too and which would open
    // the subscription flow instead.
    if (identifier == "add.link") {
        addLinkFromPasteboard();
        return true;
    }
    if (identifier.starts_with("add.")) {
        addSubscription();
        return true;
    }
    if (identifier == "sync") {
        sync();
        return true;
    }
    // Going back counts as handled only while this very column is the pinned one of its direct
    // parent.
    if (identifier.starts_with("navback.")) {
        auto navigation = std::dynamic_pointer_cast<CoreNavigationViewController>(parent());
        if (navigation && navigation->isPinned(m_id)) {
            corekit::nav::navigateBackIfPinned(*this);
            return true;
        }
        return false;
    }
    if (identifier.starts_with("error.")) {
        showFailedFeeds();
        return true;
    }
    return false;
}

// The result is true on every path. The early returns leave the items as they are, the sync button
// included, since it is updated last.
bool SidebarController::validate() {
    if (!app::RootAccess::current())
        return true;
    auto title = titleItem();
    if (!title)
        return true;
    std::optional<std::string> text;
    // The folder column is named after its folder's stream, the other after its account. When the
    // stream is not in the store or the account's title is empty, text stays unset and replaces
    // the old title all the same.
    if (m_id == app::RootAccess::kFolder) {
        if (m_source && m_source->folderId())
            if (const auto stream = Store::realm()->object<Stream>(*m_source->folderId()))
                text = stream->title();
    } else if (const auto account = user(); account && !account->title().empty()) {
        text = account->title();
    }
    title->labels()->setTitle(text);
    if (m_id == app::RootAccess::kStreams)
        title->labels()->setCaption(m_caption);
    // The layout class's alignment, also on a title item the bar made before the class changed and shows again.
    const auto aligned = [](int alignment) {
        // 1 means centred; every other value falls back to left.
        return alignment == 1 ? corekit::TextAlignment::center : corekit::TextAlignment::left;
    };
    title->labels()->expandedAlignment = aligned(m_expandedTitleAlignment);
    title->labels()->alignment = aligned(m_titleAlignment);

    // The title's refresher follows the current connector, while the sync button further down
    // follows the connector of this column's own account. The two can differ.
    std::shared_ptr<ServiceConnector> current = ServiceConnector::currentConnector();
    const bool refreshing = m_source && isSyncing(current);
    // The refresher exists only once the title made it; it need not be made to be stopped.
    if (const auto& refresher = title->labels()->existingRefresherView()) {
        // Set only on a difference, so a repeated validate() leaves a running refresher alone.
        if (refresher->refreshing() != refreshing)
            refresher->setRefreshing(refreshing);
    } else if (refreshing) {
        title->labels()->refresherView()->setRefreshing(true);
    }
    // Laid out once, after texts, alignments and refresher are all in place.
    title->labels()->layoutLabels();

    // The button is disabled for as long as it is shown selected, so a running sync cannot be
    // started again from it. Without an account it is enabled and unselected.
    if (auto sync = std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*this, "sync"))) {
        const auto account = user();
        const bool running = account && isSyncing(barsConnectorOf(*account));
        sync->button()->setSelected(running);
        sync->button()->setEnabled(!running);
    }
    return true;
}

// The same test by which validate() shows the refresher: no pull without a source or during the
// current connector's sync.
bool SidebarController::titleRefresherIsEnabled() {
    return m_source && !isSyncing(ServiceConnector::currentConnector());
}

bool SidebarController::titleRefresherDidTrigger() {
    sync();
    return true;
}

// Lends the bar's own sync button to the refresher instead of building a second view; null when
// the bar has no such button.
std::shared_ptr<ui::View> SidebarController::customViewForTitleRefresher() {
    if (auto sync = std::dynamic_pointer_cast<CoreBarItem::Button>(corekit::barItem(*this, "sync")))
        return sync->button();
    return nullptr;
}

// --- commands ---

bool SidebarController::performAction(ui::Action action, ui::Responder* sender) {
    // An action of this column is reported as handled even when it had nothing to do, such as
    // toggling without a selection. Unknown actions go on to TableColumn.
    if (action == addAction) {
        addSubscription();
    } else if (action == syncAction) {
        // A held key syncs once.
        if (!isRepeatingKeyDown())
            sync();
    } else if (action == toggleFolderAction) {
        // With several rows selected, only the first is toggled.
        const auto selected = tableView()->indexPathsForSelectedRows();
        if (!selected.empty())
            toggleFolder(selected.front());
    } else if (action == nextAction) {
        selectNext();
    } else if (action == prevAction) {
        selectPrevious();
    } else if (action == menuSettingsAction || action == editFeedAction || action == editFolderAction ||
               action == menuToggleFolderAction || action == reloadIconAction || action == unsubscribeAction ||
               action == openBrowserAction || action == toggleDefaultReaderModeAction) {
        // These entries need the sender, because the menu item carries the id or link to act on.
        return performMenuAction(action, sender);
    } else {
        return TableColumn::performAction(action, sender);
    }
    return true;
}

bool SidebarController::validateShortcut(corekit::CoreShortcut& shortcut) {
    const auto action = shortcut.action();
    if (action == prevAction)
        return app::RootAccess::current() && tableView()->previousIndexPath().has_value();
    if (action == nextAction)
        return app::RootAccess::current() && tableView()->nextIndexPath().has_value();
    if (action == syncAction) {
        if (!m_source)
            return false;
        const auto account = user();
        // Without an account the command stays enabled; sync() then starts nothing and only
        // refreshes the bars.
        return !account || !isSyncing(barsConnectorOf(*account));
    }
    if (action == toggleFolderAction) {
        const auto selected = tableView()->indexPathsForSelectedRows();
        // The selection may name a path the source does not hold, so contains() has to pass before
        // row() is asked.
        if (selected.empty() || !contains(selected.front()))
            return false;
        const auto& row = m_source->row(selected.front());
        // Either a folder or a row with a parent folder; a feed outside any folder has nothing to
        // toggle.
        return row.isFolder || row.id.parent.has_value();
    }
    if (action == addAction)
        return m_canSubscribe;
    return m_source != nullptr;
}

void SidebarController::sync() {
    if (const auto account = user())
        barsConnectorOf(*account)->sync([](Result<>) {});
    std::weak_ptr<SidebarController> weak = self();
    // Validation waits for a later turn of the main queue, so it sees the state after the sync was
    // started. The weak pointer lets the column go away in the meantime.
    platform::MainQueue::async([weak] {
        auto controller = weak.lock();
        if (!controller)
            return;
        controller->validate();
        if (auto navigation = corekit::nav::navigationViewController(*controller))
            navigation->validateLater(); // the article list's bars follow the sync too
    });
}

// A direction above zero means next, anything else previous.
std::optional<IndexPath> SidebarController::step(int direction) {
    const auto& override = direction > 0 ? m_overrideNext : m_overridePrevious;
    // An override counts only while the source still lists its row; otherwise the table takes its
    // ordinary step. After a feed was read and deselected, this leads to its old neighbour rather
    // than to wherever a table without a selection would begin.
    if (override && m_source) {
        if (const auto path = m_source->indexPath(*override))
            return tableView()->selectRow(*path, direction);
    }
    return direction > 0 ? tableView()->selectNext() : tableView()->selectPrevious();
}

std::optional<IndexPath> SidebarController::selectNext() {
    return step(+1);
}

std::optional<IndexPath> SidebarController::selectPrevious() {
    return step(-1);
}

// Direction 0 marks a row chosen directly, not a step. The result is false when the row is not
// listed or the table does not select it.
bool SidebarController::selectRow(const Stream::Object& row) {
    const auto path = m_source ? m_source->indexPath(row) : std::nullopt;
    return path && tableView()->selectRow(*path, 0).has_value();
}

bool SidebarController::selectAllItems(const std::string& userId) {
    // The table is left untouched unless this column shows the account asked for and its view is
    // loaded.
    if (!m_source || m_source->userId() != userId || !isViewLoaded())
        return false;
    for (const auto& section : m_source->data())
        for (const auto& row : section)
            if (row.isAll)
                return selectRow(row);
    return false;
}

bool SidebarController::selectAdjacentRow(int direction, bool wrap) {
    if (!m_source)
        return false;
    // An ordinary step comes first; wrapping is considered only when it finds no row.
    if (step(direction))
        return true;
    auto table = tableView();
    // With nothing selected there is no end from which to wrap.
    if (!wrap || table->indexPathsForSelectedRows().empty())
        return false;
    // Starts at the opposite end: going forward, indexPathAfter without a path gives the first
    // row; going back, the last row is taken.
    auto end = direction > 0 ? table->indexPathAfter(std::nullopt) : table->lastIndexPath();
    // Section headers are passed over in the direction of travel. If every row is a header, end
    // runs empty and the method returns false.
    while (end && isHeaderRow(*end))
        end = direction > 0 ? table->indexPathAfter(end) : table->indexPathBefore(end);
    return end && table->selectRow(*end, direction).has_value();
}

bool SidebarController::hasAdjacentRow(int direction) const {
    if (!m_source)
        return false;
    // Asks the same questions as step() in the same order, but selects nothing: first the override
    // if it is still listed, then the table.
    const auto& override = direction > 0 ? m_overrideNext : m_overridePrevious;
    if (override && m_source->indexPath(*override))
        return true;
    // The const is cast away only to reach tableView(); the table is merely asked for a path.
    auto table = const_cast<SidebarController*>(this)->tableView();
    return (direction > 0 ? table->nextIndexPath() : table->previousIndexPath()).has_value();
}

// --- the error item ---

void SidebarController::updateDisplayError() {
    setDisplayError(m_source && m_source->hasRequestErrors());
}

void SidebarController::setDisplayError(bool displayError) {
    if (displayError == m_displayError)
        return;
    // Stored before the navigation is sought, because navigationBarItemIdentifiers reads it: a
    // column without a navigation still shows the right items at its next layout.
    m_displayError = displayError;
    auto navigation = columnNavigation(*this);
    if (!navigation)
        return;
    // A layout during a pan would move the bars under the finger.
    if (navigation->panAction() && navigation->panAction()->isRunning()) {
        // navigationControllerDidPin makes up for the skipped layout once the pan has ended in a
        // pin.
        m_displayErrorNeedsUpdateLayout = true;
        return;
    }
    navigation->layout();
}

bool SidebarController::navigationControllerDidPin(CoreNavigationViewController& navigation,
                                                   const std::shared_ptr<corekit::nav::CoreSizeableViewController>&,
                                                   const Group&) {
    if (m_displayErrorNeedsUpdateLayout) {
        // Cleared before the layout, so a pin reported from within it finds nothing pending.
        m_displayErrorNeedsUpdateLayout = false;
        navigation.layout();
    }
    return true;
}

void SidebarController::showFailedFeeds() {
    const auto account = user();
    if (!account)
        return;
    auto panel = CoreNavigationViewController::ModalCancellablePushPop::create();
    panel->setPreferredContentSize({520, 640});
    panel->setViewControllers({FailedFeedsPage::create(*account)});
    // Laid out with its single page already in place, before it is presented.
    panel->layout();
    corekit::present(*this, panel, true);
}

// --- after mark-all-read ---

std::optional<IndexPath> SidebarController::indexPathAfterSelection() {
    if (!m_source)
        return std::nullopt;
    const auto selectedStream = m_source->selectedStream();
    const auto selected = tableView()->indexPathsForSelectedRows();
    // Both are needed: the stream tells what was read, the table's row where the walk begins.
    if (!selectedStream || selected.empty())
        return std::nullopt;
    std::optional<IndexPath> path = selected.front();
    // Walks down from the selected row. With folder F selected and the rows F, a, b, c, where a
    // and b have F as parent, a and b are skipped because they were covered by F, and c is
    // returned.
    while ((path = tableView()->indexPathAfter(path))) {
        // After a plain stream the very next path is the answer. A path the source does not hold
        // is returned as well, since row() cannot be asked about it.
        if (!selectedStream->isFolder || !contains(*path))
            return path;
        const auto& row = m_source->row(*path);
        if (!row.id.parent || !selectedStream->id.stream || row.id.parent != selectedStream->id.stream)
            return path;
    }
    return std::nullopt;
}

void SidebarController::selectNextAfterMarkAllAsRead() {
    if (const auto path = indexPathAfterSelection()) {
        tableView()->selectRow(*path, 0);
        return;
    }
    // No row follows, so the selection is cleared and the window may leave the article list.
    tableView()->deselectAll();
    navigateBackIfArticleListPinned();
}

void SidebarController::prepareMovesAfterMarkAllAsRead() {
    const auto selected = tableView()->indexPathsForSelectedRows();
    // Under the unread filter a stream that was just read can drop out of the list, and with it
    // the position from which next and previous count. Section 0, which starts with the account
    // row, is left out.
    if (app::AppState::shared().filter() == kFilterUnread && !selected.empty() &&
        indexPathSection(selected.front()) != 0 && m_source) {
        // Gathered in locals while the selection still exists, and stored only after the
        // deselection, which would wipe the members. Rows are kept instead of paths, because paths
        // shift when a row disappears.
        std::optional<Stream::Object> previous, next;
        // The previous row is simply the one above; the next one also skips the feeds of a
        // selected folder.
        if (const auto before = tableView()->indexPathBefore(selected.front()); before && contains(*before))
            previous = m_source->row(*before);
        if (const auto after = indexPathAfterSelection(); after && contains(*after))
            next = m_source->row(*after);
        tableView()->deselectAll(); // clears both overrides
        m_overridePrevious = std::move(previous);
        m_overrideNext = std::move(next);
    }
    // Runs whether or not overrides were stored.
    navigateBackIfArticleListPinned();
}

void SidebarController::navigateBackIfArticleListPinned() {
    auto navigation = columnNavigation(*this);
    if (!navigation)
        return;
    const auto list = navigation->viewController(std::string(app::RootAccess::kItems));
    const auto& pinned = navigation->pinned();
    // Goes back when the article list is the pinned column, or when nothing is pinned and the
    // navigation has no article list. The test of pinned keeps two null pointers from counting as
    // a match.
    if ((pinned && pinned == list) || (!pinned && !list))
        navigation->navigateBack(true, nullptr);
}

} // namespace tarvel::lists
