/*
 * Shows a pull-to-refresh arrow on a round backdrop in a title container. Each call to update
 * takes the current pull and checks the states in a fixed order: a running refresh, a spin to wind
 * down, a release that triggers, and last the pull itself. The arrow view treats its alpha as a
 * rotation in turns, so the alpha springs that fade the backdrop also turn the arrow. While a
 * refresh runs, a display link adds to that rotation. The delegate is looked up anew through the
 * weakly held container and its item.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "corekit/animation/AnimatableValue.h"
#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/animation/SpinnerPose.h"
#include "corekit/base/CoreFace.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreShapeButton.h"
#include "corekit/navigation/CoreBarItem_Title.h"
#include "platform/dispatch/Clock.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::nav {
namespace {

using RefresherView = CoreBarItem::Title::RefresherView;

const ui::Rect kBackdropFrame(-12, 14, 24, 24);
constexpr double kBackdropY = 14;
constexpr double kFadeDistance = 20; // scrolled up this far, a running refresh's backdrop is gone

// Stops a spring that still drives the alpha and would otherwise overwrite a value set directly
// afterwards. On the image view it is the rotation that stops.
void cancelAlpha(const std::shared_ptr<ui::View>& view) {
    anim::AnimatableViewAnimator(view).setAlpha(anim::cancelAnimationValue<double>());
}

using anim::springAlpha;

ui::Color backdropColor(const CoreFace& face) {
    const ui::Color& button = face.navigationBar.button.normal;
    return button.withAlpha(button.rgba().alpha * 0.1);
}

} // namespace

std::shared_ptr<RefresherView> RefresherView::create(const std::shared_ptr<Container>& container) {
    // The refresher has no size and is only an anchor at the container's middle; the 24-point
    // backdrop starts at x = -12 and so is centred on it. Clipping to these empty bounds would
    // hide everything, and the two flexible margins keep the anchor centred when the container's
    // width changes.
    auto refresher = std::make_shared<RefresherView>(ui::Rect(container->bounds().midX(), 0, 0, 0));
    refresher->m_container = container;
    refresher->layer()->setMasksToBounds(false);
    container->addSubview(refresher);
    refresher->setAutoresizingMask(ui::View::Autoresizing::minXMargin | ui::View::Autoresizing::maxXMargin);

    auto& background = refresher->m_background;
    background = std::make_shared<Background>(kBackdropFrame);
    background->layer()->setCornerRadius(12);
    background->setAlpha(0);
    refresher->m_imageView = std::make_shared<ImageView>(ui::Rect(0, 0, 24, 24));
    background->addSubview(refresher->m_imageView);
    refresher->addSubview(background);
    background->setBackgroundColor(refresher->face()->navigationBar.title);
    refresher->adoptCustomView();
    return refresher;
}

RefresherView::RefresherView(ui::Rect frame) : CoreKitView(frame) {
}

std::shared_ptr<CoreBarItemTitleRefreshable> RefresherView::refreshDelegate() const {
    const auto container = m_container.lock();
    const auto item = container ? container->item() : nullptr;
    return item ? item->delegate.lock() : nullptr;
}

void RefresherView::adoptCustomView() {
    const auto delegate = refreshDelegate();
    if (!delegate)
        return;
    // Both subviews get the custom view: the backdrop then stays transparent, and the image view
    // passes its rotation on. A null answer leaves an earlier custom view in place.
    if (auto custom = delegate->customViewForTitleRefresher()) {
        m_background->customView = custom;
        m_imageView->customView = custom;
    }
}

void RefresherView::setRefreshing(bool refreshing) {
    // Drops the whole turns without changing the visible angle: 3.25 turns become 0.25 - 1 =
    // -0.75. The spring to 0 in stopSpin then carries the arrow forward through the rest of its
    // turn instead of unwinding it.
    if (m_refreshing && !refreshing)
        m_imageView->setAlpha(std::fmod(m_imageView->rotation(), 1.0) - 1);
    m_refreshing = refreshing;
}

void RefresherView::faceDidChange() {
    CoreKitView::faceDidChange();
    m_background->setBackgroundColor(backdropColor(*face()));
}

void RefresherView::update(bool tracking, double pull) {
    adoptCustomView();
    const auto delegate = refreshDelegate();
    // Without its owner nobody ends the refresh, so the spin winds down here.
    if (m_refreshing && !delegate)
        setRefreshing(false);

    if (m_refreshing) {
        m_ready = false;
        m_active = false;
        cancelAlpha(m_background);
        // Scrolled up by 5, -5 / -20 = 0.25 leaves an alpha of 0.75; from -20 on it is 0.
        m_background->setAlpha(pull >= 0 ? 1 : 1 - std::min(pull / -kFadeDistance, 1.0));
        if (!m_displayLink)
            startSpin();
        return;
    }
    // A link that outlives the refresh marks the one update that winds the spin down. Returning
    // here keeps the code below from cancelling the springs that stopSpin has just started.
    if (m_displayLink) {
        stopSpin();
        return;
    }
    // On release m_ready still holds what the last tracked update found. The delegate's answer
    // becomes m_refreshing, and the spin starts with the next update.
    if (!tracking && m_ready) {
        m_refreshing = delegate && delegate->titleRefresherDidTrigger();
        // A refused trigger is not asked again until the next pull reaches the threshold.
        if (!m_refreshing)
            m_ready = false;
        return;
    }
    // A pull begins only while tracking, but once begun it goes on after the release until the
    // pull is back at 0.
    if (!m_active) {
        m_active = tracking && pull > 0;
        if (m_active) {
            cancelAlpha(m_background);
            cancelAlpha(m_imageView);
            m_background->setAlpha(0);
            m_imageView->setAlpha(0);
        }
    }
    if (!delegate || !delegate->titleRefresherIsEnabled()) {
        cancelAlpha(m_background);
        cancelAlpha(m_imageView);
        m_background->setAlpha(0);
        m_imageView->setAlpha(0);
        m_ready = false;
        m_active = false;
        return;
    }
    if (!m_active)
        return;

    if (tracking) {
        const bool was = m_ready;
        // Worked out again on each tracked update, so pulling back below the threshold disarms the
        // release. The haptic marks just the upward crossing.
        m_ready = pull >= kReadyPull;
        if (m_ready && !was)
            ui::Haptics::perform(ui::Haptics::Pattern::generic, ui::Haptics::PerformanceTime::now);
    }
    if (ui::Rect frame = m_background->frame(); frame.minY() != kBackdropY) {
        frame.origin.y = kBackdropY;
        m_background->setFrame(frame);
    }
    // At half of kReadyPull the backdrop is half opaque and the arrow aims at 0.25 turns. Before
    // the pull is ready the target is at most 0.5; then it jumps to a full turn.
    const double p = std::clamp(pull / kReadyPull, 0.0, 1.0);
    cancelAlpha(m_background);
    m_background->setAlpha(p);
    if (!m_ready) {
        springAlpha(m_imageView, p * 0.5, 100);
        m_active = p > 0;
    } else {
        // 0.4 of critical damping: the arrow snaps round with a visible overshoot.
        springAlpha(m_imageView, 1.0, 50, 0.4 * 2 * std::sqrt(50.0));
    }
}

void RefresherView::startSpin() {
    m_displayLink = anim::DisplayLink::create();
    cancelAlpha(m_imageView);
    m_pose = anim::SpinnerPose::at(platform::Clock::current().now());
    // The refresher owns the link and the link its handler, so a strong capture would form a
    // cycle.
    std::weak_ptr<RefresherView> weak = std::static_pointer_cast<RefresherView>(shared_from_this());
    m_displayLink->setTickHandler([weak](anim::DisplayLink&) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (!self->refreshDelegate()) {
            self->update(false, 0);
            return;
        }
        // One turn a second, in the poses every spinner shares: a frame between two poses moves nothing.
        const std::int64_t pose = anim::SpinnerPose::at(platform::Clock::current().now());
        if (pose == self->m_pose)
            return;
        // Counting the poses passed, not the ticks, keeps the speed when frames are dropped: two
        // poses later adds 2 / kPerTurn turns.
        const double turns = static_cast<double>(pose - self->m_pose) / anim::SpinnerPose::kPerTurn;
        self->m_pose = pose;
        self->m_imageView->setAlpha(self->m_imageView->rotation() + turns);
    });
}

void RefresherView::stopSpin() {
    m_active = false;
    m_ready = false;
    // Moved out first, so m_displayLink is already empty while invalidate runs. The caller must
    // have checked that there is a link.
    const auto link = std::move(m_displayLink);
    link->invalidate(); // also takes it out of the manager, which stops the platform link when it was the last
    springAlpha(m_background, 0, 100);
    springAlpha(m_imageView, 0, 100);
}

// With a custom view the alpha last set is kept in m_dummy and reported here, while the real view,
// with the arrow inside it, stays at 0.
double RefresherView::Background::alpha() const {
    return customView.expired() ? CoreKitView::alpha() : m_dummy;
}

void RefresherView::Background::setAlpha(double alpha) {
    if (customView.expired()) {
        CoreKitView::setAlpha(alpha);
        return;
    }
    m_dummy = alpha;
    CoreKitView::setAlpha(0);
}

RefresherView::ImageView::ImageView(ui::Rect frame) : CoreKitView(frame) {
    setOpaque(false);
    layer()->setNeedsDisplayOnBoundsChange(true);
    setNeedsDisplay();
}

void RefresherView::ImageView::setAlpha(double alpha) {
    m_rotation = alpha;
    updateTransform();
}

void RefresherView::ImageView::updateTransform() {
    // 0.25 turns give pi / 2. The centre of the bounds, (12, 12) for a 24-point view, is moved to
    // the origin, turned and moved back, so the arrow spins in place.
    const double angle = m_rotation * 2 * std::numbers::pi;
    const ui::Point centre(bounds().midX(), bounds().midY());
    setTransform3D(ui::Transform3D::makeTranslation(-centre.x, -centre.y, 0)
                       .concat(ui::Transform3D::makeRotation(angle, 0, 0, 1))
                       .concat(ui::Transform3D::makeTranslation(centre.x, centre.y, 0)));
    if (const auto button = std::dynamic_pointer_cast<CoreShapeButton>(customView.lock()))
        button->shapeLayer()->setTransform(ui::Transform3D::makeRotation(angle, 0, 0, 1));
}

void RefresherView::ImageView::draw(ui::GraphicsContext& context, ui::Rect /*dirtyRect*/) {
    const double size = bounds().height();
    context.setFillColor(face()->navigationBar.button.normal);
    context.fillPath(Shape::syncArrowPath(std::nullopt, size, 1.5, 0.4), ui::GraphicsContext::FillRule::winding);
}

void RefresherView::ImageView::faceDidChange() {
    CoreKitView::faceDidChange();
    setNeedsDisplay();
}

} // namespace tarvel::corekit::nav
