// The whole-list transitions: the old rows leave through one edge and fade, the new ones spring in from the other
// in a cascade of softer and softer springs.
#include <algorithm>
#include <cmath>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"

namespace tarvel::corekit::tables {

namespace {
// The share of the arrival distance by which a view is displaced before it springs in.
constexpr double kArrivalFactor = 0.618;

struct Spring {
    double stiffness;
    double ratio;
    // Damping for a given stiffness at a constant ratio, with unit mass; ratio 1 is critical. At
    // ratio 1, k = 400 gives 40 and k = 100 gives 20.
    double dampiness(double k) const { return ratio * 2 * std::sqrt(k); }
};

Spring listSpring() {
    const anim::Animator::Configuration c =
        anim::Animator::Configuration::listLoading() ? anim::Animator::Configuration::preset().interface : anim::Animator::Configuration::listLoadingOffSpring();
    // The inverse of dampiness(): stiffness 400 with damping 30 gives the ratio 0.75. A stiffness
    // of 1 or less skips the division, which would fail at 0, and takes ratio 1.
    return {c.stiffness, c.stiffness > 1 ? c.dampiness / (2 * std::sqrt(c.stiffness)) : 1};
}

// Damping is recomputed for each k, so softer springs take longer without bouncing more. With no
// delay, the cascade comes from the stiffness alone.
void configure(anim::AnimatableViewAnimator& animator, const Spring& spring, double k) {
    animator.stiffness = k;
    animator.dampiness = spring.dampiness(k);
    animator.delay = 0;
}

ui::Rect withY(ui::Rect frame, double y) {
    frame.origin.y = y;
    return frame;
}
} // namespace

void CoreTableViewLayout::animateDisappearing(int edge) {
    auto table = tableView();
    if (!table)
        return;
    // Only the two edges exist; any other value leaves through the bottom, so no view is left unpooled.
    if (edge != 0)
        edge = 2;
    // Views outside the visible bounds are pooled at once, so the lists collected below hold only
    // views whose exit can be seen.
    const ui::Rect visible = table->bounds();
    for (const auto& cell : placedCells())
        if (!geometry::meets(geometry::shownFrame(*cell), visible))
            enqueueCell(cell);
    for (const auto& header : placedHeaders())
        if (!geometry::meets(geometry::shownFrame(*header), visible))
            enqueueHeaderView(header);
    for (const auto& footer : placedFooters())
        if (!geometry::meets(geometry::shownFrame(*footer), visible))
            enqueueFooterView(footer);

    struct Leaving {
        std::shared_ptr<ui::View> view;
        std::function<void()> pool;
    };
    std::vector<Leaving> leaving;
    const auto add = [&](const auto& view, auto enqueue) {
        // Copies of this closure share one flag, so the completion handler and the direct call
        // below pool the view once between them. The flag is set before enqueueing, because that
        // cancels runs and could lead back here. The captured view stays alive after the maps are
        // reset.
        leaving.push_back({view, [this, view, enqueue, weak = m_tableView, pooled = std::make_shared<bool>(false)] {
                               // The layout lives as long as its table.
                               if (*pooled || !weak.lock())
                                   return;
                               *pooled = true;
                               (this->*enqueue)(view);
                           }});
    };
    for (const auto& cell : placedCells())
        add(cell, &CoreTableViewLayout::enqueueCell);
    for (const auto& header : placedHeaders())
        add(header, &CoreTableViewLayout::enqueueHeaderView);
    for (const auto& footer : placedFooters())
        add(footer, &CoreTableViewLayout::enqueueFooterView);

    const double topY = bounds.minY() + contentInset.top;
    // From here on a layout pass no longer finds the leaving views, so it neither reuses nor
    // re-aims them while they move out.
    resetViewMaps();
    if (leaving.empty())
        return;
    const Spring spring = listSpring();
    double tallest = 0;
    for (const auto& one : leaving)
        tallest = std::max(tallest, geometry::shownFrame(*one.view).height());
    // All views head for one y. At the top it is far enough up for the tallest to clear the inset:
    // inset 20 and tallest 80 give -100.
    const double targetY = edge == 0 ? -table->contentInset().top - tallest : bounds.height() - contentInset.top;
    for (const auto& one : leaving) {
        const ui::Rect frame = geometry::shownFrame(*one.view);
        // Shifts y to count from the visible top: with bounds at 900 and an inset of 100, a view
        // at 1100 starts from 100.
        one.view->setFrame(withY(frame, frame.minY() - topY));
        {
            anim::AnimatableViewAnimator move(one.view);
            configure(move, spring, spring.stiffness);
            // Pools whether or not the run finished. Only the move carries the handler; the end of
            // the fade pools nothing.
            move.completionHandler = [pool = one.pool](bool) { pool(); };
            move.setFrame(withY(frame, targetY));
        }
        {
            anim::AnimatableViewAnimator fade(one.view);
            configure(fade, spring, spring.stiffness);
            fade.setAlpha(0);
        }
        // A spring that did not start (already at its target) has no end to wait for.
        if (!geometry::isMoving(*one.view))
            one.pool();
    }
}

void CoreTableViewLayout::animateAppearing(int edge, std::optional<double> stiffness,
                                           std::optional<double> dampingRatio) {
    auto table = tableView();
    if (!table)
        return;
    // `appearing` stays set on return, while `preparingAppearing` covers just this method, so each
    // exit after this line has to clear it.
    preparingAppearing = appearing = true;
    // A damping ratio given without a stiffness is ignored.
    const Spring spring = stiffness ? Spring{*stiffness, dampingRatio.value_or(1)} : listSpring();

    std::vector<std::shared_ptr<ui::View>> arriving;
    for (const auto& [row, cell] : m_cells.forward)
        arriving.push_back(cell);
    for (const auto& [section, header] : m_headers.forward)
        arriving.push_back(header);
    for (const auto& [section, footer] : m_footers.forward)
        arriving.push_back(footer);
    if (arriving.empty() || (edge != 0 && edge != 2)) {
        preparingAppearing = false;
        return;
    }

    const double height =
        bounds.height() - contentInset.top - contentInset.bottom + table->spacingTop() - table->visibleSpacingTop();
    const bool fromTop = edge == 0;
    // The view farthest from the entry edge comes first and gets the stiffest spring. Ties keep
    // the order cells, headers, footers.
    std::stable_sort(arriving.begin(), arriving.end(), [fromTop](const auto& a, const auto& b) {
        const double ya = geometry::shownFrame(*a).minY(), yb = geometry::shownFrame(*b).minY();
        return fromTop ? ya > yb : ya < yb;
    });
    const double n = static_cast<double>(arriving.size());
    // From the bottom, stiffness 400 and 4 views give a step of 50, so 400, 350, 300, 250; from
    // the top the step is 25. k therefore stays above half the full stiffness, and n is not 0
    // after the check above.
    const double step = (fromTop ? 0.25 : 0.5) * spring.stiffness / n;
    const double yRef = geometry::shownFrame(*arriving.front()).minY();
    for (std::size_t i = 0; i < arriving.size(); ++i) {
        const auto& view = arriving[i];
        const double k = spring.stiffness - static_cast<double>(i) * step;
        const auto& layer = view->layer();
        if (layer && layer->alpha() == 1)
            layer->setAlpha(0);
        const ui::Rect frame = geometry::shownFrame(*view);
        const double y0 = frame.minY();
        // From the bottom each view is displaced equally: height 600 gives 370.8. From the top,
        // higher views start farther away: with yRef 500, a 44-high view at 300 is moved up by
        // 0.618 * (600 + 200 + 44), about 521.6.
        const double offset =
            fromTop ? -kArrivalFactor * (height + (yRef - y0) + frame.height()) : kArrivalFactor * height;
        view->setFrame(withY(frame, y0 + offset));
        {
            anim::AnimatableViewAnimator move(view);
            configure(move, spring, k);
            // The target is the y the view had on entry, so the final layout is unchanged.
            move.setFrame(withY(frame, y0));
        }
        if (!layer || layer->alpha() != 1) {
            anim::AnimatableViewAnimator fade(view);
            // The fade uses the full stiffness for every view, independent of the cascade.
            configure(fade, spring, spring.stiffness);
            fade.setAlpha(1);
        }
    }
    preparingAppearing = false;
}

} // namespace tarvel::corekit::tables
