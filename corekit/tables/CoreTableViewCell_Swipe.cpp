/*
 * Drives a row's swipe from the first finger movement to the row's return. When a pan begins,
 * navigationPanHandlerFor asks the delegate for actions, stores a new swipe state with its panels
 * and names the row as handler; handleNavigationPan then shifts the content and arms a side. On
 * release the content springs back, directly or after a short stay, and resetSwipe drops the
 * state, which removes the panels. Springs and timers can finish late, so each later step carries
 * the state it belongs to and is ignored once the row has another.
 */
#include <cmath>
#include <memory>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewCellSwipe.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::tables {

namespace {

constexpr double kReveal = CoreTableViewCellSwipeView::kRevealWidth; // also the arming threshold
constexpr double kRubberBand = 0.55;
constexpr double kReturnDelay = 0.2;
// Settling and cancelling: 2·√300·0.7; the return after a labelled action: 2·√600·0.6.
constexpr double kSettleStiffness = 300, kSettleDampiness = 24.24871130596428;
constexpr double kReturnStiffness = 600, kReturnDampiness = 29.393876913398135;

// The content follows the finger up to the reveal width, then stretches less and less towards reveal + width.
double rubberBandedOffset(double t, double width) {
    const double magnitude = std::abs(t);
    if (magnitude <= kReveal)
        return t;
    const double excess = magnitude - kReveal;
    // With a width of 320, a pull of 170 has an excess of 100, which stretches to 17600 / 375,
    // about 47, so the content stands at 117. A width of 0 would turn the formula into 0 and stop
    // the content dead, hence the separate case.
    const double stretched = width == 0 ? excess : (kRubberBand * excess * width) / (kRubberBand * excess + width);
    return std::copysign(kReveal + stretched, t);
}

// A later step of the swipe it was made for. Both are held weakly: once the row lets go of that swipe, its panels and
// the table's busy state go with it, and the step finds nothing to do.
using Step = void (CoreTableViewCell::*)(const std::shared_ptr<CoreTableViewCellSwipeInfo>&);
std::function<void()> later(Step step, std::weak_ptr<CoreTableViewCell> cell,
                            std::weak_ptr<CoreTableViewCellSwipeInfo> info) {
    return [step, cell = std::move(cell), info = std::move(info)] {
        // Both are locked for the length of the call, so the step can replace the row's state
        // without the passed one dying under it.
        auto row = cell.lock();
        auto swipe = info.lock();
        if (row && swipe)
            ((*row).*step)(swipe);
    };
}

bool isRunning(anim::Animator::View::Map& map, const ui::AnimatableView& view) {
    const auto animation = map.current(view);
    return animation && animation->isRunning();
}

} // namespace

double CoreTableViewCell::swipeOffset() const {
    // The transform is the only record of the offset; dragging and springs both write it. Positive
    // means the content has moved right and the leading panel shows.
    return sublayerTransform3D().m41;
}

void CoreTableViewCell::setSwipeOffset(double offset) {
    ui::Transaction::begin();
    // The content must sit under the finger at once; an implicit animation would make it lag
    // behind.
    ui::Transaction::setDisableActions(true);
    setSublayerTransform3D(ui::Transform3D::makeTranslation(offset, 0, 0));
    ui::Transaction::commit();
}

void CoreTableViewCell::cancelSwipeAnimation() {
    // Goes through weak_from_this so that a row not owned by a shared_ptr gets a quiet return
    // instead of an exception.
    auto self = std::static_pointer_cast<CoreTableViewCell>(weak_from_this().lock());
    if (!self || !isRunning(anim::Animator::View::sublayerTransform3DAnimations(), *this))
        return;
    anim::AnimatableViewAnimator animator(self);
    animator.setSublayerTransform3D(anim::cancelAnimationValue<ui::Transform3D>());
}

void CoreTableViewCell::animateSwipeOffset(double offset, double stiffness, double dampiness,
                                           std::function<void()> done) {
    const ui::Transform3D target = ui::Transform3D::makeTranslation(offset, 0, 0);
    // Equal transforms alone don't prove rest, since a running spring may just be passing the
    // target. Note that done runs here before the method returns, so callers must be ready for
    // their state to be reset during the call.
    if (sublayerTransform3D() == target && !isRunning(anim::Animator::View::sublayerTransform3DAnimations(), *this)) {
        if (done)
            done(); // already at rest there: no spring will report an end
        return;
    }
    anim::AnimatableViewAnimator animator(std::static_pointer_cast<CoreTableViewCell>(shared_from_this()));
    animator.stiffness = stiffness;
    animator.dampiness = dampiness;
    if (done)
        animator.completionHandler = [done = std::move(done)](bool) { done(); };
    animator.setSublayerTransform3D(target);
}

std::shared_ptr<ui::Responder> CoreTableViewCell::navigationPanHandlerFor(ui::GestureRecognizer& recogniser) {
    auto table = tableView();
    if (!table)
        return nullptr;
    auto self = std::static_pointer_cast<CoreTableViewCell>(shared_from_this());
    const auto& rows = table->tableLayout().indexPathForCell();
    const auto row = rows.find(self);
    auto delegate = table->tableLayout().tableDelegate();
    // A row no longer in the layout has no index path to give the delegate, so no swipe can start.
    if (row == rows.end() || !delegate)
        return nullptr;
    if (isRunning(anim::Animator::View::geometryAnimations(), *this))
        return nullptr; // a row on the move is no place to start a swipe
    auto* pan = dynamic_cast<CorePanGestureRecognizer*>(&recogniser);
    if (pan && bounds().contains(pan->locationInView(this))) {
        const double t = pan->translationInView(this).x;
        auto info = std::make_shared<SwipeInfo>();
        info->leading = delegate->leadingSwipeActionConfigurationForRowAt(*table, *this, row->second).value_or(nullptr);
        info->trailing =
            delegate->trailingSwipeActionConfigurationForRowAt(*table, *this, row->second).value_or(nullptr);
        // The direction of the first movement decides: a pull to the right needs a leading action,
        // one to the left a trailing action. Otherwise the new state is dropped before it has
        // panels, the row keeps its old one, and the pan goes to the base class.
        if ((t > 0 && info->leading) || (t < 0 && info->trailing)) {
            m_swipeInfo = info;
            table->setActiveSwipe(info);
            // Both sides get their panel, whichever way the pull began, because the finger may
            // cross to the other side before it lifts.
            if (info->leading)
                info->leadingView = SwipeView::create(info->leading, self, true);
            if (info->trailing)
                info->trailingView = SwipeView::create(info->trailing, self, false);
            return self;
        }
    }
    return CoreTableViewReusableView::navigationPanHandlerFor(recogniser);
}

void CoreTableViewCell::handleNavigationPan(ui::GestureRecognizer& recogniser) {
    auto table = tableView();
    auto* pan = dynamic_cast<CorePanGestureRecognizer*>(&recogniser);
    if (!table || !pan)
        return;
    // This copy keeps the state alive through the method, even if a spring already at rest calls
    // resetSwipe at once and the row's own pointer is replaced.
    const std::shared_ptr<SwipeInfo> info = m_swipeInfo;
    auto self = std::static_pointer_cast<CoreTableViewCell>(shared_from_this());
    const auto resetLater = later(&CoreTableViewCell::resetSwipe, self, info);
    // Removes the panel on the side that isn't showing. The settling spring can overshoot zero,
    // and that panel would otherwise flash into view.
    const auto dropHiddenPanel = [&] {
        const double offset = swipeOffset();
        if (offset > 0 && info->trailingView)
            info->trailingView->removeFromSuperview();
        else if (offset < 0 && info->leadingView)
            info->leadingView->removeFromSuperview();
    };

    using State = CorePanGestureRecognizer::State;
    switch (pan->state()) {
    case State::began: {
        cancelSwipeAnimation(); // a return still running stops where it is
        const auto& rows = table->tableLayout().indexPathForCell();
        if (const auto row = rows.find(self); row != rows.end())
            table->scrollRowToVisible(row->second, 0);
        break;
    }
    case State::changed: {
        const double t = pan->translationInView(this).x;
        // Arming follows the finger's raw distance and needs more than 70: at 70 the side is
        // unarmed, at 71 armed, and sliding back disarms it. Both setters run each time, so
        // crossing over disarms the first side.
        info->setLeadingReady(t > kReveal);
        info->setTrailingReady(t < -kReveal);
        setSwipeOffset(rubberBandedOffset(t, frame().width()));
        break;
    }
    case State::ended: {
        dropHiddenPanel();
        std::shared_ptr<SwipeAction> action;
        double side = 0;
        // The flag alone isn't enough, because a side without an action also becomes armed when
        // pulled far enough.
        if (info->leadingReady() && info->leading) {
            action = info->leading;
            side = 1;
        } else if (info->trailingReady() && info->trailing) {
            action = info->trailing;
            side = -1;
        }
        if (!action) {
            animateSwipeOffset(0, kSettleStiffness, kSettleDampiness, resetLater);
            break;
        }
        if (action->text) {
            // A labelled action stays open a moment before the row returns.
            animateSwipeOffset(side * kReveal, kSettleStiffness, kSettleDampiness, nullptr);
            platform::MainQueue::asyncAfter(kReturnDelay, later(&CoreTableViewCell::returnSwipe, self, info));
            // Reads the row's present state, not the local copy: the handler runs only if that
            // still has an action on this side. The completion handed over does nothing, as the
            // timer alone brings the row back.
            const auto& current = side > 0 ? m_swipeInfo->leading : m_swipeInfo->trailing;
            if (current && action->handler)
                action->handler(*action, *self, [] {});
        } else {
            // The handler runs before the spring starts, while the content is still where the
            // finger left it.
            if (action->handler)
                action->handler(*action, *self, [] {});
            animateSwipeOffset(0, kSettleStiffness, kSettleDampiness, resetLater);
        }
        break;
    }
    case State::cancelled:
    case State::failed:
        // An interrupted pan returns the row without running a handler, even if a side was armed.
        dropHiddenPanel();
        animateSwipeOffset(0, kSettleStiffness, kSettleDampiness, resetLater);
        break;
    case State::possible:
        break;
    }
}

void CoreTableViewCell::returnSwipe(const std::shared_ptr<SwipeInfo>& info) {
    // A new swipe may have begun during the delay; its content must not be pulled back by the old
    // timer.
    if (m_swipeInfo != info)
        return;
    animateSwipeOffset(
        0, kReturnStiffness, kReturnDampiness,
        later(&CoreTableViewCell::resetSwipe, std::static_pointer_cast<CoreTableViewCell>(shared_from_this()), info));
}

void CoreTableViewCell::resetSwipe(const std::shared_ptr<SwipeInfo>& info) {
    if (m_swipeInfo == info)
        m_swipeInfo = std::make_shared<SwipeInfo>();
}

} // namespace tarvel::corekit::tables
