// The layout's registry of which view shows which row, header and footer, and the views' return to the pools.
#include <limits>
#include <unordered_set>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout.h"

namespace tarvel::corekit::tables {

namespace {

// The distinct views of a pair of maps; a view under both keys counts once.
template <typename V, typename A, typename B>
std::vector<std::shared_ptr<V>> distinctViews(const CoreTableViewViewMap<A, V>& byPosition,
                                              const CoreTableViewViewMap<B, V>& byObject) {
    // Views with a position come first, then those known only by their object. The result is a
    // copy that owns its views, so callers may change the maps while looping over it.
    std::vector<std::shared_ptr<V>> views;
    std::unordered_set<V*> seen;
    for (const auto& [view, key] : byPosition.reverse)
        if (seen.insert(view.get()).second)
            views.push_back(view);
    for (const auto& [view, key] : byObject.reverse)
        if (seen.insert(view.get()).second)
            views.push_back(view);
    return views;
}

// The setters receive cancel values rather than targets; alpha gets the largest double, which is
// no real opacity. The transform is included only when a view is pooled, so cancelAllAnimations
// leaves transform runs alone.
void cancelRuns(const std::shared_ptr<ui::View>& view, bool transform) {
    anim::AnimatableViewAnimator animator(view);
    animator.setFrame(anim::cancelAnimationValue<ui::Rect>());
    animator.setAlpha(std::numeric_limits<double>::max());
    if (transform)
        animator.setTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
}

template <typename V, typename A, typename B, typename Pool>
void enqueueView(const std::shared_ptr<V>& view, CoreTableViewViewMap<A, V>& byPosition,
                 CoreTableViewViewMap<B, V>& byObject, CoreTableView* table, Pool* pool) {
    if (!view)
        return;
    // Unregistering and cancelling happen even without a table, so a view never stays in the maps
    // after this call. Hiding, resetting and pooling need the table.
    byPosition.set(view, std::nullopt);
    byObject.set(view, std::nullopt);
    cancelRuns(view, true);
    if (!table)
        return;
    // The view is hidden but not taken out of the table, so reusing it needs no second insertion.
    view->setHidden(true);
    view->resetForReuse();
    // A view without a reuse identifier ends here, hidden and reset but in no pool.
    if (const auto& identifier = view->reuseIdentifier())
        pool->enqueue(*identifier, view);
}

} // namespace

// This and the next five setters each touch one map only. A caller that changes a view's position
// and its object has to set both; passing no value is how enqueueView clears an entry.
void CoreTableViewLayout::setCellIndexPath(const std::shared_ptr<CoreTableViewCell>& cell,
                                           std::optional<IndexPath> indexPath) {
    m_cells.set(cell, indexPath);
}
void CoreTableViewLayout::setHeaderViewSection(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                               std::optional<std::int64_t> section) {
    m_headers.set(view, section);
}
// Headers and footers have separate maps, so section 0 can have one of each under the same key.
void CoreTableViewLayout::setFooterViewSection(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                               std::optional<std::int64_t> section) {
    m_footers.set(view, section);
}
void CoreTableViewLayout::setCellRepresentedObject(const std::shared_ptr<CoreTableViewCell>& cell,
                                                   std::optional<RepresentedObject> object) {
    m_cellObjects.set(cell, object);
}
void CoreTableViewLayout::setHeaderViewRepresentedObject(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                         std::optional<RepresentedObject> object) {
    m_headerObjects.set(view, object);
}
void CoreTableViewLayout::setFooterViewRepresentedObject(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                         std::optional<RepresentedObject> object) {
    m_footerObjects.set(view, object);
}

void CoreTableViewLayout::enqueueCell(const std::shared_ptr<CoreTableViewCell>& cell) {
    auto table = tableView();
    // The pool is null exactly when the table is, and enqueueView returns before using it in that
    // case.
    enqueueView(cell, m_cells, m_cellObjects, table.get(), table ? &table->cellReusables() : nullptr);
}
void CoreTableViewLayout::enqueueHeaderView(const std::shared_ptr<CoreTableViewHeaderFooterView>& view) {
    auto table = tableView();
    enqueueView(view, m_headers, m_headerObjects, table.get(), table ? &table->headerFooterReusables() : nullptr);
}
void CoreTableViewLayout::enqueueFooterView(const std::shared_ptr<CoreTableViewHeaderFooterView>& view) {
    auto table = tableView();
    // Footers go to the same pool as headers, so a reuse identifier is shared between the two
    // kinds.
    enqueueView(view, m_footers, m_footerObjects, table.get(), table ? &table->headerFooterReusables() : nullptr);
}

// Includes cells that have lost their index path but still have a represented object; looking at
// positions alone would leave them out of pooling.
std::vector<std::shared_ptr<CoreTableViewCell>> CoreTableViewLayout::placedCells() const {
    return distinctViews(m_cells, m_cellObjects);
}
std::vector<std::shared_ptr<CoreTableViewHeaderFooterView>> CoreTableViewLayout::placedHeaders() const {
    return distinctViews(m_headers, m_headerObjects);
}
std::vector<std::shared_ptr<CoreTableViewHeaderFooterView>> CoreTableViewLayout::placedFooters() const {
    return distinctViews(m_footers, m_footerObjects);
}

void CoreTableViewLayout::enqueueAllViews() {
    for (const auto& cell : placedCells())
        enqueueCell(cell);
    for (const auto& header : placedHeaders())
        enqueueHeaderView(header);
    for (const auto& footer : placedFooters())
        enqueueFooterView(footer);
}

// Forgets the views without hiding, resetting or pooling them. A caller that still has to pool
// them must collect them first, as animateDisappearing does.
void CoreTableViewLayout::resetViewMaps() {
    m_cells = {};
    m_cellObjects = {};
    m_headers = {};
    m_headerObjects = {};
    m_footers = {};
    m_footerObjects = {};
}

// The views stay registered and visible, unlike in enqueueAllViews; only their frame and alpha
// runs are cancelled.
void CoreTableViewLayout::cancelAllAnimations() {
    for (const auto& cell : placedCells())
        cancelRuns(cell, false);
    for (const auto& header : placedHeaders())
        cancelRuns(header, false);
    for (const auto& footer : placedFooters())
        cancelRuns(footer, false);
}

bool CoreTableViewLayout::isAnimating() const {
    // Stops at the first animating view. Views known only by their object count too.
    const auto animating = [](const auto& views) {
        for (const auto& view : views)
            if (anim::AnimatableViewAnimator::Checker(view).isAnimating())
                return true;
        return false;
    };
    return animating(placedCells()) || animating(placedHeaders()) || animating(placedFooters());
}

} // namespace tarvel::corekit::tables
