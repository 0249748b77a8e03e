// The layout pass: which rows, headers and footers are on screen, where, and the return of the others to the pools.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "corekit/base/ResponderChain.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"

namespace tarvel::corekit::tables {

namespace {

using namespace geometry;

// A view moving out of place on a spring is re-aimed with this stiffness, critically damped.
constexpr double kReaimStiffness = 600;

enum class Kind { row, header, footer };

// Hashing and equality go by pointer, so two distinct views never count as one, whatever they
// show.
template <typename V> using ViewSet = std::unordered_set<std::shared_ptr<V>>;

template <typename V> ViewSet<V> asSet(const std::vector<std::shared_ptr<V>>& views) {
    return ViewSet<V>(views.begin(), views.end());
}

// The running spring takes the new y; x and size stay as shown.
void reaim(const std::shared_ptr<ui::View>& view, double y) {
    anim::AnimatableViewAnimator animator(view);
    animator.stiffness = kReaimStiffness;
    ui::Rect frame = animator.frame();
    frame.origin.y = y;
    animator.setFrame(frame);
}

// Holds references, not copies: the table and the bounds must outlive the pass.
struct PassContext {
    CoreTableView& table;
    const ui::Rect& bounds;
    double pull;
};

// Places one view at `target`: the one already showing the position (else its represented object), else a new one
// from `make`, added to the table in the kind's order. Existing views are corrected only where they differ.
template <typename V, typename Key, typename Make>
std::shared_ptr<V> place(const PassContext& pass, Kind kind, CoreTableViewViewMap<Key, V>& byPosition,
                         CoreTableViewViewMap<RepresentedObject, V>& byObject, ViewSet<V>& old, Key key,
                         std::optional<RepresentedObject> object, ui::Rect target, bool pinned, Make&& make) {
    // An empty object counts as no object; otherwise positions with empty objects could find each
    // other's views.
    if (object && !*object)
        object.reset();
    std::shared_ptr<V> view;
    // Position wins over object. The object matters only when nobody holds the position: if row
    // 3's item is now at row 4 and row 4 has no view, the view registered for that object is taken
    // over and re-keyed below.
    if (auto it = byPosition.forward.find(key); it != byPosition.forward.end())
        view = it->second;
    else if (object)
        if (auto found = byObject.forward.find(*object); found != byObject.forward.end())
            view = found->second;

    if (!view) {
        view = make();
        // Nothing has been registered yet, so the position simply stays without a view in this
        // pass.
        if (!view)
            return nullptr;
        view->setFrame(target);
        // A view from `make` may already sit in the table, since pooled views are hidden, not
        // removed. New headers go on top and everything else to the bottom, which keeps headers
        // above the rows that scroll under them.
        if (enclosingCoreScrollView(*view).get() != static_cast<roles::ScrollView*>(&pass.table)) {
            if (kind == Kind::header)
                pass.table.addSubview(view);
            else
                pass.table.insertSubviewBelowAll(view);
        }
        view->setNeedsDisplay();
    } else {
        ui::Rect shown = shownFrame(*view);
        // The size is corrected at the shown origin, so a resize alone moves nothing; the y is
        // settled separately below.
        if (shown.size != target.size) {
            shown.size = target.size;
            view->setFrame(shown);
        }
        const auto atY = [&] { return ui::Rect(shown.minX(), target.minY(), shown.width(), shown.height()); };
        // A resting view jumps to its place. A moving one jumps only if it is an on-screen pinned
        // header, which a spring would let lag behind the scroll, or if it already shows the
        // target y while the table is not pulled down. In the remaining cases the spring is
        // re-aimed, which avoids a visible jump.
        if (!isMoving(*view)) {
            setFrameAtOnce(*view, atY());
        } else if (kind == Kind::header && pinned && meets(shown, pass.bounds)) {
            stopMoving(view);
            setFrameAtOnce(*view, atY());
        } else if (pass.pull <= 0 && shown.minY() == target.minY()) {
            stopMoving(view);
            setFrameAtOnce(*view, atY());
        } else {
            reaim(view, target.minY());
        }
    }
    // Whatever is still in `old` when the pass ends counts as unplaced and may be pooled, so each
    // placed view must leave the set here.
    old.erase(view);
    byPosition.set(view, key);
    byObject.set(view, object);
    if (view->alpha() < 1.0)
        view->setAlpha(1.0);
    return view;
}

} // namespace

std::vector<std::int64_t> CoreTableViewLayout::headerSections(const std::vector<IndexPath>& rows) const {
    std::vector<std::int64_t> sections;
    // The rows are ascending, so comparing with the last entry is enough to drop duplicates: rows
    // in sections 1, 1, 2 give 1, 2. Section 3 is then added if its top lies above the bottom of
    // the bounds, because its header can show before its first row does. Without rows, `last` is
    // -1 and section 0 is the one tested.
    for (IndexPath row : rows)
        if (sections.empty() || sections.back() != indexPathSection(row))
            sections.push_back(indexPathSection(row));
    const std::int64_t last = rows.empty() ? -1 : indexPathSection(rows.back());
    if (last + 1 < cache->numberOfSections() && cache->sectionY(last + 1) < bounds.maxY())
        sections.push_back(last + 1);
    return sections;
}

void CoreTableViewLayout::layoutVisibleViews(bool force) {
    if (isUpdating)
        return;
    auto table = tableView();
    if (!table)
        return;

    sectionForPinnedHeader = -1;
    // Copied before being overwritten: the width check and the scroll distance passed to
    // didScrollOut both need the previous pass's bounds.
    const ui::Rect oldBounds = lastUpdateBounds;
    bounds = table->bounds();
    lastUpdateBounds = bounds;
    contentInset = table->adjustedContentInset();
    trackInset = {};
    // Positive while the table is pulled down past its top: content at 0 with bounds at -30 gives
    // 30.
    const double pull = table->contentRect().minY() - bounds.minY();
    const double scale = table->screenScale();
    // Has to come before any placing, because place chooses between jumping and re-aiming by
    // whether a view is moving.
    if (force || oldBounds.width() != bounds.width())
        cancelAllAnimations();

    // Snapshots of what was placed before this pass. The final loops walk these sets and not the
    // registry, which enqueueing modifies.
    auto oldCells = asSet(placedCells());
    auto oldHeaders = asSet(placedHeaders());
    auto oldFooters = asSet(placedFooters());

    const std::vector<IndexPath> rows = cache->indexPathsForRows(bounds);
    const std::vector<std::int64_t> sections = headerSections(rows);

    const PassContext pass{*table, bounds, pull};
    auto delegate = tableDelegate();
    const auto objectForHeader = [&](std::int64_t s) {
        return delegate ? delegate->representedObjectForHeaderInSection(*table, s) : std::nullopt;
    };
    const auto objectForFooter = [&](std::int64_t s) {
        return delegate ? delegate->representedObjectForFooterInSection(*table, s) : std::nullopt;
    };
    // A view of another class becomes null here, and place then leaves that header or footer out.
    const auto supplementary = [](std::shared_ptr<ui::View> view) {
        return std::dynamic_pointer_cast<CoreTableViewHeaderFooterView>(std::move(view));
    };

    for (std::int64_t s : sections) {
        bool pinned = false;
        const ui::Rect headerFrame = stretched(rectForHeader(s, true, pinned), pull, scale);
        if (auto header = place(pass, Kind::header, m_headers, m_headerObjects, oldHeaders, s, objectForHeader(s),
                                headerFrame, pinned, [&] { return supplementary(headerViewForSection(s)); }))
            header->setPinned(pinned);
        // The unstretched frame decides visibility; the stretched one is only used for placing.
        const ui::Rect footerFrame = rectForFooter(s);
        if (meets(footerFrame, bounds))
            place(pass, Kind::footer, m_footers, m_footerObjects, oldFooters, s, objectForFooter(s),
                  stretched(footerFrame, pull, scale), false, [&] { return supplementary(footerViewForSection(s)); });
    }

    const bool selecting = table->selecting() != nullptr;
    const auto& selected = table->indexPathsForSelectedRows();
    for (IndexPath row : rows) {
        const double top = cache->rowY(row);
        const ui::Rect frame = stretched(ui::Rect(0, top, bounds.width(), cache->rowMaxY(row) - top), pull, scale);
        auto object = delegate ? delegate->representedObjectForRowAt(*table, row) : std::nullopt;
        auto cell = place(pass, Kind::row, m_cells, m_cellObjects, oldCells, row, std::move(object), frame, false,
                          [&] { return cellForRow(row); });
        // While a selection is in progress the cells keep the state they have.
        if (cell && !selecting)
            cell->setSelected(std::find(selected.begin(), selected.end(), row) != selected.end());
    }

    // What was not placed: views still moving are re-aimed at their places, the others go to the pools.
    const bool scrolling = table->isTracking() || table->isDecelerating();
    // A moving cell stays registered, so the next pass finds it again and can pool it once it
    // rests.
    for (const auto& cell : oldCells) {
        if (isMoving(*cell)) {
            if (auto it = indexPathForCell().find(cell); it != indexPathForCell().end())
                reaim(cell, cache->rowY(it->second));
            continue;
        }
        // Must precede enqueueCell, which hides and resets the cell. The argument is the distance
        // scrolled since the last pass: from 300 to 340 it is 40.
        if (scrolling)
            cell->didScrollOut(bounds.minY() - oldBounds.minY());
        enqueueCell(cell);
    }
    for (const auto& header : oldHeaders) {
        if (isMoving(*header)) {
            // Only receives the output argument; the header's own pinned state is left alone.
            bool pinned = false;
            if (auto it = sectionForHeaderView().find(header); it != sectionForHeaderView().end())
                reaim(header, rectForHeader(it->second, false, pinned).minY());
            continue;
        }
        enqueueHeaderView(header);
    }
    for (const auto& footer : oldFooters) {
        if (isMoving(*footer)) {
            if (auto it = sectionForFooterView().find(footer); it != sectionForFooterView().end())
                reaim(footer, rectForFooter(it->second).minY());
            continue;
        }
        enqueueFooterView(footer);
    }
}

} // namespace tarvel::corekit::tables
