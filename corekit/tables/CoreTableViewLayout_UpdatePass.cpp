// The update pass: the placed views follow a change of the data, each on its own record, into the new geometry.
#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewHeaderFooterView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "corekit/tables/CoreTableViewLayout_Updater_Animation.h"
#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::tables {

namespace {

using namespace geometry;
using Animation = CoreTableViewLayout::Updater::Animation;
using Record = std::shared_ptr<Animation>;
using Records = std::vector<Record>;
using ViewAction = Animation::ViewAction;

// Strict orders over the records' new and old positions.
bool beforeInNew(const Record& a, const Record& b) {
    // A positive result from b asked about a means that a comes first. Equal positions give false
    // both ways, which the stable sorts in settle need.
    return b->comparePosition(*a) > 0;
}
bool beforeInOld(const Record& a, const Record& b) {
    return b->compareSourcePosition(*a) > 0;
}

// Groups the records in the order they are run: updates, moves, insertions, deletions. settle
// sorts by this before it looks at any frame.
int runRank(ViewAction action) {
    switch (action) {
    case ViewAction::update:
        return 0;
    case ViewAction::move:
        return 1;
    case ViewAction::insert:
        return 2;
    case ViewAction::deletion:
        return 3;
    }
    return 3;
}

// Frames that lie wholly outside `edge` are stacked against it in their order: from below right under its bottom,
// from above right over its top, so no view travels across more than the visible height.
template <typename Frame> void stackAgainstEdges(Records& records, const ui::Rect& edge, Frame frameOf) {
    // Both passes below rely on this order by top edge. The caller's vector is reordered as well,
    // so settle sorts it again before it searches for anchors.
    std::stable_sort(records.begin(), records.end(),
                     [&](const Record& a, const Record& b) { return frameOf(*a).minY() < frameOf(*b).minY(); });
    const std::size_t n = records.size();
    double y = edge.maxY();
    std::size_t i = 0;
    // Skips the frames that start at or above the bottom edge. The last one skipped sets where the
    // stack begins, so with an edge from 0 to 100 and a frame from 90 to 130, a row 40 high at 400
    // goes to 130 and the next one to 170.
    for (; i < n && frameOf(*records[i]).minY() <= edge.maxY(); ++i)
        y = std::max(edge.maxY(), frameOf(*records[i]).maxY());
    for (; i < n; ++i) {
        ui::Rect& f = frameOf(*records[i]);
        f.origin.y = y;
        y += f.height();
    }
    y = edge.minY();
    std::size_t j = n;
    // The same from the other end: walking upwards, a frame that reaches the top edge stays. The
    // rest are packed bottom to top above the higher of the edge and the last skipped frame.
    for (; j > 0 && frameOf(*records[j - 1]).maxY() >= edge.minY(); --j)
        y = std::min(frameOf(*records[j - 1]).minY(), edge.minY());
    for (; j > 0; --j) {
        ui::Rect& f = frameOf(*records[j - 1]);
        y -= f.height();
        f.origin.y = y;
    }
}

// The frame is a copy, so x, width and height carry over and the caller's rectangle stays as it
// was.
ui::Rect atY(ui::Rect frame, double y) {
    frame.origin.y = y;
    return frame;
}

// The visible rect before and after the pass, how far the content is pulled down past its top, and
// the screen scale handed on to stretched.
struct Geometry {
    ui::Rect oldBounds, bounds;
    double pull, scale;
};

// Completes the frames the constructors left open, orders the records and answers the ones to run: inserted rows
// come out from behind the row above (or drop in from above the top), deleted rows sink behind the row above (or
// leave upwards), and records never visible give their views back at once.
Records settle(Records kept, Records inserted, Records deleted, const Geometry& g) {
    // Two accessors let the same stacking run once over the start frames against the old bounds
    // and once over the end frames against the new ones.
    const auto start = [](Animation& r) -> ui::Rect& { return r.frame.from; };
    const auto end = [](Animation& r) -> ui::Rect& { return r.frame.to; };
    stackAgainstEdges(kept, g.oldBounds, start);
    stackAgainstEdges(kept, g.bounds, end);

    // An empty start frame marks an insertion whose origin is still open. Those wait in fresh,
    // while insertions that already have a start join kept and can serve as anchors.
    Records fresh;
    for (auto& record : inserted)
        (record->frame.from != ui::Rect() ? kept : fresh).push_back(record);
    // Runs from the last new position to the first, so that rows dropping in from above the top
    // are stacked upwards with the lowest one nearest the edge. kept is sorted forwards for the
    // anchor search.
    std::stable_sort(fresh.begin(), fresh.end(), [](const Record& a, const Record& b) { return beforeInNew(b, a); });
    std::stable_sort(kept.begin(), kept.end(), beforeInNew);
    double top = g.bounds.minY();
    for (auto& record : fresh) {
        // The anchor is the last kept record that does not come after this one. It stays null when
        // the record precedes all of them.
        Animation* anchor = nullptr;
        for (const auto& k : kept) {
            if (k->comparePosition(*record) > 0)
                break;
            anchor = k.get();
        }
        const double h = record->frame.to.height();
        if (anchor) {
            // insertY holds the base on the anchor, so several rows inserted after the same one
            // start from the same line. With the anchor ending at 100 and a height of 40 the row
            // starts at 80, half of it behind the anchor.
            const double base = anchor->insertY.value_or(anchor->frame.from.maxY());
            anchor->insertY = base;
            record->frame.from = atY(record->frame.to, base - 0.5 * h);
        } else {
            // With no row above, the start lies over the top edge, and a gap of 0.618 of the
            // height is left before the next. For a top of 0 and two rows 50 high, the lower
            // starts at -50 and the upper at -130.9.
            record->frame.from = atY(record->frame.to, top - h);
            top = record->frame.from.minY() - 0.618 * h;
        }
    }
    // Appended only now, because the loop above must not take one fresh row as the anchor of
    // another. The search for the deleted rows does see them.
    kept.insert(kept.end(), fresh.begin(), fresh.end());

    Records leaving;
    for (auto& record : deleted)
        (record->frame.to != ui::Rect() ? kept : leaving).push_back(record);
    // Last old position first, for the same upward stacking as the insertions.
    std::stable_sort(leaving.begin(), leaving.end(),
                     [](const Record& a, const Record& b) { return beforeInOld(b, a); });
    // When start frames end at the same height, insertions sort last. The search below keeps the
    // last candidate it passes, so an insertion wins the tie as anchor.
    const auto tieRank = [](const Animation& r) {
        return r.action == ViewAction::insert ? 2 : r.action == ViewAction::deletion ? 1 : 0;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const Record& a, const Record& b) {
        if (a->frame.from.maxY() != b->frame.from.maxY())
            return a->frame.from.maxY() < b->frame.from.maxY();
        return tieRank(*a) < tieRank(*b);
    });
    top = g.bounds.minY();
    for (auto& record : leaving) {
        // Anchors are sought by the bottom of the start frame, not by position, since inserted
        // rows have no old position. A row deleted at 100 to 140 can thus follow a row inserted in
        // its place that starts at 80 to 120.
        Animation* anchor = nullptr;
        for (const auto& k : kept) {
            if (k->frame.from.maxY() > record->frame.from.maxY())
                break;
            anchor = k.get();
        }
        const double h = record->frame.from.height();
        if (anchor) {
            // The target is measured from where the anchor ends up, so the leaving row travels
            // with it. deleteY shares that base among all rows leaving behind the same anchor.
            const double base = anchor->deleteY.value_or(anchor->frame.to.maxY());
            anchor->deleteY = base;
            record->frame.to = atY(record->frame.from, base - 0.5 * h);
        } else {
            // Rows leaving over the top are stacked edge to edge, without the gap used for
            // insertions.
            record->frame.to = atY(record->frame.from, top - h);
            top = record->frame.to.minY();
        }
    }
    kept.insert(kept.end(), leaving.begin(), leaving.end());

    // This order is the one in which update runs the records: by kind, then from top to bottom by
    // final position, with the starting position to break ties.
    std::stable_sort(kept.begin(), kept.end(), [](const Record& a, const Record& b) {
        if (runRank(a->action) != runRank(b->action))
            return runRank(a->action) < runRank(b->action);
        if (a->frame.to.midY() != b->frame.to.midY())
            return a->frame.to.midY() < b->frame.to.midY();
        return a->frame.from.midY() < b->frame.from.midY();
    });
    // Done after all anchoring, because the searches and bases above work with unstretched frames.
    // Both ends get the same pull, so a list held down shows no jump at either end.
    if (g.pull > 0)
        for (auto& record : kept) {
            record->frame.to = stretched(record->frame.to, g.pull, g.scale);
            record->frame.from = stretched(record->frame.from, g.pull, g.scale);
        }
    // recycleIfUnplaced is reached only if neither the start nor the end meets its visible rect. A
    // record for which it answers false stays in the list and is run like the others.
    std::erase_if(kept, [&](const Record& record) {
        return !meets(record->frame.from, g.oldBounds) && !meets(record->frame.to, g.bounds) &&
               record->recycleIfUnplaced();
    });
    return kept;
}

// An optional that holds an empty object counts as no object, so callers need a single test and
// the object map is never searched with an empty key.
std::optional<RepresentedObject> present(std::optional<RepresentedObject> object) {
    if (object && !*object)
        object.reset();
    return object;
}

// Compares by pointer identity and does nothing if the view is not in the list.
template <typename V> void eraseView(std::vector<std::shared_ptr<V>>& views, const std::shared_ptr<V>& view) {
    std::erase(views, view);
}

// One kind of view through the pairing: its maps, its placed views not yet taken, the new positions still without a
// view, the change's mapping and the record factories.
template <typename Key, typename V> struct Pairing {
    using ViewPtr = std::shared_ptr<V>;
    // Empty when the pairing starts. Its reverse side therefore tells which views have already
    // been given a place in this pass.
    CoreTableViewViewMap<Key, V>& byKey;
    CoreTableViewViewMap<RepresentedObject, V>& byObject;
    // Shrinks as views are taken. What is left at the end belongs to no position, and update
    // returns it to the pools.
    std::vector<ViewPtr>& placed;
    std::vector<Key>& wanted;
    // Both answer with no value when the position has no counterpart: newKey for something
    // deleted, oldKey for something inserted.
    std::function<std::optional<Key>(Key)> newKey, oldKey;
    std::function<Record(const ViewPtr&, Key, Key)> keptRecord;
    std::function<Record(const ViewPtr&, Key)> insertedRecord, deletedRecord;
    std::function<std::optional<RepresentedObject>(Key)> objectFor;
    std::function<ViewPtr(Key)> make;

    // Each view placed before follows its position, or leaves with it.
    void takeOld(const std::unordered_map<Key, ViewPtr>& old, Records& kept, Records& deleted) {
        // The map is unordered, so records are collected in no particular order, and settle brings
        // them into sequence.
        for (const auto& [key, view] : old) {
            if (auto now = newKey(key)) {
                kept.push_back(keptRecord(view, key, *now));
                byKey.set(view, *now);
                // The position is served now. If row 3 became row 5, striking 5 from wanted keeps
                // takeNew from making a second view for it.
                std::erase(wanted, *now);
            } else {
                deleted.push_back(deletedRecord(view, key));
            }
            eraseView(placed, view);
        }
    }

    // Positions new to the visible rect: the view already showing the object (unless it has a place of its own by
    // now), else a new one.
    void takeNew(Records& kept, Records& inserted) {
        for (Key key : wanted) {
            auto object = present(objectFor(key));
            ViewPtr view;
            // The reverse lookup prevents one view from standing at two positions when two rows
            // report the same object. The second row falls through to make.
            if (object)
                if (auto it = byObject.forward.find(*object);
                    it != byObject.forward.end() && !byKey.reverse.contains(it->second))
                    view = it->second;
            if (!view)
                view = make(key);
            // make can come back empty, for instance when a header is not of the expected class.
            // The position then gets neither a record nor a map entry.
            if (!view)
                continue;
            // A row that was in the old data but had no view moves in from its old place. One
            // without an old position is a true insertion.
            if (auto before = oldKey(key))
                kept.push_back(keptRecord(view, *before, key));
            else
                inserted.push_back(insertedRecord(view, key));
            view->setNeedsDisplay();
            eraseView(placed, view);
            byKey.set(view, key);
            byObject.set(view, object);
        }
    }
};

} // namespace

// Steps depend on their order: the old geometry and maps are captured first, then heights are
// loaded, the scroll position is settled, views are paired, records run and leftovers are pooled.
// The table check comes before the transaction begins, so begin and commit stay balanced.
void CoreTableViewLayout::update(Updater& updater, bool animated) {
    auto table = tableView();
    if (!table)
        return;
    // An initial load never animates, whatever the caller asks. Without animation the same records
    // are still made and run, just with the flag off.
    const bool animate = animated && !updater.isInitialLoad() && table->updatesMayAnimate();

    appearing = false;
    isUpdating = true;
    // The aliasing constructor with an empty owner gives a pointer that counts no references, so
    // resetting it does not delete the caller's updater. It must not be kept beyond this call.
    currentUpdater = std::shared_ptr<Updater>(std::shared_ptr<Updater>(), &updater); // borrowed for the pass
    previousCache = cache;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);

    std::vector<IndexPath> surviving;
    std::optional<std::pair<IndexPath, double>> anchor; // a shown row and its offset from the top of the view
    // Still the layout's bounds from before the change, so these are the rows on screen until now.
    const auto oldRows = previousCache->indexPathsForRows(bounds);
    for (std::size_t i = 0; i < oldRows.size(); ++i) {
        const auto now = updater.newIndexPathForOld(oldRows[i]);
        if (!now)
            continue;
        surviving.push_back(*now);
        // A row that keeps the row after it as its neighbour stays where it is shown; one that left its neighbours
        // (renamed, re-sorted) would carry the view to its new place.
        if (!anchor && i + 1 < oldRows.size() && indexPathSection(oldRows[i]) == indexPathSection(oldRows[i + 1]))
            if (const auto next = updater.newIndexPathForOld(oldRows[i + 1]);
                next && indexPathSection(*next) == indexPathSection(*now) &&
                indexPathRow(*next) == indexPathRow(*now) + 1)
                anchor = std::pair(*now, previousCache->rowY(oldRows[i]) - bounds.minY());
    }

    // Views resting outside the visible rect take no part.
    const auto resting = [&](const ui::View& view, const std::shared_ptr<ui::AnimatableView>& animatable) {
        // A view outside the rect that is still animating is kept, since it may be on its way in
        // or out and needs a record that carries on from there.
        return !meets(shownFrame(view), bounds) && !anim::AnimatableViewAnimator::Checker(animatable).isAnimating();
    };
    for (const auto& cell : placedCells())
        if (resting(*cell, cell))
            enqueueCell(cell);
    for (const auto& header : placedHeaders())
        if (resting(*header, header))
            enqueueHeaderView(header);
    for (const auto& footer : placedFooters())
        if (resting(*footer, footer))
            enqueueFooterView(footer);

    // Copies, not references: bounds is overwritten and the maps are emptied further down, while
    // the pairing and settle still need the earlier state.
    const ui::Rect oldBounds = bounds;
    const auto oldCells = m_cells.forward;
    const auto oldHeaders = m_headers.forward;
    const auto oldFooters = m_footers.forward;
    // For content that starts at 0 and bounds that start at -30 the pull is 30. Any position at or
    // below the content's top gives 0.
    const double pull = std::max(0.0, table->contentRect().minY() - bounds.minY());
    auto placedRows = placedCells();
    auto placedHeaderViews = placedHeaders();
    auto placedFooterViews = placedFooters();

    loadHeights();
    // Emptied so that they can be refilled under the new positions. An old key left here would
    // make a view look as if it had a place already.
    m_cells = {};
    m_headers = {};
    m_footers = {};

    // Where the visible rect lies afterwards; a pulled list stays pulled by as much.
    CoreTableViewScrollToVisibleBehaviour behaviour = table->shouldScrollToInsertsOnNextUpdate();
    std::vector<IndexPath> targets;
    // Moves are entered on both sides, so an empty to() with a filled from() means pure removal.
    // The shown rows that survive then become what the table should keep in view.
    if (behaviour.kind == CoreTableViewScrollToVisibleBehaviour::Kind::none && updater.to().empty() &&
        !updater.from().empty()) {
        targets = surviving;
        behaviour = CoreTableViewScrollToVisibleBehaviour::visible(0, false);
    } else {
        // Only inserted rows are scroll targets. The row test drops section keys, and the action
        // test drops moves.
        for (IndexPath ip : updater.sortedToIndexPaths())
            if (indexPathRow(ip) >= 0 && updater.to().at(ip).action == Updater::Action::insert)
                targets.push_back(ip);
    }
    double y = boundsToShow(targets, behaviour).minY() - pull;
    // Rows that come, go or move above a list scrolled away from its top leave the shown rows where they are, so
    // nothing moves under the pointer that did not change; at the top, new rows above come into view.
    if (behaviour.kind == CoreTableViewScrollToVisibleBehaviour::Kind::none && anchor && pull == 0 &&
        oldBounds.minY() > cache->spacingTop() - contentInset.top) {
        // Puts the anchor row back at its former offset. A row at 200 in a view scrolled to 180
        // has offset 20; if 120 points are inserted above, it lies at 320 and the view goes to
        // 300. The table then limits the result to its scrollable range.
        const ui::Rect b = table->bounds();
        y = table
                ->constrainBoundsRect(
                    ui::Rect(b.minX(), cache->rowY(anchor->first) - anchor->second, b.width(), b.height()))
                .minY();
    }
    if (y != oldBounds.minY()) {
        if (pull > 0) { // the bounds as they are, not through the offset's rubber band
            table->scrollAnimator()->cancel();
            const ui::Rect b = table->bounds();
            table->setBounds(ui::Rect(b.minX(), y, b.width(), b.height()));
        } else {
            table->scrollToY(y, false);
        }
    }
    // Read back instead of reusing y, because the table has the last word on its bounds. The rows
    // to show and the records are based on this value.
    bounds = table->bounds();
    lastUpdateBounds = bounds;
    updaterDiffY = bounds.minY() - oldBounds.minY();
    sectionForPinnedHeader = -1;

    std::vector<IndexPath> rows = cache->indexPathsForRows(bounds);
    std::vector<std::int64_t> sections = headerSections(rows);
    std::vector<std::int64_t> footerSections = sections;
    // The last section may run on below the visible rect. A footer that starts exactly at the
    // bottom edge shows nothing and gets no view.
    if (!footerSections.empty() && rectForFooter(footerSections.back()).minY() >= bounds.maxY())
        footerSections.pop_back();

    auto delegate = tableDelegate();
    // A supplementary view of another class becomes null here, and takeNew passes over null views.
    const auto supplementary = [](std::shared_ptr<ui::View> view) {
        return std::dynamic_pointer_cast<CoreTableViewHeaderFooterView>(std::move(view));
    };
    using Header = CoreTableViewHeaderFooterView;
    // The pairings hold references to the locals and members here, and their functions capture by
    // reference, so they are usable only within this call.
    Pairing<std::int64_t, Header> headers{
        m_headers,
        m_headerObjects,
        placedHeaderViews,
        sections,
        [&](std::int64_t s) { return updater.newSectionForOld(s); },
        [&](std::int64_t s) { return updater.oldSectionForNew(s); },
        [&](const std::shared_ptr<Header>& v, std::int64_t from, std::int64_t to) {
            return Animation::keptHeader(v, *this, from, to);
        },
        [&](const std::shared_ptr<Header>& v, std::int64_t to) { return Animation::insertedHeader(v, *this, to); },
        [&](const std::shared_ptr<Header>& v, std::int64_t from) { return Animation::deletedHeader(v, *this, from); },
        [&](std::int64_t s) {
            return delegate ? delegate->representedObjectForHeaderInSection(*table, s) : std::nullopt;
        },
        [&](std::int64_t s) { return supplementary(headerViewForSection(s)); }};
    Pairing<std::int64_t, Header> footers{
        m_footers,
        m_footerObjects,
        placedFooterViews,
        footerSections,
        headers.newKey,
        headers.oldKey,
        [&](const std::shared_ptr<Header>& v, std::int64_t from, std::int64_t to) {
            return Animation::keptFooter(v, *this, from, to);
        },
        [&](const std::shared_ptr<Header>& v, std::int64_t to) { return Animation::insertedFooter(v, *this, to); },
        [&](const std::shared_ptr<Header>& v, std::int64_t from) { return Animation::deletedFooter(v, *this, from); },
        [&](std::int64_t s) {
            return delegate ? delegate->representedObjectForFooterInSection(*table, s) : std::nullopt;
        },
        [&](std::int64_t s) { return supplementary(footerViewForSection(s)); }};
    Pairing<IndexPath, CoreTableViewCell> cells{
        m_cells,
        m_cellObjects,
        placedRows,
        rows,
        [&](IndexPath ip) { return updater.newIndexPathForOld(ip); },
        [&](IndexPath ip) { return updater.oldIndexPathForNew(ip); },
        [&](const std::shared_ptr<CoreTableViewCell>& v, IndexPath from, IndexPath to) {
            return Animation::kept(v, *this, from, to);
        },
        [&](const std::shared_ptr<CoreTableViewCell>& v, IndexPath to) { return Animation::inserted(v, *this, to); },
        [&](const std::shared_ptr<CoreTableViewCell>& v, IndexPath from) { return Animation::deleted(v, *this, from); },
        [&](IndexPath ip) { return delegate ? delegate->representedObjectForRowAt(*table, ip) : std::nullopt; },
        [&](IndexPath ip) { return cellForRow(ip); }};

    // For each kind takeOld must come before takeNew: it strikes the served positions and fills
    // the maps by which takeNew knows the views already in use.
    Records kept, inserted, deleted;
    headers.takeOld(oldHeaders, kept, deleted);
    footers.takeOld(oldFooters, kept, deleted);
    cells.takeOld(oldCells, kept, deleted);
    headers.takeNew(kept, inserted);
    footers.takeNew(kept, inserted);
    cells.takeNew(kept, inserted);

    Records records = settle(std::move(kept), std::move(inserted), std::move(deleted),
                             {oldBounds, bounds, pull, table->screenScale()});
    if (!records.empty()) {
        // All records are prepared before the first one runs, and they run in the order settle
        // gave them.
        Animation::prepareAll(records, animate);
        for (const auto& record : records)
            record->run(animate);
    }

    // Views shown for an object but no longer placed: still moving ones go to the very back, the others to the pools.
    const auto leaveObjects = [&](const auto& objects, const auto& placed, auto& leftovers, auto enqueue) {
        using View = typename std::decay_t<decltype(objects)>::mapped_type;
        // The views are copied out first, since enqueueing may alter the map that is being walked.
        std::vector<View> views;
        for (const auto& [object, view] : objects)
            views.push_back(view);
        for (const auto& view : views) {
            if (!placed.contains(view)) {
                if (anim::AnimatableViewAnimator::Checker(view).isAnimating())
                    view->moveToBack();
                else
                    (this->*enqueue)(view);
            }
            // Taken off the leftovers in every case. Otherwise the loops below would pool a view
            // that is still moving, or enqueue one a second time.
            eraseView(leftovers, view);
        }
    };
    leaveObjects(cellForRepresentedObject(), indexPathForCell(), placedRows, &CoreTableViewLayout::enqueueCell);
    leaveObjects(headerViewForRepresentedObject(), sectionForHeaderView(), placedHeaderViews,
                 &CoreTableViewLayout::enqueueHeaderView);
    leaveObjects(footerViewForRepresentedObject(), sectionForFooterView(), placedFooterViews,
                 &CoreTableViewLayout::enqueueFooterView);
    // What remains was placed before, found no new position and is shown for no object.
    for (const auto& cell : placedRows)
        enqueueCell(cell);
    for (const auto& header : placedHeaderViews)
        enqueueHeaderView(header);
    for (const auto& footer : placedFooterViews)
        enqueueFooterView(footer);

    // The updater belongs to the caller, so the borrowed pointer is dropped before returning. The
    // commit comes last and closes the transaction over all changes of the pass.
    currentUpdater.reset();
    previousCache.reset();
    isUpdating = false;
    ui::Transaction::commit();
}

} // namespace tarvel::corekit::tables
