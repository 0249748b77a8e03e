#include "corekit/controls/CoreRefresherView.h"

#include <cmath>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "platform/ui/Haptics.h"

namespace tarvel::corekit {
namespace {

// Critical damping, 2·√stiffness, for the springs that must not overshoot.
constexpr double kCritical1000 = 63.245553203367585;
constexpr double kCritical500 = 44.721359549995796;
constexpr double kBounce500 = 13.416407864998739; // 0.3 of critical: the armed knob bounces
constexpr double kCritical100 = 20.0;
constexpr double kEdgeWidth = 4;

// Approaches the knob's width but never reaches it, so only the trigger gives the full knob.
double rubberBandHalfWidth(double progress) {
    const double k = CoreRefresherView::knobWidth;
    const double x = k * 0.5 * progress;
    if (k == 0)
        return x;
    const double c = 0.8 * std::abs(x);
    const double band = k * c / (k + c);
    return x < 0 ? -band : band;
}

} // namespace

std::shared_ptr<CoreRefresherView> CoreRefresherView::create(ui::Rect frame, double knobHeight) {
    auto view = std::make_shared<CoreRefresherView>(frame);
    view->m_knob->setFrame(ui::Rect(view->bounds().midX(), 0, 0, knobHeight));
    view->m_knob->setCornerRadius(knobHeight / 2);
    view->m_knob->setAlpha(0.5);
    view->layer()->addSublayer(view->m_knob);
    view->layer()->setMasksToBounds(false);
    view->updateColors();
    return view;
}

CoreRefresherView::CoreRefresherView(ui::Rect frame) : CoreKitView(frame), m_knob(std::make_shared<Knob>()) {
    setOpaque(false);
}

void CoreRefresherView::faceDidChange() {
    CoreKitView::faceDidChange();
    updateColors();
}

void CoreRefresherView::updateColors() {
    const ui::Color image = face()->navigationBar.image;
    m_knob->setBackgroundColor(image.withAlpha(image.rgba().alpha * 0.5));
}

void CoreRefresherView::setReady(bool ready) {
    const bool old = m_ready;
    m_ready = ready;
    readyDidChange(old);
}

void CoreRefresherView::readyDidChange(bool old) {
    if (old == m_ready)
        return;
    if (const auto owner = item())
        owner->refresherStateDidChange();
    anim::AnimatableViewAnimator(m_knob).setAlpha(m_ready ? 1.0 : 0.5);
}

void CoreRefresherView::setRefreshing(bool refreshing) {
    const bool old = m_refreshing;
    m_refreshing = refreshing;
    if (old != m_ready)
        if (const auto owner = item())
            owner->refresherStateDidChange();
}

bool CoreRefresherView::beginIfAllowed() {
    if (m_active)
        return true;
    const auto owner = item();
    const auto delegate = owner ? owner->refresherDelegate() : nullptr;
    m_active = delegate ? delegate->refresherShouldBegin(*owner) : true;
    if (!m_active)
        return false;
    if (const auto status = owner ? owner->refresherStatusView() : nullptr) {
        const ui::Rect area = status->bounds();
        ui::Rect own = frame();
        own.origin = {area.minX() + std::floor((area.width() - own.width()) / 2),
                      area.minY() + std::floor((area.height() - own.height()) / 2)};
        setFrame(own);
    }
    return true;
}

bool CoreRefresherView::startRefreshing(bool notify) {
    m_locked = true;
    setRefreshing(true);
    m_active = true;
    setReady(true);
    moveKnobToEdge(-1);
    if (notify)
        if (const auto owner = item())
            if (const auto delegate = owner->refresherDelegate())
                delegate->refresherDidTrigger(*owner);
    return true;
}

void CoreRefresherView::endRefreshing() {
    m_locked = false;
    setRefreshing(false);
    m_active = false;
    setReady(false);
    animateKnobFrame(bounds().midX(), 0, 1000, kCritical1000, nullptr);
}

void CoreRefresherView::update(bool isTracking, double p) {
    if (m_locked)
        return;
    if (!m_ready && !isTracking) {
        if (m_active)
            endRefreshing();
        return;
    }
    if (!m_active && !m_ready) {
        anim::AnimatableViewAnimator(m_knob).setAlpha(anim::cancelAnimationValue<double>());
        m_knob->setAlpha(0.5);
    }
    if (!beginIfAllowed())
        return;
    bool old = false;
    if (m_ready) {
        if (!isTracking) {
            startRefreshing(true);
            return;
        }
        old = true;
    } else if (isTracking && p >= 1.0) {
        ui::Haptics::perform(ui::Haptics::Pattern::generic, ui::Haptics::PerformanceTime::now);
    }
    m_ready = p >= 1.0;
    readyDidChange(old);
    if (p < 1.0)
        animateKnob(rubberBandHalfWidth(p), 1000, kCritical1000);
    else
        animateKnob(knobWidth * 0.5, 500, kBounce500);
}

void CoreRefresherView::animateKnob(double halfWidth, double stiffness, double dampiness,
                                    std::function<void(const std::shared_ptr<CoreRefresherView>&)> then) {
    animateKnobFrame(bounds().midX(), 2 * std::abs(halfWidth), stiffness, dampiness, std::move(then));
}

void CoreRefresherView::animateKnobFrame(double midX, double width, double stiffness, double dampiness,
                                         std::function<void(const std::shared_ptr<CoreRefresherView>&)> then) {
    const ui::Rect current = m_knob->frame();
    anim::AnimatableViewAnimator spring(m_knob);
    spring.stiffness = stiffness;
    spring.dampiness = dampiness;
    if (then) {
        std::weak_ptr<CoreRefresherView> weak = std::static_pointer_cast<CoreRefresherView>(shared_from_this());
        spring.completionHandler = [weak, then = std::move(then)](bool) {
            if (const auto self = weak.lock(); self && self->m_refreshing)
                then(self);
        };
    }
    spring.setFrame(ui::Rect(midX - width / 2, current.minY(), width, current.height()));
}

void CoreRefresherView::moveKnobToEdge(double direction) {
    const ui::Rect area = bounds();
    animateKnobFrame(
        direction < 0 ? area.minX() : area.maxX(), kEdgeWidth, 500, kCritical500,
        [direction](const std::shared_ptr<CoreRefresherView>& self) { self->moveKnobToCentre(-direction); });
}

void CoreRefresherView::moveKnobToCentre(double direction) {
    animateKnobFrame(bounds().midX(), knobWidth * 0.5, 100, kCritical100,
                     [direction](const std::shared_ptr<CoreRefresherView>& self) { self->moveKnobToEdge(direction); });
}

} // namespace tarvel::corekit
