/*
 * Draws a scroll indicator from layers and turns knob drags and slot clicks into scrolling of its
 * scroll view. The position comes in through setDoubleValue and setKnobProportion, and layoutKnob
 * turns both into the knob's frame. The overlay style starts hidden, is shown by flash, fades
 * after a delay and widens under the pointer; the other style changes just the knob's opacity on
 * hover. Delayed steps run on the main queue, hold the scroller weakly and check a flag or number
 * first, so a later event can call them off.
 */
#include "corekit/tables/CoreScroller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/tables/CoreScrollView.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::tables {
namespace {

bool hasNaN(const ui::Rect& r) {
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) || std::isnan(r.size.height);
}

// The platform's centerScanRect: edges on device pixels.
ui::Rect alignedToPixels(const ui::Rect& r, double scale) {
    // Both edges are rounded and the size follows from them: at scale 1, 0.4 to 10.7 becomes 0 to
    // 11, where rounding the length 10.3 by itself would give 10 and move the far edge.
    const double x0 = ui::roundToScale(r.minX(), scale), y0 = ui::roundToScale(r.minY(), scale);
    const double x1 = ui::roundToScale(r.maxX(), scale), y1 = ui::roundToScale(r.maxY(), scale);
    return ui::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool isFullyShown(double alpha) {
    return alpha == 1;
}

// 0.99 is a float in the layer: compare at its precision.
bool isShownUnwidened(double alpha) {
    return static_cast<float>(alpha) == 0.99f;
}

} // namespace

// The layers.

CoreScroller::Slot::Slot() : m_line(std::make_shared<Layer>()) {
    addSublayer(m_line);
}

void CoreScroller::Slot::setFrame(ui::Rect frame) {
    Layer::setFrame(frame);
    m_line->setFrame(ui::Rect(0, 0, 1, frame.height()));
}

void CoreScroller::Knob::setFrame(ui::Rect frame) {
    // A NaN in any part leaves the last usable frame in place.
    if (hasNaN(frame))
        return;
    Layer::setFrame(frame);
    setCornerRadius(frame.width() / 2);
}

// The scroller.

std::shared_ptr<CoreScroller> CoreScroller::create(CoreScrollView& scrollView) {
    return std::make_shared<CoreScroller>(scrollView, ui::preferredScrollerStyle());
}

CoreScroller::CoreScroller(CoreScrollView& scrollView, ui::ScrollerStyle style)
    : CoreKitView(ui::Rect(scrollView.bounds().maxX() - ui::scrollerWidth(style), scrollView.bounds().minY(),
                           ui::scrollerWidth(style), scrollView.bounds().height())),
      m_scrollView(&scrollView), m_background(std::make_shared<Background>()), m_knob(std::make_shared<Knob>()),
      m_slot(std::make_shared<Slot>()), m_style(style) {
    auto own = std::make_shared<Layer>();
    own->setOpaque(false);
    setLayer(std::move(own));
    // The free left margin keeps the scroller at the right edge when the scroll view widens.
    setAutoresizingMask(Autoresizing::minXMargin | Autoresizing::heightSizable);
    const ui::Rect b = bounds();
    m_background->setFrame(b);
    m_slot->setFrame(b);
    m_knob->setFrame(b);
    m_background->addSublayer(m_slot);
    m_background->addSublayer(m_knob);
    layer()->addSublayer(m_background);
    if (isOverlayScroller()) {
        setGeometry(kCollapsedX, kCollapsedWidth, 0);
        setAlpha(0); // hidden until the content scrolls
    } else {
        m_slot->line()->setHidden(true);
        m_knob->setOpacity(static_cast<float>(kRestingKnobOpacity));
    }
}

std::weak_ptr<CoreScroller> CoreScroller::weakScroller() {
    return std::static_pointer_cast<CoreScroller>(shared_from_this());
}

// Never less than the visible height: content of 300 in a view of 500 counts as 500, so the scroll
// range comes out as 0 and callers take the content as fitting.
double CoreScroller::effectiveContentHeight(const CoreScrollView& view) const {
    return std::max(view.contentRect().height(), view.bounds().height());
}

bool CoreScroller::mouseInside() const {
    auto window = this->window();
    if (!window)
        return false;
    return bounds().contains(convertPointFromView(window->mouseLocationOutsideOfEventStream(), nullptr));
}

// Moves the background sideways and keeps its y and height. The knob is not refitted here, so
// flash and expandForHover call layoutKnob afterwards.
void CoreScroller::setGeometry(double x, double width, double slotOpacity) {
    ui::Rect f = m_background->frame();
    f.origin.x = x;
    f.size.width = width;
    m_background->setFrame(f);
    m_slot->setFrame(m_background->bounds());
    m_slot->setOpacity(static_cast<float>(slotOpacity));
}

void CoreScroller::cancelAlphaAnimation() {
    // The weak pointer is empty while no shared_ptr owns the scroller, as during construction; the
    // call then does nothing, where shared_from_this would throw.
    auto self = std::static_pointer_cast<ui::View>(weak_from_this().lock());
    if (!self)
        return;
    anim::AnimatableViewAnimator cancel(self);
    cancel.setAlpha(std::numeric_limits<double>::max()); // the cancel value: stops where it stands
}

void CoreScroller::setDoubleValue(double value) {
    m_doubleValue = std::clamp(value, 0.0, 1.0);
    layoutKnob();
}

void CoreScroller::setKnobProportion(double proportion) {
    m_knobProportion = std::clamp(proportion, 0.0, 1.0);
    layoutKnob();
    auto* view = scrollView();
    if (view && isOverlayScroller() && effectiveContentHeight(*view) <= view->bounds().height()) {
        // A fade still running could overwrite the zero, so it is stopped first.
        cancelAlphaAnimation();
        setAlpha(0);
    }
}

// Places the knob by value over the room it leaves on the track. On a track of 500, a proportion
// of 0.2 gives a knob of 100, if the minimum is shorter, and a value of 0.5 puts it 200 below the
// track's top. Content that fits gives length 0. Implicit layer actions are off so that the knob
// does not trail behind the scroll.
void CoreScroller::layoutKnob() {
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);
    const double e = knobEndsInset();
    ui::Rect track = m_background->bounds().insetBy(e, e);
    if (!track.isNull()) {
        track.origin.x += 1;
        track.size.width = std::max(0.0, track.size.width - 1);
    } else {
        // An inset too large for the background leaves a null rectangle; an empty track in the
        // middle keeps the sums below finite.
        track = ui::Rect(m_background->bounds().midX(), m_background->bounds().midY(), 0, 0);
    }
    auto* view = scrollView();
    double length = 0;
    if (view && effectiveContentHeight(*view) > view->bounds().height())
        length = std::max(track.height() * m_knobProportion, kMinimumKnobLength);
    const double y = track.minY() + m_doubleValue * (track.height() - length);
    m_knob->setFrame(alignedToPixels(ui::Rect(track.minX(), y, track.width(), length), screenScale()));
    ui::Transaction::commit();
}

void CoreScroller::updateColors() {
    auto* view = scrollView();
    const bool white = view && view->indicatorStyle() == CoreScrollViewIndicatorStyle::white;
    m_knob->setBackgroundColor(white ? ui::Color::grey(1, 0.8) : ui::Color::grey(0, 0.5));
    m_slot->setBackgroundColor(ui::Color::grey(1, 0));
    m_slot->line()->setBackgroundColor(ui::Color::grey(white ? 1 : 0, 0));
}

// Visibility.

void CoreScroller::flash() {
    auto* view = scrollView();
    if (!(m_knobProportion > 0 && m_knobProportion < 1) || !isOverlayScroller() || !view ||
        effectiveContentHeight(*view) <= view->bounds().height())
        return;
    // The hide timer restarts before the early return, so scrolling on keeps a fully shown
    // scroller up.
    scheduleHide();
    if (isFullyShown(alpha()))
        return;
    cancelAlphaAnimation();
    if (mouseInside()) {
        if (isShownUnwidened(alpha())) {
            // expandForHover needs an alpha of exactly 1 and m_shouldGrow, so both are set before
            // it.
            setAlpha(1);
            m_shouldGrow = true;
            expandForHover();
        } else {
            setGeometry(0, width(), 1);
        }
    } else {
        setGeometry(kCollapsedX, kCollapsedWidth, 0);
    }
    layoutKnob();
    setAlpha(1); // a live resize would show 0.99; the host has none
}

void CoreScroller::scheduleHide() {
    if (!isOverlayScroller())
        return;
    // Each call takes a new number and voids older timers: after calls 4 and 5, timer 4 finds
    // m_hider at 5 and returns, and timer 5 hides. Zero means that none is pending.
    const std::uint64_t hider = m_hider = ++m_lastHider;
    auto weak = weakScroller();
    platform::MainQueue::asyncAfter(kHideDelay, [weak, hider] {
        // The platform's timer hands its work to the main queue; a delayed post is both in one.
        auto self = weak.lock();
        if (!self || self->m_hider != hider)
            return;
        self->hide();
        self->m_hider = 0;
    });
}

void CoreScroller::hide() {
    if (!isOverlayScroller())
        return;
    // Under the pointer a fully shown scroller stays and no new timer is set; mouseExited
    // schedules the next hide.
    if (isFullyShown(alpha()) && mouseInside())
        return;
    if (alpha() > 0) {
        anim::AnimatableViewAnimator animator(std::static_pointer_cast<ui::View>(shared_from_this()));
        animator.stiffness = kHoverStiffness;
        animator.setAlpha(0);
    }
}

void CoreScroller::expandForHover() {
    if (!isOverlayScroller() || !m_shouldGrow)
        return;
    // The flag is used up even if the next test fails. Widening needs a fully shown scroller whose
    // background is still inset from the left.
    m_shouldGrow = false;
    if (!isFullyShown(alpha()) || !(m_background->frame().minX() > 0))
        return;
    m_enterAnimator = anim::Animator::create();
    m_enterAnimator->setStiffness(kWidenStiffness);
    m_enterAnimator->setDampiness(kWidenDampiness);
    // Four components in one value: background x, slot opacity, background width, unused.
    const ui::Rect from(m_background->frame().minX(), m_slot->opacity(), m_background->frame().width(), 0);
    auto action = anim::Animator::Action<ui::Rect>::create(from, ui::Rect(0, 1, width(), 0));
    auto weak = weakScroller();
    action->tickHandler = [weak](anim::Animator::Action<ui::Rect>& running) {
        auto self = weak.lock();
        if (!self)
            return;
        const ui::Rect& v = running.position.current;
        // origin.y carries the slot opacity here, so one spring moves all three values together;
        // the knob is then refitted to the new width.
        self->setGeometry(v.origin.x, v.size.width, v.origin.y);
        self->layoutKnob();
    };
    m_enterAnimator->addAction(action);
    m_enterAnimator->start();
}

// Hover.

void CoreScroller::afterHoverDelay(void (CoreScroller::*step)()) {
    // The step checks its own flag when it runs, so a pointer that turned back during the delay
    // causes no late change.
    auto weak = weakScroller();
    platform::MainQueue::asyncAfter(kHoverDelay, [weak, step] {
        if (auto self = weak.lock())
            (self.get()->*step)();
    });
}

void CoreScroller::showForHover() {
    if (!m_shouldShow)
        return;
    m_shouldShow = false;
    springKnobOpacity(1);
}

void CoreScroller::dimForHover() {
    if (!m_shouldHide)
        return;
    m_shouldHide = false;
    springKnobOpacity(kRestingKnobOpacity);
}

void CoreScroller::springKnobOpacity(double opacity) {
    anim::AnimatableViewAnimator animator(m_knob);
    animator.stiffness = kHoverStiffness;
    animator.setAlpha(opacity);
}

void CoreScroller::mouseEntered(const ui::Event&) {
    if (isOverlayScroller()) {
        m_shouldGrow = true;
        afterHoverDelay(&CoreScroller::expandForHover);
        return;
    }
    // Setting one flag clears the other: leaving within the delay voids the pending show, and
    // coming back voids the pending dim.
    m_shouldShow = true;
    m_shouldHide = false;
    afterHoverDelay(&CoreScroller::showForHover);
}

void CoreScroller::mouseExited(const ui::Event&) {
    if (isOverlayScroller()) {
        m_shouldGrow = false;
        scheduleHide();
        return;
    }
    m_shouldShow = false;
    m_shouldHide = true;
    afterHoverDelay(&CoreScroller::dimForHover);
}

// Tracking.

void CoreScroller::setFrame(ui::Rect frame) {
    CoreKitView::setFrame(frame);
    // The background spans the scroller's height, the slot its background, as their constraints would keep them.
    ui::Rect background = m_background->frame();
    // Just the height is taken over, since x and width belong to the collapsed or widened state.
    if (background.height() != bounds().height()) {
        background.size.height = bounds().height();
        m_background->setFrame(background);
        m_slot->setFrame(m_background->bounds());
        layoutKnob();
    }
    updateTrackingArea();
}

void CoreScroller::updateTrackingArea() {
    // The area starts at the scroller's own origin, so a move without a new size needs no new one.
    // assumeInside is set when the pointer is already there, so that its leaving is still
    // reported.
    if (bounds().size == m_sizeUsedForTracking)
        return;
    m_sizeUsedForTracking = bounds().size;
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea.get());
    m_trackingArea = std::make_shared<ui::TrackingArea>();
    m_trackingArea->rect = ui::Rect(ui::Point{}, bounds().size);
    m_trackingArea->options = ui::TrackingArea::mouseEnteredAndExited | ui::TrackingArea::mouseMoved |
                              ui::TrackingArea::activeAlways | (mouseInside() ? ui::TrackingArea::assumeInside : 0);
    m_trackingArea->owner = weak_from_this();
    addTrackingArea(m_trackingArea);
}

void CoreScroller::viewDidMoveToWindow() {
    CoreKitView::viewDidMoveToWindow();
    if (!window())
        return;
    updateColors();
    layoutKnob();
}

void CoreScroller::viewDidChangeBackingProperties() {
    CoreKitView::viewDidChangeBackingProperties();
    auto window = this->window();
    if (!window)
        return;
    const double scale = window->backingScaleFactor();
    for (const auto& l : {layer(), std::shared_ptr<ui::Layer>(m_background), std::shared_ptr<ui::Layer>(m_slot),
                          std::shared_ptr<ui::Layer>(m_knob)})
        l->setContentsScale(scale);
}

// The mouse.

void CoreScroller::mouseDown(const ui::Event& event) {
    auto* view = scrollView();
    if (alpha() <= 0 || !view || effectiveContentHeight(*view) <= view->bounds().height())
        return;
    const ui::Point location = convertPointFromView(event.locationInWindow, nullptr);
    // The knob's extent in the scroller: the background only moves sideways.
    const ui::Rect knob = m_knob->frame().offsetBy(m_background->frame().minX(), m_background->frame().minY());
    // Just y is tested, so a press beside the knob at its height still grabs it.
    if (location.y >= knob.minY() && location.y <= knob.maxY()) {
        m_drag.active = true;
        // The drag starts from the current value, so the knob does not jump to the pointer. For
        // content of 2000 in a view of 500, a value of 0.5 scrolls to 750 below the content's top.
        m_drag.value = m_doubleValue;
        m_drag.lastY = event.locationInWindow.y;
        view->willBeginDragging();
        const ui::Rect content = view->contentRect();
        view->scrollToY(content.minY() + (effectiveContentHeight(*view) - view->bounds().height()) * m_drag.value,
                        false);
        return;
    }
    clickInSlot(event, location);
}

void CoreScroller::mouseDragged(const ui::Event& event) {
    auto* view = scrollView();
    if (!m_drag.active || !view)
        return;
    // Window coordinates grow upwards; the platform's drag delta grows downwards.
    const double deltaY = m_drag.lastY - event.locationInWindow.y;
    m_drag.lastY = event.locationInWindow.y;
    const double e = knobEndsInset();
    // Pointer movement becomes a share of the knob's free way: a track of 500 and a proportion of
    // 0.2 leave 400, so 20 points down add 0.05. The value is not clamped, so a pull past an end
    // has to be paid back on the way in.
    const double travel = (frame().height() - 2 * e) * (1 - m_knobProportion);
    if (travel > 0)
        m_drag.value += deltaY / travel;
    const ui::Rect content = view->contentRect();
    view->scrollToY(content.minY() + (effectiveContentHeight(*view) - view->bounds().height()) * m_drag.value, false);
}

void CoreScroller::mouseUp(const ui::Event&) {
    endKnobDrag();
}

void CoreScroller::endKnobDrag() {
    if (!m_drag.active)
        return;
    // Cleared before the delegate is called, so a repeated call ends nothing twice. After a slot
    // click it was not set, and mouseUp does nothing.
    m_drag.active = false;
    auto* view = scrollView();
    if (!view)
        return;
    if (auto delegate = view->delegate()) {
        ui::Point target;
        delegate->scrollViewWillEndDragging(*view, ui::Point{}, &target);
    }
    view->didEndDragging(false);
}

// Relies on mouseDown having checked that a scroll view exists and has something to scroll.
void CoreScroller::clickInSlot(const ui::Event& event, ui::Point location) {
    auto* view = scrollView();
    const ui::Rect knob = m_knob->frame().offsetBy(m_background->frame().minX(), m_background->frame().minY());
    if (event.hasModifiers(ui::modifierFlags::option)) {
        const ui::Rect content = view->contentRect();
        // The knob travels the track, the scroller's height less the ends inset at both ends: dividing by the
        // scroller's whole height would leave the knob's centre short of the pointer.
        const double e = knobEndsInset();
        // Puts the knob's centre under the pointer: height 500, inset 2 and knob 96 leave a travel
        // of 400, and a click at 250 gives (250 - 50) / 400 = 0.5, half the scroll range.
        const double travel = frame().height() - 2 * e - knob.height();
        if (travel <= 0)
            return;
        const double y = content.minY() + (content.height() - view->bounds().height()) *
                                              ((location.y - (e + knob.height() / 2)) / travel);
        view->scrollToY(y, true);
        return;
    }
    // A plain click moves one page towards the pointer, however far from the knob it lands.
    if (location.y < knob.minY())
        view->scrollPageUp(this);
    else
        view->scrollPageDown(this);
}

} // namespace tarvel::corekit::tables
