/*
 * Fills the article list column from the selected stream and keeps its title, caption and empty
 * label in step. A change of stream, order or grouping goes through reloadSource, which drops the
 * old source and hands over to installSource; a change of filter or a restore builds its source
 * directly. The new source loads, the table is reloaded from it and reselectItem puts the
 * selection back. Later change sets arrive through dataSource and are applied to the table in
 * place. m_source and m_shownStream are set together and dropped together, so no source means an
 * empty table and no title.
 */
#include "lists/ArticleListController.h"

#include <algorithm>
#include <cmath>

#include "appcore/AppState.h"
#include "appcore/ArticlePaneColumn.h"
#include "appcore/DefaultBrowser.h"
#include "appcore/LayoutClass.h"
#include "appcore/ListGlobals.h"
#include "appcore/RootAccess.h"
#include "corekit/base/Appearance.h"
#include "corekit/base/Fonts.h"
#include "corekit/navigation/CoreBarItem_Button.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "corekit/navigation/CoreNavigationViewController.h"
#include "lists/DayHeader.h"
#include "lists/FilterBarItems.h"
#include "lists/SnapshotCache.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Predicate.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"
#include "store/Item.h"
#include "store/Settings.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"

namespace tarvel::lists {

using corekit::tables::CoreTableView;

namespace {

bool isSmallOrMedium() {
    const auto* root = app::RootAccess::current();
    return root && (root->layoutClass() == app::LayoutClass::Small || root->layoutClass() == app::LayoutClass::Medium);
}

bool listBoolSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->boolValue(Settings::rawValue(key));
}

std::int64_t integerSetting(Settings::Key key) {
    return platform::UserDefaults::standard()->integer(Settings::rawValue(key));
}

bool isKeyDown() {
    const auto event = ui::Window::currentEvent();
    return event && event->type == ui::EventType::keyDown;
}

// True only for the events the system repeats while a key stays down; the first press of the key
// answers false here and true in isKeyDown.
bool isRepeatedKeyDown() {
    const auto event = ui::Window::currentEvent();
    return event && event->type == ui::EventType::keyDown && event->isARepeat;
}

// A folder shown in a column of its own keeps the article list empty.
bool listsNothing(const std::optional<Stream::Object>& stream) {
    return !stream || (stream->isFolder && integerSetting(Settings::Key::folderLayout) == 1);
}

// The format's one "%@" replaced by the value as plain text: a title is never read as a format, and a "%@" inside
// the stream's own title after it stays as it is.
std::string fillPlaceholder(std::string format, const std::string& value) {
    // Only the first "%@" is replaced, and the 2 is its length: "%@ in News" with "Unread" gives
    // "Unread in News". A format without the placeholder comes back unchanged.
    if (const auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

std::shared_ptr<ArticleListController> ArticleListController::create() {
    // The rows, and their measured text, are kept across lists from the first list on.
    if (!Source::rowCache())
        SnapshotCache::install();
    return std::make_shared<ArticleListController>();
}

// The alignment is settled once, here: 1 for the small and large layouts, 0 for the others or when
// there is no root. itemWithIdentifier later turns 1 into a centred title and anything else into a
// left-aligned one.
ArticleListController::ArticleListController() {
    const auto* root = app::RootAccess::current();
    m_titleAlignment =
        root && (root->layoutClass() == app::LayoutClass::Small || root->layoutClass() == app::LayoutClass::Large) ? 1
                                                                                                                   : 0;
}

ArticleListController::~ArticleListController() {
    if (m_source)
        m_source->invalidate();
}

// Works only while a shared_ptr owns the controller. In the constructor shared_from_this would
// throw, so everything that needs a pointer to the controller, such as the observers, is set up
// from viewDidLoad on.
std::shared_ptr<ArticleListController> ArticleListController::self() {
    return std::dynamic_pointer_cast<ArticleListController>(shared_from_this());
}

double ArticleListController::width() const {
    return isSmallOrMedium() ? kFlexibleWidth : m_width;
}

// Follows width(): a column that is flexible, by layout or by m_width, has no fixed maximum
// either. Only a column with a set width is held to kMaxWidth.
double ArticleListController::maxWidth() const {
    return isSmallOrMedium() || m_width == kFlexibleWidth ? kFlexibleWidth : kMaxWidth;
}

// --- loading ---

void ArticleListController::viewDidLoad() {
    TableColumn::viewDidLoad();
    auto table = tableView();
    table->setAccessibilityName(platform::localizedString("Articles"));
    table->setSpacingTop(corekit::nav::CoreBarItem::Title::compactHeaderHeight());
    table->registerCell<ArticleCell>(std::string(kCellIdentifier));
    table->registerHeaderFooter<DayHeader>(std::string(kHeaderIdentifier));
    table->registerHeaderFooter<SectionFooter>(std::string(kFooterIdentifier));
    table->setShowsKeyboardFocus(true);
    updateMetrics();
    // The four commands of the list's keys come here.
    const std::shared_ptr<ui::Responder> target = self();
    for (const auto& [shortcut, action] : {std::pair{corekit::CoreShortcut::clear(), clearAction},
                                           std::pair{corekit::CoreShortcut::markAllAsRead(), markAllAsReadAction},
                                           std::pair{corekit::CoreShortcut::filter(), filterAction},
                                           std::pair{corekit::CoreShortcut::viewArticle(), toggleArticleAction}}) {
        shortcut->setTarget(target);
        shortcut->setAction(action);
    }
    // True as long as no value is stored for this setting. It is read once, when the view loads.
    m_presentPullBottomConf =
        !platform::UserDefaults::standard()->hasValue(Settings::rawValue(Settings::Key::itemsPullBottom));

    // The callbacks hold the controller weakly, so being registered doesn't keep it alive, and a
    // notification that comes after its end does nothing.
    std::weak_ptr<ArticleListController> weak = self();
    // This lambda captures by reference and is used only inside this method. The callback it
    // registers outlives the method, so that one copies both the weak pointer and the action.
    auto on = [&](Settings::Key key, std::function<void(ArticleListController&)> action) {
        m_observations.push_back(Settings::addObserver(key, [weak, action](const platform::Notification&) {
            if (auto controller = weak.lock())
                action(*controller);
        }));
    };
    on(Settings::Key::itemThumbnails, [](ArticleListController& c) {
        // The mode is reread first, because the refresh that follows measures and redraws the
        // rows.
        ArticleCell::reloadThumbnailMode();
        c.refreshVisibleRows();
    });
    on(Settings::Key::grayscaleFavicons, [](ArticleListController& c) { c.refreshVisibleRows(); });
    on(Settings::Key::itemHideFavicons, [](ArticleListController& c) { c.refreshVisibleRows(); });
    // This setting and the text preview one are inputs to ArticleCell::rowHeight, so a plain
    // redraw is not enough: they take the full path of a font change, which clears the snapshots
    // and rebuilds the source.
    on(Settings::Key::classic, [](ArticleListController& c) { c.fontsDidChange(); });
    on(Settings::Key::itemHideTextPreview, [](ArticleListController& c) { c.fontsDidChange(); });
    on(Settings::Key::itemsReadAllButtonPosition, [](ArticleListController& c) {
        // The layout waits for a later turn of the main queue. The controller may be gone by then,
        // so a second weak pointer is taken and the navigation controller is looked up only when
        // the block runs.
        std::weak_ptr<ArticleListController> later = c.self();
        platform::MainQueue::async([later] {
            if (auto controller = later.lock())
                if (auto navigation = corekit::nav::navigationViewController(*controller))
                    navigation->layout();
        });
    });
    m_observations.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        std::string(kStreamDidRenameNotification), [weak](const platform::Notification& notification) {
            auto controller = weak.lock();
            const auto* title = notification.value<std::string>("title");
            if (!controller || !controller->m_shownStream || !title)
                return;
            // m_shownStream is the controller's own copy, so a rename has to be written into it
            // before listTitle can show it. The title is redrawn only when applyRename reports
            // that the rename concerned this stream.
            if (controller->m_shownStream->applyRename(*title, notification.object))
                controller->updateTitle();
        }));
}

// Derives the table's fixed sizes from the current fonts, so it has to run again after each font
// change and before the rows are laid out anew.
void ArticleListController::updateMetrics() {
    auto table = tableView();
    const double p = corekit::fonts::cellTitle()->pointSize();
    const auto body = corekit::fonts::bodyRegular();
    // The descender may be given as a negative number; taking its absolute value adds it to the
    // line height under either sign.
    const double line = std::ceil(body->ascender() + std::abs(body->descender()));
    // Halving, rounding up and doubling gives an even whole number that is never less than the
    // sum. With a title size of 13 and a line of 16 the sum is 47.2, half of it rounds up to 24,
    // and the row is 48 high.
    table->setRowHeight(2 * std::ceil((p * 2.4 + line) * 0.5));
    // Headers and footers share one height, rounded down: a caption size of 11 gives 27.5 and so
    // 27.
    const double gap = std::floor(2.5 * corekit::fonts::preferredFont("caption1")->pointSize());
    table->setSectionHeaderHeight(gap);
    table->setSectionFooterHeight(gap);
}

bool ArticleListController::isAnimatable() const {
    auto navigation = corekit::nav::navigationViewController(*this);
    return navigation && corekit::nav::isAmongVisibleViewControllers(*this);
}

// Takes the list back to showing nothing, without touching the table: the caller must reload it
// afterwards, or it would still show rows that no source backs. m_queued is left alone as well,
// because reloadSource still needs to know whether a request was waiting.
void ArticleListController::dropSource() {
    if (m_source) {
        m_source->invalidate();
        m_source->operationQueue().cancelAll();
    }
    // Has to come before the reset below, as clearSearch still wakes the reader of the source
    // being dropped.
    clearSearch();
    m_source.reset();
    m_shownStream.reset();
    m_shownStreamObserver.reset();
    m_shownUserObserver.reset();
    m_shownFeedFailed = false;
}

// Watches the stream behind the shown row or, failing that, the user behind it. A row that
// represents neither is not watched, and its failed flag stays false.
void ArticleListController::observeShownRow(const Stream::Object& stream) {
    m_shownStreamObserver.reset();
    m_shownUserObserver.reset();
    m_shownFeedFailed = false;
    std::weak_ptr<ArticleListController> weak = self();
    if (stream.representedStreamId) {
        auto observer = Stream::Observer::create(*stream.representedStreamId, true);
        // The raw pointer serves only for comparison: a call from an observer that has since been
        // replaced doesn't match the member and is ignored. So is a call made during observe()
        // itself, since the member is assigned after it. Capturing the shared pointer instead
        // would make the observer own itself.
        observer->observe([weak, raw = observer.get()](StoreObject<Stream>&) {
            if (auto controller = weak.lock(); controller && controller->m_shownStreamObserver.get() == raw)
                controller->shownRowDidChange();
        });
        m_shownStreamObserver = std::move(observer);
    } else if (stream.representedUserId) {
        auto observer = User::Observer::create(*stream.representedUserId, true);
        observer->observe([weak, raw = observer.get()](StoreObject<User>&) {
            if (auto controller = weak.lock(); controller && controller->m_shownUserObserver.get() == raw)
                controller->shownRowDidChange();
        });
        m_shownUserObserver = std::move(observer);
    }
}

void ArticleListController::shownRowDidChange() {
    const bool isFeed = m_shownStream && m_shownStream->isFeed;
    // Worked out afresh on each change, so a feed that can be read again loses its failure text.
    // Rows that are not feeds never count as failed.
    m_shownFeedFailed = isFeed && m_shownStreamObserver && m_shownStreamObserver->data().fetchFailed;
    updateEmptyLabel();
    if (m_source)
        m_source->refreshCountString(); // the caption follows on its change handler
}

// Relies on dropSource having run: without a source numberOfSectionsIn answers 0, so this reload
// clears the table and the caption goes with it.
void ArticleListController::reloadEmpty(bool animated, int direction) {
    tableView()->reloadData(animated, direction);
    updateCaption();
}

// Builds a source, connects it, loads it and shows it, in that order. It returns false, with the
// table not reloaded, if the source was invalidated in the course of its own load. The caller is
// expected to have dropped the previous source.
bool ArticleListController::installSource(const Stream::Object& stream, bool newGeneration, std::int64_t batchSize,
                                          bool smallBatch, bool keepsSelection, bool animated, int direction,
                                          std::optional<std::string> keptItem) {
    // A batch size of 0 or less means none was asked for and is passed on as no value.
    auto source = Source::create(false, stream, newGeneration,
                                 batchSize > 0 ? std::optional<std::int64_t>(batchSize) : std::nullopt, smallBatch);
    if (keptItem)
        source->keepListing(std::move(*keptItem));
    // The reader's check fills the box only when the current article is in the new results exactly once.
    auto box = std::make_shared<std::optional<std::string>>();
    if (keepsSelection)
        if (auto current = app::AppState::shared().itemId()) {
            source->setOnInitialLoad([box, id = *current](const platform::Results<Item>& results) {
                using platform::Field;
                if (results.filter(Field(Item::Properties::id) == id).count() == 1)
                    *box = id;
            });
        }
    clearSearch();
    // The source becomes the member before it loads, since both dataSource and the count handler
    // work from m_source: changes from a source that is not the member are discarded.
    m_source = source;
    m_shownStream = stream;
    observeShownRow(stream);
    source->setDelegate(std::static_pointer_cast<StoreDataSourceDelegate<Source::Generic>>(self()));
    std::weak_ptr<ArticleListController> weak = self();
    source->setOnCountStringChange([weak] {
        if (auto controller = weak.lock())
            controller->updateCaption();
    });
    source->reload();
    // Known only after the load, and set before the table reload below starts asking for rows.
    ListGlobals::setItemsGroupedByFeed(source->itemsGroupedByFeed());
    if (source->isInvalidated())
        return false;
    auto& state = app::AppState::shared();
    // Leaves the current article's id for reselectItem at the end of this method. The reload flag
    // is up only while the table, caption and title are renewed and is lowered before the row is
    // selected.
    if (*box) {
        state.setStatePendingItemId(*box);
        state.setStatePendingItemReload(true);
    }
    tableView()->reloadData(animated, direction);
    updateCaption();
    updateTitle();
    state.setStatePendingItemReload(false);
    reselectItem();
    return true;
}

void ArticleListController::reloadSource(std::optional<Stream::Object> stream, int direction, bool force,
                                         bool keepsSelection, bool withoutAnimation, std::int64_t batchSize,
                                         bool smallBatch) {
    // Identity alone decides "the same row": a renamed stream is still the one shown.
    const std::optional<Stream::Object> shown =
        m_source ? std::optional<Stream::Object>(m_source->streamObject()) : std::nullopt;
    // Without force, nothing is rebuilt when the same row is asked for again, or when nothing is
    // shown, wanted or queued. A request for no stream while another one is queued does go on, so
    // that it can replace the queued one.
    if (!force && ((!shown && !stream && !m_queued) || (shown && stream && *shown == *stream))) {
        updateBars();
        return;
    }
    dropSource();
    const bool animated = !withoutAnimation && isAnimatable();

    // While a key repeats, streams are only noted, not loaded. Holding the key across A, B, C and
    // D loads A on the first press; B empties the table and starts the tick, C and D just replace
    // the queued stream, and D is loaded once the key is up.
    if (isRepeatedKeyDown()) {
        const bool first = !m_queued;
        m_queued = std::pair{std::move(stream), direction};
        if (first) {
            reloadEmpty(animated, direction);
            scheduleKeyRepeatTick();
        }
        updateBars();
        return;
    }
    // A request that loads at once overrides one still waiting. The tick already scheduled then
    // finds the queue empty and ends.
    m_queued.reset();

    if (listsNothing(stream)) {
        reloadEmpty(animated, direction);
        updateBars();
        return;
    }
    // The article being read stays open when the new list holds it too (a collapsed folder selects the folder's
    // row); a list without it closes it. Only keepsSelection keeps the generation of temporary states.
    installSource(*stream, !keepsSelection, batchSize, smallBatch, true, animated, direction);
    m_skipReadOnScroll = true;
    updateBars();
}

// Each call schedules a single tick. The polling goes on only because keyRepeatTick calls this
// again while the key is held.
void ArticleListController::scheduleKeyRepeatTick() {
    std::weak_ptr<ArticleListController> weak = self();
    platform::MainQueue::asyncAfter(kKeyRepeatInterval, [weak] {
        if (auto controller = weak.lock())
            controller->keyRepeatTick();
    });
}

void ArticleListController::keyRepeatTick() {
    if (!m_queued)
        return;
    if (ui::Window::isKeyHeld()) {
        scheduleKeyRepeatTick();
        return;
    }
    // The queue is emptied before the reload. If it were still set and the current event still
    // counted as a repeat, reloadSource would take this for a later request and schedule no tick,
    // and the stream would never load.
    auto [stream, direction] = *std::exchange(m_queued, std::nullopt);
    reloadSource(std::move(stream), direction, false, false, false, 0, true);
}

void ArticleListController::streamDidChangeTo(const Stream::Object* stream, int selectionDirection) {
    // The stream is copied, so the request can sit in the queue after the caller's pointer has
    // gone. A null pointer asks for an empty list.
    reloadSource(stream ? std::optional<Stream::Object>(*stream) : std::nullopt, selectionDirection, false, false,
                 false, 0, true);
}

void ArticleListController::filterDidChangeTo(std::int64_t filter, int selectionDirection) {
    // Rebuilds without going through reloadSource: the stream is still the same, so the comparison
    // there would find nothing to do. A stream queued by a held key is dropped too, since the
    // current one is read from the app state.
    dropSource();
    m_queued.reset();
    const bool animated = isAnimatable();
    std::optional<Stream::Object> stream;
    if (const auto& id = app::AppState::shared().streamId())
        stream = Stream::Object::withId(*id);
    if (listsNothing(stream)) {
        reloadEmpty(animated, selectionDirection);
        updateBars();
        return;
    }
    // The article being read stays open under the unread filter although it is read, until the row changes.
    std::optional<std::string> kept;
    if (filter == kFilterUnread)
        kept = app::AppState::shared().itemId();
    installSource(*stream, true, 0, true, true, animated, selectionDirection, std::move(kept));
    m_skipReadOnScroll = true;
    updateBars();
}

// The old user's source and any queued stream go at once, and the list stays empty until a stream
// is chosen.
void ArticleListController::userDidChangeTo(const User*, int selectionDirection) {
    dropSource();
    m_queued.reset();
    reloadEmpty(isAnimatable(), selectionDirection);
}

void ArticleListController::itemOrderDidChange() {
    if (stateFilter() != kFilterUnread)
        return; // only the unread list follows the order
    std::optional<Stream::Object> stream;
    if (const auto& id = app::AppState::shared().streamId())
        stream = Stream::Object::withId(*id);
    const auto order = integerSetting(Settings::Key::unreadItemOrder);
    // The order doubles as the direction of the animation, with 0 standing for -1 and 1 staying 1.
    // The reload is forced because the stream has not changed, and keepsSelection keeps the
    // current generation.
    reloadSource(std::move(stream), order == 0 ? -1 : static_cast<int>(order), true, true, false, 0, true);
}

void ArticleListController::itemGroupingDidChange() {
    if (!m_source || m_source->streamObject().isFeed)
        return; // a single feed is never grouped by feed
    std::optional<Stream::Object> stream;
    if (const auto& id = app::AppState::shared().streamId())
        stream = Stream::Object::withId(*id);
    const auto order = integerSetting(Settings::Key::unreadItemOrder);
    reloadSource(std::move(stream), order == 0 ? -1 : static_cast<int>(order), true, true, false, 0, true);
}

// Shows a stream again without animation, with a batch of 1000, and selects the given item if the
// list holds it. The table is renewed step by step instead of through reloadData, so that the old
// selection can be taken down by hand.
bool ArticleListController::restore(const Stream::Object& stream, const std::shared_ptr<Item>& item) {
    dropSource();
    auto source = Source::create(false, stream, false, 1000, false);
    clearSearch();
    m_source = source;
    m_shownStream = stream;
    observeShownRow(stream);
    source->setDelegate(std::static_pointer_cast<StoreDataSourceDelegate<Source::Generic>>(self()));
    std::weak_ptr<ArticleListController> weak = self();
    source->setOnCountStringChange([weak] {
        if (auto controller = weak.lock())
            controller->updateCaption();
    });
    source->reload();
    ListGlobals::setItemsGroupedByFeed(source->itemsGroupedByFeed());

    auto table = tableView();
    table->setInitialReload(true);
    // The old paths are saved before the selection is cleared, and the deselect handler is called
    // for each of them afterwards. By then no row is selected, so didDeselectRowAt clears the
    // current item; done the other way round, it would see a selection and leave the item set.
    const auto selected = table->indexPathsForSelectedRows();
    table->setIndexPathsForSelectedRows({});
    table->renewData();
    table->tableLayout().reload(false);
    for (const auto path : selected)
        didDeselectRowAt(*table, path);
    updateCaption();
    updateTitle();
    // Set only after the old selection is undone, and just before reselectItem, which looks at
    // this id first. With no item it is cleared, and a pending item gets its turn.
    ListGlobals::setSelectedItemId(item ? std::optional<std::string>(item->id()) : std::nullopt);
    reselectItem();
    return true;
}

// Undoes a search completely: the field and the space it took, the button's state, the filter text
// and the search text held by Item. It may also be called when no search is open, in which case
// the view is left alone.
void ArticleListController::clearSearch() {
    if (m_source)
        m_source->io()->wake();
    if (auto field = searchField()) {
        field->removeFromSuperview();
        m_searchField.reset();
        tableView()->setPaddingTop(0, false);
        if (auto button = barButton(kSearchItem); button && button->button())
            button->button()->setSelected(false);
    }
    m_currentFilter.clear();
    {
        // Only the latest search text is guarded by this lock; the remaining search state is
        // changed outside it.
        std::lock_guard lock(m_latestSearchLock);
        m_latestSearch.clear();
    }
    Item::setSearchText("");
    m_skipReadOnScroll = true;
}

std::optional<IndexPath> ArticleListController::indexPathOf(const std::string& itemId) const {
    if (!m_source)
        return std::nullopt;
    return m_source->firstIndexPath([&](const ArticleListSourceRow& row) { return row->id == itemId; });
}

// Tries the explicitly selected id first, then the pending one. An id is cleared only once its row
// is found, so an article that is not loaded yet is looked for again after the next change set.
// Clearing it before the selection means it is used once.
void ArticleListController::reselectItem() {
    if (!m_source || m_source->itemCount() == 0)
        return;
    auto table = tableView();
    if (const auto selected = ListGlobals::selectedItemId()) {
        if (const auto path = indexPathOf(*selected)) {
            ListGlobals::setSelectedItemId(std::nullopt);
            table->selectRow(*path, true);
            return;
        }
    }
    auto& state = app::AppState::shared();
    if (const auto pending = state.statePendingItemId()) {
        if (const auto path = indexPathOf(*pending)) {
            state.setStatePendingItemId(std::nullopt);
            // Scrolls the row to the top only while the source is still loading and the table is
            // at rest; in a running animation or a finished list the row is selected without that.
            const bool toTop = !m_source->isReady() && !table->tableLayout().isAnimating();
            table->selectRow(*path, toTop);
        }
    }
}

// --- redrawing ---

void ArticleListController::refreshVisibleRows() {
    if (!isViewLoaded())
        return;
    auto table = tableView();
    // Heights come first, so that the cells below are redrawn at their new size.
    table->tableLayout().reloadHeights(true);
    for (const auto& [path, cell] : table->tableLayout().cellForIndexPath()) {
        cell->faceDidChange();
        cell->invalidateDisplay();
    }
    for (const auto& [section, header] : table->tableLayout().headerViewForSection()) {
        if (auto day = std::dynamic_pointer_cast<DayHeader>(header))
            day->refreshTitle();
        header->setNeedsDisplay();
    }
    for (const auto& [section, footer] : table->tableLayout().footerViewForSection())
        footer->setNeedsDisplay();
    if (auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(m_titleItem))
        title->labels()->layoutLabels();
}

// Lighter than refreshVisibleRows: it measures again and redraws the rows within the bounds,
// leaving faces, headers, footers and the title as they are.
void ArticleListController::refreshRowHeights() {
    if (!isViewLoaded())
        return;
    auto table = tableView();
    auto& layout = table->tableLayout();
    layout.reloadHeights(true);
    for (const auto& path : layout.indexPathsForRows(layout.bounds))
        if (auto cell = layout.cellForRow(path))
            cell->setNeedsDisplay();
}

void ArticleListController::fontsDidChange() {
    // The kept snapshots hold text measured in the old fonts and must go before any row is laid
    // out again. The metrics follow for the same reason, ahead of the reload.
    SnapshotCache::shared()->clear();
    if (isViewLoaded())
        updateMetrics();
    if (m_source) {
        // This has to be a copy, because reloadSource destroys the source it comes from before it
        // builds the new one.
        auto stream = m_source->streamObject();
        reloadSource(std::move(stream), 1, true, true, true, 1000, false);
    } else if (isViewLoaded()) {
        TableColumn::fontsDidChange();
    }
}

void ArticleListController::faceDidChange() {
    TableColumn::faceDidChange();
    const std::string name(corekit::Appearance::rawValue(corekit::Appearance::current()->name));
    // The base class hears of each call, but the heights are measured again only when the
    // appearance's name differs from the last one seen.
    if (m_prevFace == name)
        return;
    m_prevFace = name;
    std::weak_ptr<ArticleListController> weak = self();
    platform::MainQueue::async([weak] {
        if (auto controller = weak.lock(); controller && controller->isViewLoaded())
            controller->tableView()->tableLayout().reloadHeights(true);
    });
}

// --- title and caption ---

std::string ArticleListController::listTitle() const {
    // The title comes from the shown copy of the stream, so it follows renames and is empty once
    // the source is dropped.
    if (!m_shownStream)
        return {};
    const auto& stream = *m_shownStream;
    // Only the account's and a stream's all-articles rows carry a format; every other title is the stream's own.
    const bool isFormat = stream.isAll || (stream.id.parent && !stream.id.stream);
    if (!isFormat)
        return stream.title;
    return fillPlaceholder(stream.title, app::AppState::shared().filterTitle(stateFilter()));
}

void ArticleListController::setSyncingCaption(std::optional<std::string> caption) {
    setCaptionSyncing(std::move(caption));
    updateBars();
}

// Changes the caption alone; setSyncingCaption does the same and updates the bars as well.
void ArticleListController::setCaptionSyncing(std::optional<std::string> caption) {
    m_captionSyncing = std::move(caption);
    updateCaption();
}

void ArticleListController::updateCaption() {
    // A syncing caption wins over the article count, even when it is an empty string, which then
    // hides the caption. Passing no value brings the count back.
    m_caption = m_captionSyncing ? *m_captionSyncing : m_source ? m_source->countString() : std::string();
    if (auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(m_titleItem))
        title->labels()->setCaption(m_caption.empty() ? std::nullopt : std::optional(m_caption));
    updateEmptyLabel();
}

// No value means that no label is wanted, either because nothing is listed or because some section
// has a row. Otherwise the most specific reason wins: a search without matches, then a feed that
// failed, then the filter.
std::optional<std::string> ArticleListController::emptyText() const {
    if (!m_source)
        return std::nullopt;
    const auto data = m_source->data();
    for (const auto& section : data->sections)
        if (!section.items.empty())
            return std::nullopt;
    if (!m_currentFilter.empty())
        return platform::localizedString("No Matching Articles");
    if (m_shownFeedFailed)
        return platform::localizedString(
            "Tarvel couldn't read this feed. The warning button above the subscriptions opens Feed Issues, which says "
            "why; refresh to try again.");
    switch (stateFilter()) {
    case kFilterUnread:
        return platform::localizedString("No Unread Articles");
    case kFilterStarred:
        return platform::localizedString("No Starred Articles");
    default:
        return platform::localizedString("No Articles");
    }
}

// Runs with the caption, which follows every reload and every change set.
void ArticleListController::updateEmptyLabel() {
    const auto text = emptyText();
    const auto font = corekit::fonts::preferredFont("headline");
    double height = 24;
    if (text && isViewLoaded()) {
        const double width = view()->bounds().width() - 40; // the label's margins
        const auto lines = ui::TextLayout(*text, *font).lineCount(width);
        // The label grows with its wrapped text but never below 24: two lines of 20 make 40, while
        // a single one stays at 24.
        height = std::max(height, std::ceil(static_cast<double>(lines) * font->lineHeight()));
    }
    showEmptyText(text, font, height);
}

void ArticleListController::updateTitle() {
    // Does nothing until the bar has asked for its title item; itemWithIdentifier then calls this
    // itself to fill it in.
    if (auto title = std::dynamic_pointer_cast<corekit::nav::CoreBarItem::Title>(m_titleItem)) {
        const auto text = listTitle();
        title->labels()->setTitle(text.empty() ? std::nullopt : std::optional(text));
    }
}

std::shared_ptr<corekit::nav::CoreBarItem> ArticleListController::itemWithIdentifier(const std::string& identifier) {
    if (identifier == kFilterItem)
        return StateFilterBarItem::create(identifier);
    if (identifier == SegmentedFilterBarItem::kIdentifier)
        return SegmentedFilterBarItem::create(identifier);
    if (identifier != kTitleItem)
        return nullptr;
    using Title = corekit::nav::CoreBarItem::Title;
    auto item = Title::create(identifier, Title::SizeMode::compactWithCaption);
    item->delegate = std::static_pointer_cast<corekit::nav::CoreBarItemTitleRefreshable>(self());
    // The title grows and shrinks with the list's scroll.
    item->setAssociatedScrollView(tableView());
    item->labels()->alignment = m_titleAlignment == 1 ? corekit::TextAlignment::center : corekit::TextAlignment::left;
    // Stored before the two updates below, since both write through m_titleItem. Without it a new
    // title would stay blank until the next change.
    m_titleItem = item;
    updateTitle();
    updateCaption();
    return item;
}

// --- the source's changes ---

bool ArticleListController::dataSourceShouldDeliver(Source::Generic&) {
    // Changes are held back while the table is busy. Before the view is loaded there is no table
    // to disturb, so they may come at any time.
    return !isViewLoaded() || !tableView()->isBusy();
}

void ArticleListController::dataSource(Source::Generic& source, const std::shared_ptr<Store::Changes>& changes) {
    // A change set from a source that has been replaced is dropped, because its index paths
    // describe a different list.
    if (!changes || changes->isEmpty() || &source != m_source.get())
        return;
    // The table takes the changes first, so that reselectItem at the end selects by paths that fit
    // the rows now shown.
    changes->apply(*tableView());
    updateBars();
    updateCaption();
    reselectItem();
}

// --- table ---

bool ArticleListController::contains(IndexPath indexPath) const {
    // The table may ask about a path the current data no longer has, so the methods that read a
    // row by its path check here first. The test for a negative section comes before the cast to
    // an unsigned index.
    if (!m_source)
        return false;
    const auto data = m_source->data();
    const auto section = indexPathSection(indexPath), row = indexPathRow(indexPath);
    return section >= 0 && section < static_cast<std::int64_t>(data->sections.size()) && row >= 0 &&
           row < static_cast<std::int64_t>(data->sections[static_cast<std::size_t>(section)].items.size());
}

std::optional<std::int64_t> ArticleListController::numberOfSectionsIn(CoreTableView&) {
    return m_source ? static_cast<std::int64_t>(m_source->data()->sections.size()) : 0;
}

std::int64_t ArticleListController::numberOfRowsInSection(CoreTableView&, std::int64_t section) {
    return m_source ? m_source->numberOfItems(section) : 0;
}

std::shared_ptr<corekit::tables::CoreTableViewCell> ArticleListController::cellForRowAt(CoreTableView& table,
                                                                                        IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<ArticleCell>(table.dequeueReusableCell(std::string(kCellIdentifier)));
    if (cell && contains(indexPath))
        cell->setItemData(m_source->data()->object(indexPath));
    return cell;
}

std::optional<std::shared_ptr<ui::View>> ArticleListController::viewForHeaderInSection(CoreTableView& table,
                                                                                       std::int64_t section) {
    auto header =
        std::dynamic_pointer_cast<DayHeader>(table.dequeueReusableHeaderFooterView(std::string(kHeaderIdentifier)));
    if (!header)
        return std::shared_ptr<ui::View>();
    const auto data = m_source ? m_source->data() : nullptr;
    if (data && section >= 0 && section < static_cast<std::int64_t>(data->sections.size()))
        header->setDay(data->sections[static_cast<std::size_t>(section)].name);
    else
        header->setDay(std::nullopt);
    return std::static_pointer_cast<ui::View>(header);
}

std::optional<std::shared_ptr<ui::View>> ArticleListController::viewForFooterInSection(CoreTableView& table,
                                                                                       std::int64_t) {
    return std::static_pointer_cast<ui::View>(table.dequeueReusableHeaderFooterView(std::string(kFooterIdentifier)));
}

bool ArticleListController::tableViewWillRequestRowHeights(CoreTableView& table) {
    // Measured once per round of heights. Both height methods read m_layout, so this has to run
    // before them.
    m_layout = ArticleCell::layoutFor(table);
    return true;
}

std::optional<double> ArticleListController::heightForRowAt(CoreTableView&, IndexPath indexPath) {
    if (!contains(indexPath))
        return 0.0;
    return ArticleCell::rowHeight(*m_source->data()->object(indexPath), m_layout,
                                  listBoolSetting(Settings::Key::itemHideTextPreview),
                                  listBoolSetting(Settings::Key::classic));
}

// Gives the heights of many sections in one go, reading the two settings once instead of for each
// row. The result has one list per requested section, in the order asked: for sections 0 and 9 of
// a list with two sections, the second list is empty.
std::optional<std::vector<std::vector<double>>>
ArticleListController::heightForRowsIn(CoreTableView&, const std::vector<std::int64_t>& sections) {
    std::vector<std::vector<double>> heights(sections.size());
    if (!m_source)
        return heights;
    const auto data = m_source->data();
    const bool hide = listBoolSetting(Settings::Key::itemHideTextPreview),
               classic = listBoolSetting(Settings::Key::classic);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto section = sections[i];
        if (section < 0 || section >= static_cast<std::int64_t>(data->sections.size()))
            continue;
        const auto& rows = data->sections[static_cast<std::size_t>(section)].items;
        heights[i].reserve(rows.size());
        for (const auto& row : rows)
            heights[i].push_back(ArticleCell::rowHeight(*row, m_layout, hide, classic));
    }
    return heights;
}

std::optional<corekit::tables::RepresentedObject>
ArticleListController::representedObjectForRowAt(CoreTableView&, IndexPath indexPath) {
    if (!contains(indexPath))
        return std::nullopt;
    return std::static_pointer_cast<void>(m_source->data()->object(indexPath).shared());
}

std::optional<corekit::tables::RepresentedObject>
ArticleListController::representedObjectForHeaderInSection(CoreTableView&, std::int64_t section) {
    if (!m_source)
        return std::nullopt;
    const auto data = m_source->data();
    if (section < 0 || section >= static_cast<std::int64_t>(data->sections.size()))
        return std::nullopt;
    const auto& name = data->sections[static_cast<std::size_t>(section)].name;
    // One string object is kept per section name, so the table gets the same pointer for the same
    // section each time, even after the source has been replaced. A string made on each call would
    // have a new address every time.
    auto& object = m_sectionObjects[name];
    if (!object)
        object = std::make_shared<std::string>(name);
    return std::static_pointer_cast<void>(object);
}

bool ArticleListController::didSelectRowAt(CoreTableView& table, IndexPath indexPath) {
    if (!contains(indexPath))
        return true;
    const std::string id = m_source->data()->object(indexPath)->id;
    auto& state = app::AppState::shared();
    // The row is already the current article, as when a reload selects it again, so the item is
    // not set a second time. Unless a key press is being handled, the article pane is brought into
    // view.
    if (state.itemId() == id) {
        if (!isKeyDown())
            if (auto* root = app::RootAccess::current())
                if (auto* pane = root->articleController())
                    pane->reveal();
        return true;
    }
    const auto item = Store::realm()->object<Item>(id);
    // An id the store no longer holds gives a null item, which clears the current article.
    state.setItem(item.get(), table.selectionDirection());
    const auto event = ui::Window::currentEvent();
    namespace flags = ui::modifierFlags;
    const auto held =
        event ? event->modifierFlags & (flags::shift | flags::control | flags::option | flags::command) : 0;
    // The link opens only on a click with Command alone: with Shift held as well the mask differs
    // and the click just selects. Modifiers outside these four, such as Caps Lock, are masked out
    // and make no difference.
    if (item && event && event->type == ui::EventType::leftMouseUp && held == flags::command)
        if (const auto link = item->link(); link && !link->empty())
            app::openExternalLink(*link, std::nullopt, listBoolSetting(Settings::Key::openLinksInBackground));
    return true;
}

bool ArticleListController::didDeselectRowAt(CoreTableView& table, IndexPath) {
    // The article is closed only when no selected row is left; as long as another one is selected,
    // the current item stays.
    if (table.indexPathsForSelectedRows().empty())
        app::AppState::shared().setItem(nullptr, table.selectionDirection());
    return true;
}

void ArticleListController::deselectAll() {
    tableView()->deselectAll();
}

} // namespace tarvel::lists
