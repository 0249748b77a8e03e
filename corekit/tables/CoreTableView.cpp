/*
 * Builds the table's count snapshot and layout, hands out reusable cells, and turns reloads, store
 * updates, padding and bounds changes into layout work. Each data change follows one path: the
 * selection is emptied or remapped, renewData replaces the snapshot, the layout is rebuilt or
 * updated from it, and the delegate hears which rows were deselected. Selection writes go through
 * setIndexPathsForSelectedRows, which keeps the recorded direction and the focus ring in step.
 * Size and bounds changes come as will/did pairs joined by a flag, and the did half lays rows out
 * only if the will half accepted the change.
 */
#include "corekit/tables/CoreTableView.h"

#include <algorithm>

#include "corekit/base/ResponderChain.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "corekit/windows/CoreWindowBase.h"
#include "platform/support/Check.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/ViewController.h"

namespace tarvel::corekit::tables {

std::shared_ptr<CoreTableView> CoreTableView::create(CoreTableViewStyle style, ui::Rect frame) {
    auto table = make<CoreTableView>(style, frame);
    // Both hold the table weakly, which needs its owner.
    table->m_layout = std::make_unique<CoreTableViewLayout>(table);
    // The snapshot needs shared_from_this, which works only once a shared pointer owns the table,
    // so neither this nor the layout can be made in the constructor.
    table->renewData();
    return table;
}

CoreTableView::CoreTableView(CoreTableViewStyle style, ui::Rect frame)
    : CoreScrollView(frame), m_style(tableViewStyleFromRawValue(static_cast<std::int64_t>(style))) {
}

CoreTableView::~CoreTableView() = default;

// The previous snapshot is destroyed here, so a reference obtained from data() must not be kept
// across this call.
void CoreTableView::renewData() {
    m_data = std::make_unique<CoreTableViewData>(std::static_pointer_cast<CoreTableView>(shared_from_this()),
                                                 m_dataSource, delegate());
}

void CoreTableView::reloadOnFirstAppearance() {
    if (m_initialReload)
        return;
    // Set before any work, so a call made from within the reload returns at once. reloadData sets
    // it too, so a table already reloaded that way is not reloaded again when it appears.
    m_initialReload = true;
    const std::vector<IndexPath> old = m_indexPathsForSelectedRows;
    setIndexPathsForSelectedRows({});
    renewData();
    m_layout->reload(false);
    if (auto delegate = m_layout->tableDelegate())
        for (IndexPath row : old)
            delegate->didDeselectRowAt(*this, row);
}

// Reuse.

void CoreTableView::registerCell(const std::string& identifier, CellFactory factory) {
    m_cellReusables.registerFactory(identifier, std::move(factory));
}

void CoreTableView::registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory) {
    m_headerFooterReusables.registerFactory(identifier, std::move(factory));
}

std::shared_ptr<CoreTableViewCell> CoreTableView::dequeueReusableCell(const std::string& identifier) {
    auto cell = m_cellReusables.dequeue(identifier);
    if (!cell)
        return nullptr;
    // The cell gets its table before prepareForReuse, so that step can already reach it.
    cell->setTableView(std::static_pointer_cast<CoreTableView>(shared_from_this()));
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<CoreTableViewHeaderFooterView>
CoreTableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
    auto view = m_headerFooterReusables.dequeue(identifier);
    if (view)
        view->prepareForReuse();
    return view;
}

void CoreTableView::insertSubviewBelowAll(std::shared_ptr<ui::View> view) {
    addSubview(std::move(view), Ordering::below, nullptr);
}

// Keyboard focus.

ui::Color CoreTableView::focusRingColor() {
    // The desktop's focus ring: its focus colour at half strength.
    return CoreButton::focusColor().withAlpha(0.5);
}

void CoreTableView::setShowsKeyboardFocus(bool shows) {
    if (shows == m_showsKeyboardFocus)
        return;
    m_showsKeyboardFocus = shows;
    // Dropping the old observation first means that switching off leaves none behind. The new one
    // captures the table weakly, because the table owns the observation and a strong capture would
    // keep the table alive through itself.
    m_focusObservation.reset();
    if (shows) {
        std::weak_ptr<CoreTableView> weak = std::static_pointer_cast<CoreTableView>(shared_from_this());
        m_focusObservation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kFirstResponderDidChange), [weak](const platform::Notification&) {
                if (auto table = weak.lock())
                    table->updateFocusRing();
            });
    }
    updateFocusRing();
    for (const auto& [path, cell] : m_layout->cellForIndexPath())
        cell->updateBackground();
}

void CoreTableView::updateFocusRing() {
    // The list's own outline needs an empty selection: once a row is selected the border goes to
    // width 0 and loses its colour. The stored flag limits layer changes to real transitions.
    const bool shows = m_showsKeyboardFocus && m_indexPathsForSelectedRows.empty() && isEmphasized();
    if (shows == m_showsFocusRing)
        return;
    m_showsFocusRing = shows;
    layer()->setBorderWidth(shows ? kFocusRingWidth : 0);
    layer()->setBorderColor(shows ? std::optional<ui::Color>(focusRingColor()) : std::nullopt);
}

// Selection.

void CoreTableView::setIndexPathsForSelectedRows(std::vector<IndexPath> rows) {
    // The observer runs with the new rows already stored and the old ones passed in. The ring
    // comes after, since it depends on whether the selection is empty.
    std::vector<IndexPath> old = std::exchange(m_indexPathsForSelectedRows, std::move(rows));
    indexPathsForSelectedRowsDidChange(old);
    updateFocusRing();
}

void CoreTableView::indexPathsForSelectedRowsDidChange(const std::vector<IndexPath>& oldValue) {
    // The cases are ordered: multiple selection gives 0, then the stepping flags decide, and only
    // without them are the rows compared, by their first entries. Within one section, going from
    // row 2 to row 5 gives 1 and from 5 to 2 gives -1; filling an empty selection gives 1 and
    // clearing one gives -1.
    const auto& now = m_indexPathsForSelectedRows;
    if (allowsMultipleSelection)
        m_selectionDirection = 0;
    else if (selectingNext || selectingLast)
        m_selectionDirection = 1;
    else if (selectingPrevious || selectingFirst)
        m_selectionDirection = -1;
    else if (oldValue.empty())
        m_selectionDirection = now.empty() ? 0 : 1;
    else if (now.empty())
        m_selectionDirection = -1;
    else if (oldValue.front() == now.front())
        m_selectionDirection = 0;
    else
        m_selectionDirection = oldValue.front() < now.front() ? 1 : -1;
}

void CoreTableView::sendDidDeselect(const std::vector<IndexPath>& rows) {
    // The delegate is looked up again for each row, so a change made during one call takes effect
    // for the next.
    for (IndexPath row : rows)
        if (auto tableDelegate = m_layout->tableDelegate())
            tableDelegate->didDeselectRowAt(*this, row);
}

// Reloads and updates.

void CoreTableView::reloadData(bool animated, int direction) {
    m_initialReload = true;
    if (animated) {
        // Raised before the selection and data change, so isBusy already answers true while they
        // do. The old rows must start leaving before renewData and reload replace what they were
        // laid out from.
        m_layout->preparingAppearing = m_layout->appearing = true;
        m_layout->animateDisappearing(direction == -1 ? 2 : 0);
    }
    std::vector<IndexPath> old = m_indexPathsForSelectedRows;
    setIndexPathsForSelectedRows({});
    renewData();
    m_layout->reload(true);
    if (animated)
        m_layout->animateAppearing(direction == -1 ? 0 : 2, std::nullopt, std::nullopt);
    // These paths count rows in the old snapshot, so they may lie outside the new counts.
    sendDidDeselect(old);
}

void CoreTableView::animateAppearing(RectEdge edge, std::optional<double> stiffness,
                                     std::optional<double> dampingRatio) {
    m_layout->animateAppearing(static_cast<int>(edge), stiffness, dampingRatio);
}

void CoreTableView::reloadLayout() {
    // Heights come first, because the rows found within the bounds depend on them.
    m_layout->reloadHeights(true);
    for (IndexPath row : m_layout->indexPathsForRows(m_layout->bounds)) {
        const auto& cells = m_layout->cellForIndexPath();
        if (auto it = cells.find(row); it != cells.end())
            it->second->invalidateDisplay();
    }
}

std::shared_ptr<Store::Changes::Updater> CoreTableView::makeUpdater() {
    m_updater = std::make_shared<CoreTableViewLayout::Updater>();
    return m_updater;
}

bool CoreTableView::updatesMayAnimate() const {
    auto controller = corekit::viewController(*this);
    // Only a sizeable controller whose column is hidden prevents animation; a table without a
    // controller may animate.
    return !(controller && dynamic_cast<ui::SizeableViewController*>(controller.get()) && isColumnHidden(*controller));
}

void CoreTableView::performUpdates(const std::shared_ptr<Store::Changes::Updater>& filled) {
    auto updater = std::dynamic_pointer_cast<CoreTableViewLayout::Updater>(filled);
    TARVEL_CHECK(updater); // only this table's own updaters are filled for it
    m_updater = updater;
    renewData();

    std::vector<IndexPath> kept, deleted;
    // Old paths are translated through the updater: with one row inserted above it, selected row 3
    // is kept as row 4, while a deleted row is reported to the delegate under its old path. Unlike
    // in reloadData, that report precedes the layout's update.
    for (IndexPath row : m_indexPathsForSelectedRows) {
        if (auto now = updater->newIndexPathForOld(row))
            kept.push_back(*now);
        else
            deleted.push_back(row);
    }
    setIndexPathsForSelectedRows(std::move(kept));
    sendDidDeselect(deleted);

    m_layout->update(*updater, updatesMayAnimate());
    m_shouldScrollToInsertsOnNextUpdate = CoreTableViewScrollToVisibleBehaviour::none();
    // A delegate call during the update may have asked for another updater; that newer one must
    // stay installed.
    if (m_updater == updater)
        m_updater.reset();
}

void CoreTableView::setPaddingTop(double value, bool animated) {
    if (value == m_paddingTop)
        return;
    // A scroll still running would head for a position chosen under the old padding.
    scrollAnimator()->cancel();
    m_paddingTop = value;
    m_layout->paddingTop = value;
    if (animated) {
        // An updater without changes lets the update pass animate the rows to their new top.
        CoreTableViewLayout::Updater unchanged;
        unchanged.prepare();
        m_layout->update(unchanged, true);
    } else {
        m_layout->reloadHeights(true);
    }
}

bool CoreTableView::isBusy() const {
    // The appearing flag alone is not enough: it counts only while the layout is animating. The
    // menu cell and the swipe are held weakly, so they stop counting once destroyed.
    return m_selecting || m_layout->preparingAppearing || (m_layout->appearing && m_layout->isAnimating()) ||
           contextMenuCell() || activeSwipe();
}

// The top clip.

void CoreTableView::updateMask() {
    const auto& backing = layer();
    if (!backing)
        return;
    if (!m_mask) {
        m_mask = ui::Layer::create();
        m_mask->setBackgroundColor(ui::Color::black());
    }
    // Only these two materials get the clip. For others it is detached, but m_mask is kept and its
    // frame still maintained, ready to be attached again.
    const auto material = face()->background.material;
    if (material && (*material == CoreFace::Material::sidebar || *material == CoreFace::Material::selection)) {
        if (!backing->mask())
            backing->setMask(m_mask);
    } else if (backing->mask()) {
        backing->setMask(nullptr);
    }
    const ui::Rect b = bounds();
    const ui::EdgeInsets indicator = scrollIndicatorInsets();
    const ui::EdgeInsets additional = additionalAdjustedContentInset();
    const double spacing = visibleSpacingTop();
    // With bounds 300 by 600 at the origin, indicator top 40, additional top 10 and bottom 20, and
    // spacing 5, the clip starts at 55 and is 525 high, ending at 580.
    const ui::Rect frame(b.minX(), b.minY() + indicator.top + additional.top + spacing, b.width(),
                         b.height() -
                             (spacing + additional.bottom + additional.top + indicator.top + indicator.bottom));
    if (m_mask->frame() == frame)
        return;
    ui::Transaction::begin();
    // Without this, Core Animation would animate the frame change implicitly and the clip would
    // trail the rows.
    ui::Transaction::setDisableActions(true);
    m_mask->setFrame(frame);
    ui::Transaction::commit();
}

void CoreTableView::visibleSpacingTopDidChange() {
    updateMask();
}

void CoreTableView::faceDidChange() {
    CoreScrollView::faceDidChange(); // the scroller's style first
    updateMask();
}

// Size and bounds.

void CoreTableView::boundsSizeWillChange(ui::Size size) {
    // The layout is null until create assigns it, so earlier size changes are ignored.
    if (!changeUpdatesEnabled || !m_layout)
        return;
    m_sizeChanging = true;
    const auto offset = m_layout->updateGeometry(adjustedContentInset(), ui::EdgeInsets{}, false, size);
    if (!offset)
        return;
    // The layout's proposed offset is constrained to the scrollable range, and a running scroll is
    // cancelled so it cannot overwrite the result.
    const double y = constrainBoundsRect(ui::Rect(0, offset->y, bounds().width(), bounds().height())).minY();
    scrollAnimator()->cancel();
    setContentOffsetY(y);
}

void CoreTableView::boundsSizeDidChange(ui::Size /*oldSize*/) {
    if (!m_sizeChanging)
        return;
    m_sizeChanging = false;
    m_layout->layoutVisibleViews(false);
}

void CoreTableView::boundsWillChange(ui::Rect /*bounds*/) {
    if (changeUpdatesEnabled && m_layout)
        m_boundsChanging = true;
}

void CoreTableView::boundsDidChange(ui::Rect oldBounds) {
    CoreScrollView::boundsDidChange(oldBounds);
    if (!m_boundsChanging)
        return;
    // Cleared before laying out, so a bounds change caused by the layout can raise the flag
    // afresh.
    m_boundsChanging = false;
    m_layout->layoutVisibleViews(false);
}

void CoreTableView::viewDidMoveToWindow() {
    CoreScrollView::viewDidMoveToWindow();
    if (window() && m_layout)
        m_layout->layoutVisibleViews(false);
}

std::shared_ptr<ui::View> CoreTableView::accessibilityFocusedView() {
    if (!m_indexPathsForSelectedRows.empty()) {
        const auto& cells = tableLayout().cellForIndexPath();
        // A selected row without a cell is not on screen, so the base class's answer is used
        // instead.
        if (const auto found = cells.find(m_indexPathsForSelectedRows.front()); found != cells.end())
            return found->second;
    }
    return View::accessibilityFocusedView();
}

} // namespace tarvel::corekit::tables
