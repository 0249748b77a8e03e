/*
 * Turns input events into scroll offsets and tells the delegate when drags and flings begin and
 * end. scrollWheel feeds events that have a phase to the scroll animator's action; the rest go
 * through legacyScrollWheel, which counts steps to find where a drag ends. After a gesture,
 * wheelDragDidEnd runs one main-queue step later and picks a fling, a return to the nearest end or
 * a plain stop, depending on m_momentum. Line and page keys share m_targetY, so a held key builds
 * on its last goal.
 */
#include <cmath>
#include <memory>

#include "corekit/tables/CoreScrollView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Window.h"

// Wheel, trackpad and keyboard scrolling of CoreScrollView, and the drag notifications.
namespace tarvel::corekit::tables {
namespace {

using ui::EventPhase;
using ScrollAction = anim::Animator::Action<double>;

constexpr double kPreciseWheelEndDelay = 0.05; // seconds: a burst of precise steps is one drag
constexpr double kGestureStiffness = 150;
constexpr double kGestureDampiness = 24.49489742783178; // critical: 2√150

bool isEndedOrCancelled(EventPhase phase) {
    return phase == EventPhase::ended || phase == EventPhase::cancelled;
}

// Every kind of user input ends the toolkit's momentum.
constexpr std::uint64_t kUserInputMask = [] {
    using T = ui::EventType;
    std::uint64_t mask = 0;
    for (T type : {T::leftMouseDown, T::leftMouseUp, T::leftMouseDragged, T::rightMouseDown, T::rightMouseUp,
                   T::rightMouseDragged, T::otherMouseDown, T::otherMouseUp, T::otherMouseDragged, T::mouseMoved,
                   T::mouseEntered, T::mouseExited, T::keyDown, T::keyUp, T::flagsChanged, T::scrollWheel, T::magnify,
                   T::swipe, T::smartMagnify})
        mask |= ui::eventMask(type);
    return mask;
}();

// Empty when the event being handled is not a key press; callers then see no modifiers and no
// repeat.
std::optional<ui::Event> currentKeyDown() {
    auto event = ui::Window::currentEvent();
    if (!event || event->type != ui::EventType::keyDown)
        return std::nullopt;
    return event;
}

} // namespace

double CoreScrollView::wheelDelta(const ui::Event& event) const {
    return m_roundDeltas ? std::round(event.scrollingDeltaY) : event.scrollingDeltaY;
}

void CoreScrollView::scrollWheel(const ui::Event& event) {
    if (!m_isScrollEnabled)
        return;
    // An event without any phase, such as a notch of a plain mouse wheel, brings no begin or end
    // of its own, so the legacy path has to work them out.
    if (m_forceLegacyScroll || (event.phase == EventPhase::none && event.momentumPhase == EventPhase::none)) {
        legacyScrollWheel(event);
        return;
    }
    const double d = wheelDelta(event);
    if (event.momentumPhase == EventPhase::changed)
        m_lastScrollWheelDeltaY = d;
    if (event.phase != EventPhase::began && event.momentumPhase != EventPhase::began &&
        isEndedOrCancelled(event.momentumPhase)) {
        // Bounds equal to m_undampedY are taken to mean that the content is not stretched past an
        // end. If the last momentum delta was also above 1 in size, the animation is cut off here;
        // otherwise it may run on and the monitor waits for the next input.
        if (bounds().minY() == m_undampedY && std::abs(m_lastScrollWheelDeltaY) > 1) {
            scrollAnimator()->cancel();
            return;
        }
        installMomentumStopMonitor();
    }
    if (event.phase == EventPhase::began) {
        // A drag that interrupts a fling reports the end of deceleration before its own start, so
        // the delegate sees the two in order.
        m_momentum = false;
        animateScroll(0, true);
        if (m_isDecelerating)
            didEndDecelerating();
        willBeginDragging();
        if (const auto& animator = scrollAnimator()->animator()) {
            animator->setStiffness(kGestureStiffness);
            animator->setDampiness(kGestureDampiness);
        }
    } else if (isEndedOrCancelled(event.phase)) {
        // Ending waits one queue step so that a fling's momentum event can set m_momentum first.
        // The animator is held strongly for the comparison in wheelDragDidEnd, the view weakly so
        // that the wait does not keep it alive.
        auto weak = weakScrollView();
        auto animator = scrollAnimator();
        platform::MainQueue::async([weak, animator] {
            if (auto self = weak.lock())
                self->wheelDragDidEnd(animator);
        });
    } else if (event.phase == EventPhase::changed || event.momentumPhase == EventPhase::began) {
        // The platform's scroll count of a pulled event has no counterpart here: nothing to reset.
        const auto& action = scrollAnimator()->action();
        // A delta of 12 feeds -12, since a positive delta lowers the offset. The first momentum
        // event feeds its step too and marks the fling; the changed ones after it are just
        // remembered in m_lastScrollWheelDeltaY.
        if (action && d != 0) {
            action->feedDrag(-d);
            if (!action->isRunning())
                action->start();
        }
        if (event.momentumPhase == EventPhase::began)
            m_momentum = true;
    }
}

// Arms a one-shot stop: the next user input cancels the scroll, unless the content is stretched
// past an end or another animator has taken over, and the monitor then goes away. An earlier
// monitor is removed first, so one is armed at most. Returning the event lets it go on to its
// target.
void CoreScrollView::installMomentumStopMonitor() {
    removeEventMonitor();
    auto weak = weakScrollView();
    std::weak_ptr<anim::Animator::Scroll> installedWith = scrollAnimator();
    m_eventMonitor = ui::EventMonitor::addLocalMonitor(kUserInputMask, [weak, installedWith](const ui::Event& event) {
        if (auto self = weak.lock()) {
            auto animator = installedWith.lock();
            if (self->bounds().minY() == self->m_undampedY && animator && animator == self->m_scrollAnimator)
                animator->cancel();
            self->removeEventMonitor();
        }
        return std::optional<ui::Event>(event);
    });
}

void CoreScrollView::removeEventMonitor() {
    m_eventMonitor.remove();
}

void CoreScrollView::sendWillEndDragging(double velocity) {
    if (auto d = delegate()) {
        ui::Point target;
        d->scrollViewWillEndDragging(*this, ui::Point{0, velocity}, &target);
    }
}

// A newer scroll may have replaced the gesture's animator during the wait; this late step must
// then leave it alone.
void CoreScrollView::wheelDragDidEnd(const std::shared_ptr<anim::Animator::Scroll>& animator) {
    // The platform peeks 0.1 s for a momentum event here; the host reports the fling ("decelerate") as its own
    // event, which set m_momentum before this step runs.
    if (animator != m_scrollAnimator)
        return;
    const auto action = animator->action();
    auto weak = weakScrollView();
    if (m_momentum) {
        sendWillEndDragging(action ? action->position.velocity : 0);
        didEndDragging(true);
        if (auto d = delegate())
            d->scrollViewWillBeginDecelerating(*this);
        m_isDecelerating = true;
        // Comes to rest on whole points, 120.4 becoming 120. m_isDecelerating is tested because a
        // new drag may already have reported the end.
        auto done = [weak](ScrollAction&) {
            auto self = weak.lock();
            if (!self)
                return;
            ui::Rect b = self->bounds();
            b.origin.y = std::round(b.minY());
            self->setBounds(b);
            if (self->m_isDecelerating)
                self->didEndDecelerating();
        };
        animator->doneHandler = done;
        if (action)
            action->doneHandler = done;
        // The first tick that carries the content past an end retargets the running action to the
        // nearest valid offset, so the fling turns back there; bounced keeps this to one change.
        animator->tickHandler = [weak, bounced = false](ScrollAction& running) mutable {
            auto self = weak.lock();
            if (!self)
                return;
            self->setContentOffsetY(running.position.current);
            if (self->bounds().minY() != self->m_undampedY && !bounced) {
                bounced = true;
                const ui::Rect b = self->bounds();
                running.position.target =
                    self->constrainBoundsRect(ui::Rect(b.minX(), self->m_undampedY, b.width(), b.height())).minY();
            }
        };
        // The drag is let go after the handlers are in place, so that none of the free motion runs
        // without them.
        if (action)
            action->endDrag();
        // The host's fling has no momentum events of its own to end, so the monitor that lets the next input stop
        // the deceleration starts with it.
        installMomentumStopMonitor();
        return;
    }
    // Without a fling, stretched content returns to the nearest end, worked out when the handler
    // is asked, and content within range just stops. Either way the drag is reported over at once,
    // with no velocity.
    if (bounds().minY() != m_undampedY) {
        sendWillEndDragging(0);
        auto nearestEnd = [weak](ScrollAction&) {
            auto self = weak.lock();
            if (!self)
                return 0.0;
            const ui::Rect b = self->bounds();
            return self->constrainBoundsRect(ui::Rect(b.minX(), self->m_undampedY, b.width(), b.height())).minY();
        };
        animator->dragDidEndHandler = nearestEnd;
        if (action) {
            action->dragDidEndHandler = nearestEnd;
            action->endDrag();
        }
    } else {
        sendWillEndDragging(0);
        animator->cancel();
    }
    didEndDragging(false);
}

// Steps overlap, so m_legacyScrollCount holds those whose end is still to come, and the drag ends
// at zero. Three precise steps within 0.05 s raise it to 3; their delayed ends bring it to 2, 1
// and 0, and the third reports the end.
void CoreScrollView::legacyScrollWheel(const ui::Event& event) {
    ++m_legacyScrollCount;
    if (!m_isDragging)
        willBeginDragging();
    const double f = event.hasPreciseScrollingDeltas ? 1 : kWheelLine;
    const ui::Rect b = bounds();
    // A step that comes while the wheel's last one still animates goes on from where that one ends, not from
    // wherever the animation has got to: a busy program draws few frames, and a turn of several steps would lose
    // most of its way.
    double from = m_undampedY;
    // The last wheel action counts just while it is still the animator's current one, running, and
    // has a target. With a line of 40 and a target of 140, a step down taken at 110 goes to 180
    // rather than 150.
    if (auto running = m_wheelAction.lock(); !event.hasPreciseScrollingDeltas && running &&
                                             running == scrollAnimator()->action() && running->isRunning() &&
                                             running->position.target)
        from = *running->position.target;
    const double y = constrainBoundsRect(ui::Rect(0, from - f * wheelDelta(event), b.width(), b.height())).minY();
    auto weak = weakScrollView();
    auto end = [weak] {
        auto self = weak.lock();
        if (!self || --self->m_legacyScrollCount != 0)
            return;
        self->sendWillEndDragging(0);
        self->didEndDragging(false);
    };
    if (event.hasPreciseScrollingDeltas) {
        setContentOffsetY(y);
        platform::MainQueue::asyncAfter(kPreciseWheelEndDelay, end);
        return;
    }
    animateScroll(y, false);
    const auto& animator = scrollAnimator();
    m_wheelAction = animator->action();
    auto done = [end](ScrollAction&) { end(); };
    animator->doneHandler = done;
    if (const auto& action = animator->action())
        action->doneHandler = done;
}

// The delegate is called between the two flags: during the call the view is tracking but not yet
// dragging. didEndDragging clears both after its call, so there the drag still counts as on.
void CoreScrollView::willBeginDragging() {
    m_isTracking = true;
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
    m_isDragging = true;
}

void CoreScrollView::didEndDragging(bool willDecelerate) {
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, willDecelerate);
    m_isDragging = false;
    m_isTracking = false;
}

void CoreScrollView::didEndDecelerating() {
    if (auto d = delegate())
        d->scrollViewDidEndDecelerating(*this);
    m_isDecelerating = false;
}

void CoreScrollView::didScroll() {
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

// Keyboard.

double CoreScrollView::keyStepBase() const {
    // Bounds lag behind while a scroll animates, so a repeat starts from the last goal: with a
    // goal of 140 and bounds at 110, a held key adds its step to 140.
    auto key = currentKeyDown();
    return key && key->isARepeat ? m_targetY : bounds().minY();
}

void CoreScrollView::lineStep(int n) {
    m_targetY = keyStepBase() + m_lineScroll * n;
    scrollToY(m_targetY, true);
}

void CoreScrollView::pageStep(int n) {
    // The top inset and a strip of overlap are left out of the step, so height 600, overlap 40 and
    // inset 60 move by 500.
    m_targetY = keyStepBase() + (bounds().height() - kPageOverlap - m_adjustedContentInset.top) * n;
    scrollToY(m_targetY, true);
}

bool CoreScrollView::moveDown(ui::Responder*) {
    auto key = currentKeyDown();
    if (key && key->hasModifiers(ui::modifierFlags::option))
        return moveToEndOfDocument(this);
    lineStep(1);
    return true;
}

bool CoreScrollView::moveUp(ui::Responder*) {
    auto key = currentKeyDown();
    if (key && key->hasModifiers(ui::modifierFlags::option))
        return moveToBeginningOfDocument(this);
    lineStep(-1);
    return true;
}

bool CoreScrollView::pageDown(ui::Responder*) {
    pageStep(1);
    return true;
}

bool CoreScrollView::pageUp(ui::Responder*) {
    pageStep(-1);
    return true;
}

bool CoreScrollView::scrollPageDown(ui::Responder* sender) {
    return pageDown(sender);
}

bool CoreScrollView::scrollPageUp(ui::Responder* sender) {
    return pageUp(sender);
}

bool CoreScrollView::moveToBeginningOfDocument(ui::Responder*) {
    scrollToY(scrollRange().minY(), true);
    return true;
}

bool CoreScrollView::moveToEndOfDocument(ui::Responder*) {
    scrollToY(scrollRange().maxY(), true);
    return true;
}

bool CoreScrollView::scrollToBeginningOfDocument(ui::Responder* sender) {
    return moveToBeginningOfDocument(sender);
}

bool CoreScrollView::scrollToEndOfDocument(ui::Responder* sender) {
    return moveToEndOfDocument(sender);
}

// Line actions call lineStep directly, so Option does not turn them into a jump as in moveDown and
// moveUp. Anything not matched here goes to the base class, whose answer is returned.
bool CoreScrollView::performAction(ui::Action action, ui::Responder* sender) {
    if (action == actions::scrollLineDown) {
        lineStep(1);
        return true;
    }
    if (action == actions::scrollLineUp) {
        lineStep(-1);
        return true;
    }
    if (action == actions::moveForward || action == actions::moveToEndOfParagraph)
        return pageDown(this);
    if (action == actions::moveBackward || action == actions::moveToBeginningOfParagraph)
        return pageUp(this);
    return CoreKitView::performAction(action, sender);
}

} // namespace tarvel::corekit::tables
