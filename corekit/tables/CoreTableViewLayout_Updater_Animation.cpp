/*
 * Builds a record for each view that takes part in a table update and plays it. A factory takes
 * the start from what the view shows or from the previous cache, and the end from the new layout;
 * a value it cannot know stays at the zero rectangle. prepare then puts the view into its start
 * state, and run takes it to the end state, on a spring or at once. The order matters, because run
 * compares what the view shows at that moment with the end values. A finished deletion hands its
 * view back to the layout's pool.
 */
#include "corekit/tables/CoreTableViewLayout_Updater_Animation.h"

#include <algorithm>
#include <cmath>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewHeaderFooterView.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"

namespace tarvel::corekit::tables {

using namespace geometry;
using Animation = CoreTableViewLayout::Updater::Animation;

namespace {

// The height is the distance between the row's two edges: a top of 40 and a bottom of 84 give a
// row 44 high at y 40.
ui::Rect rowRect(CoreTableViewLayout::Cache& cache, IndexPath ip, double width) {
    const double top = cache.rowY(ip);
    return ui::Rect(0, top, width, cache.rowMaxY(ip) - top);
}

// The counterpart of shownFrame for alpha: it prefers the layer, so a view caught in the middle of
// a fade answers with what is on screen.
double shownAlpha(const ui::View& view) {
    const auto& layer = view.layer();
    return layer ? layer->alpha() : view.alpha();
}

// Copies updaterDiffY at creation, so a later change in the layout does not reach records already
// made. Alpha stays 1 to 1 and both frames stay zero until the factory sets them.
std::shared_ptr<Animation> make(const std::shared_ptr<CoreTableViewReusableView>& view, CoreTableViewLayout& layout,
                                Animation::ViewType type, Animation::ViewAction action, Animation::Index index) {
    auto record = std::make_shared<Animation>();
    record->index = index;
    record->view = view;
    record->table = layout.tableView();
    record->type = type;
    record->action = action;
    record->diffY = layout.updaterDiffY;
    return record;
}

// Kept views: the start alpha of a running fade, else fully shown; a move when the change set says so.
void keep(Animation& record, CoreTableViewLayout& layout, IndexPath from) {
    // A view caught at alpha 0.4 gets 0.4 to 1 and so goes on without a jump; any other keeps the
    // default 1 to 1.
    if (isFading(*record.view))
        record.alpha = {shownAlpha(*record.view), 1};
    // The change set is keyed by old paths. Headers and footers come with their section key, so
    // they become moves only when their whole section moves.
    if (layout.currentUpdater)
        if (auto it = layout.currentUpdater->from().find(from);
            it != layout.currentUpdater->from().end() &&
            it->second.action == CoreTableViewLayout::Updater::Action::move)
            record.action = Animation::ViewAction::move;
}

void insert(Animation& record) {
    // A view that is still fading, say at 0.3, resumes from 0.3; a fresh one starts invisible. The
    // start frame is set only for a moving view, otherwise it stays zero for the update pass to
    // fill.
    record.alpha = {isFading(*record.view) ? shownAlpha(*record.view) : 0.0, 1};
    if (isMoving(*record.view))
        record.frame.from = shownFrame(*record.view);
}

// Starts from what is on screen, not from the old cache, and leaves the end frame zero for the
// update pass.
void remove(Animation& record) {
    record.queueViewOnCompletion = true;
    record.alpha = {shownAlpha(*record.view), 0};
    record.frame.from = shownFrame(*record.view);
}

// Besides answering the frame, this changes the view's pinned state and may run didPin or
// didUnpin. Whoever needs the old state must read isPinned before calling it.
ui::Rect pinnedHeaderFrame(CoreTableViewLayout& layout, CoreTableViewHeaderFooterView& view, std::int64_t section) {
    bool pinned = false;
    const ui::Rect frame = layout.rectForHeader(section, true, pinned);
    view.setPinned(pinned);
    return frame;
}

} // namespace

std::shared_ptr<Animation> Animation::kept(const std::shared_ptr<CoreTableViewCell>& cell, CoreTableViewLayout& layout,
                                           IndexPath from, IndexPath to) {
    auto record = make(cell, layout, ViewType::cell, ViewAction::update, {from, to});
    keep(*record, layout, from);
    const double width = layout.bounds.width();
    // The old cache gives the start only for a view at rest. A moving one is somewhere between two
    // places, and starting it from the cached row would make it jump.
    record->frame.from =
        isMoving(*cell) || !layout.previousCache ? shownFrame(*cell) : rowRect(*layout.previousCache, from, width);
    record->frame.to = rowRect(*layout.cache, to, width);
    return record;
}

std::shared_ptr<Animation> Animation::inserted(const std::shared_ptr<CoreTableViewCell>& cell,
                                               CoreTableViewLayout& layout, IndexPath to) {
    auto record = make(cell, layout, ViewType::cell, ViewAction::insert, {std::nullopt, to});
    insert(*record);
    record->frame.to = rowRect(*layout.cache, to, layout.bounds.width());
    return record;
}

std::shared_ptr<Animation> Animation::deleted(const std::shared_ptr<CoreTableViewCell>& cell,
                                              CoreTableViewLayout& layout, IndexPath from) {
    auto record = make(cell, layout, ViewType::cell, ViewAction::deletion, {from, std::nullopt});
    remove(*record);
    return record;
}

std::shared_ptr<Animation> Animation::keptHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                 CoreTableViewLayout& layout, std::int64_t from, std::int64_t to) {
    auto record =
        make(view, layout, ViewType::header, ViewAction::update, {makeIndexPath(from, -1), makeIndexPath(to, -1)});
    keep(*record, layout, makeIndexPath(from, -1));
    // isPinned still tells the old state here, as the end frame is computed afterwards. A header
    // that was pinned was not at its cached place, so its shown frame is the start.
    record->frame.from = isMoving(*view) || view->isPinned() || !layout.previousCache
                             ? shownFrame(*view)
                             : layout.previousCache->headerRect(from, layout.bounds.width());
    record->frame.to = pinnedHeaderFrame(layout, *view, to);
    return record;
}

std::shared_ptr<Animation> Animation::insertedHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                     CoreTableViewLayout& layout, std::int64_t to) {
    auto record = make(view, layout, ViewType::header, ViewAction::insert, {std::nullopt, makeIndexPath(to, -1)});
    insert(*record);
    // Has to come before pinnedHeaderFrame, which overwrites the pinned state this test reads.
    if (view->isPinned())
        record->frame.from = shownFrame(*view);
    record->frame.to = pinnedHeaderFrame(layout, *view, to);
    return record;
}

std::shared_ptr<Animation> Animation::deletedHeader(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                    CoreTableViewLayout& layout, std::int64_t from) {
    auto record = make(view, layout, ViewType::header, ViewAction::deletion, {makeIndexPath(from, -1), std::nullopt});
    remove(*record);
    return record;
}

std::shared_ptr<Animation> Animation::keptFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                 CoreTableViewLayout& layout, std::int64_t from, std::int64_t to) {
    auto record =
        make(view, layout, ViewType::footer, ViewAction::update, {makeIndexPath(from, -1), makeIndexPath(to, -1)});
    keep(*record, layout, makeIndexPath(from, -1));
    record->frame.from = isMoving(*view) || !layout.previousCache
                             ? shownFrame(*view)
                             : layout.previousCache->footerRect(from, layout.bounds.width());
    record->frame.to = layout.rectForFooter(to);
    return record;
}

std::shared_ptr<Animation> Animation::insertedFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                     CoreTableViewLayout& layout, std::int64_t to) {
    auto record = make(view, layout, ViewType::footer, ViewAction::insert, {std::nullopt, makeIndexPath(to, -1)});
    insert(*record);
    record->frame.to = layout.rectForFooter(to);
    return record;
}

std::shared_ptr<Animation> Animation::deletedFooter(const std::shared_ptr<CoreTableViewHeaderFooterView>& view,
                                                    CoreTableViewLayout& layout, std::int64_t from) {
    auto record = make(view, layout, ViewType::footer, ViewAction::deletion, {makeIndexPath(from, -1), std::nullopt});
    remove(*record);
    return record;
}

namespace {

// (section, place in section): the header first, the rows by number, the footer last.
std::pair<std::int64_t, std::int64_t> positionKey(const Animation& record, const std::optional<IndexPath>& ip) {
    // A record without a position on the asked side sorts before everything, even before the
    // header of section 0, whose key is (0, -1). In section 2 the header gives (2, -1), row 3
    // gives (2, 3) and the footer (2, INT64_MAX).
    if (!ip)
        return {-1, -1};
    const std::int64_t row = record.type == Animation::ViewType::cell     ? indexPathRow(*ip)
                             : record.type == Animation::ViewType::header ? -1
                                                                          : INT64_MAX;
    return {indexPathSection(*ip), row};
}

} // namespace

int Animation::comparePosition(const Animation& other) const {
    // Deletions have no new position and so come first. Equal keys give -1 from either side, so
    // "strictly before" is the other record answering 1 when asked about this one.
    return positionKey(*this, index.to) <= positionKey(other, other.index.to) ? -1 : 1;
}

// The same order by old position; here the insertions come first.
int Animation::compareSourcePosition(const Animation& other) const {
    return positionKey(*this, index.from) <= positionKey(other, other.index.from) ? -1 : 1;
}

// The pointer belongs to the table, which the record does not keep alive, so it is for use within
// the current call only.
CoreTableViewLayout* Animation::layout() const {
    auto owner = table.lock();
    return owner ? &owner->tableLayout() : nullptr;
}

void Animation::bringHeaderToFront() const {
    if (type != ViewType::header)
        return;
    if (auto owner = table.lock())
        owner->addSubview(view);
}

void Animation::prepare(bool arrange) {
    auto owner = table.lock();
    if (!owner)
        return;
    // Views fresh from the pool are attached here: headers above the rows, everything else below
    // what is already there.
    if (view->superview() != owner->contentView()) {
        if (type == ViewType::header)
            owner->addSubview(view);
        else
            owner->insertSubviewBelowAll(view);
    }
    if (view->isHidden())
        view->setHidden(false);
    // While a selection is in progress the rows keep the look it gave them. Otherwise the table's
    // selected paths are matched against the new path, so that list must already be in the new
    // numbering.
    if (type == ViewType::cell && !owner->selecting()) {
        auto cell = std::static_pointer_cast<CoreTableViewCell>(view);
        const auto& selected = owner->indexPathsForSelectedRows();
        const bool isSelected = action != ViewAction::deletion && index.to &&
                                std::find(selected.begin(), selected.end(), *index.to) != selected.end();
        if (cell->isSelected() != isSelected)
            cell->setSelected(isSelected);
    }
    // Only the placed frame is shifted, not the record: a start of y 100 with a diffY of -20 puts
    // the view at 80.
    ui::Rect start = frame.from;
    start.origin.y += diffY;
    setFrameAtOnce(*view, start);
    // Model and layer are both tested, since the model can already hold the value while the layer
    // shows another.
    if (view->alpha() != alpha.from || shownAlpha(*view) != alpha.from)
        view->setAlpha(alpha.from);
    if (!arrange)
        return;
    // A header on its way out goes to the back even if it is still marked as pinned.
    if (type == ViewType::header && view->isPinned() && action != ViewAction::deletion)
        owner->addSubview(view);
    else
        view->moveToBack();
}

void Animation::prepareAll(const std::vector<std::shared_ptr<Animation>>& records, bool arrange) {
    // Each view sent to the back lands below those sent before it. Kept rows A and B with a
    // deleted C end up, from the back, as C, B, A.
    for (const auto& record : records)
        if (record->action != ViewAction::deletion)
            record->prepare(arrange);
    for (const auto& record : records)
        if (record->action == ViewAction::deletion)
            record->prepare(arrange);
}

bool Animation::recycleIfUnplaced() {
    auto* owner = layout();
    // A view that is still animating is refused; the completion handler of its last run asks
    // again.
    if (!owner || anim::AnimatableViewAnimator::Checker(view).isAnimating())
        return false;
    // `placed` is the layout's map from views to positions. A view found there has been given a
    // place again since the deletion, and pooling it would let it be handed out twice.
    const auto pool = [&](auto typed, const auto& placed, auto enqueue) {
        if (placed.contains(typed))
            return false;
        (owner->*enqueue)(typed);
        return true;
    };
    if (type == ViewType::cell)
        return pool(std::static_pointer_cast<CoreTableViewCell>(view), owner->indexPathForCell(),
                    &CoreTableViewLayout::enqueueCell);
    auto supplementary = std::static_pointer_cast<CoreTableViewHeaderFooterView>(view);
    return type == ViewType::header
               ? pool(supplementary, owner->sectionForHeaderView(), &CoreTableViewLayout::enqueueHeaderView)
               : pool(supplementary, owner->sectionForFooterView(), &CoreTableViewLayout::enqueueFooterView);
}

void Animation::run(bool animated) {
    if (table.expired())
        return;
    // The model frame is compared as well as the shown one, so a view that only looks finished
    // still gets its model frame written below.
    const bool atEnd = shownFrame(*view) == frame.to && view->frame() == frame.to && shownAlpha(*view) == alpha.to;
    const bool deletion = action == ViewAction::deletion;
    if (!animated || atEnd) {
        // Running animations are stopped first: they would go on changing the values written
        // below, and recycleIfUnplaced refuses an animating view.
        if (isMoving(*view))
            stopMoving(view);
        if (isFading(*view))
            stopFading(view);
        // A deletion leaves frame and alpha as they are; if the layout has placed the view again,
        // its new values stand.
        if (deletion) {
            recycleIfUnplaced();
            return;
        }
        setFrameAtOnce(*view, frame.to);
        if (view->alpha() != alpha.to || shownAlpha(*view) != alpha.to)
            view->setAlpha(alpha.to);
        bringHeaderToFront();
        return;
    }

    const anim::Animator::Configuration spring = anim::Animator::Configuration::preset().interface;
    const double stiffness = spring.stiffness;
    // For a stiffness of 1 or less the preset's damping is replaced by the critical one for unit
    // mass: 1 gives 2, and 0.25 gives 1.
    const double dampiness = stiffness > 1 ? spring.dampiness : 2 * std::sqrt(stiffness);
    const auto configured = [&](anim::AnimatableViewAnimator& animator) {
        animator.stiffness = stiffness;
        animator.dampiness = dampiness;
        animator.delay = delay;
    };
    // A deletion pools its view when the last of its runs ends, unless the view is placed or animating again.
    const auto recycleOnEnd = [&](anim::AnimatableViewAnimator& animator) {
        if (!deletion)
            return;
        // The handler holds the record, and through it the view, until the run ends. With both a
        // fade and a move, the first to end finds the view still animating and does nothing, and
        // the second pools it. A cancelled run pools nothing.
        animator.completionHandler = [self = shared_from_this()](bool cancelled) {
            if (!cancelled)
                self->recycleIfUnplaced();
        };
    };

    // Both answers are taken before any animation starts, as the last step of this method relies
    // on them too.
    const bool fades = shownAlpha(*view) != alpha.to;
    const bool moves = shownFrame(*view) != frame.to;
    if (fades) {
        anim::AnimatableViewAnimator animator(view);
        configured(animator);
        recycleOnEnd(animator);
        animator.setAlpha(alpha.to);
    } else {
        view->setAlpha(alpha.to);
    }
    if (moves) {
        anim::AnimatableViewAnimator animator(view);
        configured(animator);
        // An animator has one completion handler, and pooling takes it for a deletion. A kept or
        // inserted header uses it to come to the front, because prepare puts unpinned headers at
        // the back.
        if (deletion)
            recycleOnEnd(animator);
        else if (type == ViewType::header)
            animator.completionHandler = [self = shared_from_this()](bool cancelled) {
                if (!cancelled)
                    self->bringHeaderToFront();
            };
        animator.setFrame(frame.to);
    } else {
        setFrameAtOnce(*view, frame.to);
        bringHeaderToFront();
    }
    // Reached when only the model frame differed: no animation was started, so no handler will
    // pool the view.
    if (deletion && !fades && !moves)
        recycleIfUnplaced();
}

} // namespace tarvel::corekit::tables
