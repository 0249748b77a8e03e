#include "corekit/animation/AnimatableViewAnimator.h"

#include <cmath>

#include "corekit/animation/Animator_View.h"

namespace tarvel::corekit::anim {

bool AnimatableViewAnimator::Checker::isAnimating() const {
    auto object = view.lock();
    if (!object)
        return false;
    using V = Animator::View;
    const auto running = [&](V::Map& map) {
        auto animation = map.current(*object);
        return animation && animation->isRunning();
    };
    return running(V::alphaAnimations()) || running(V::transform3DAnimations()) ||
           running(V::sublayerTransform3DAnimations()) || running(V::geometryAnimations());
}

AnimatableViewAnimator::AnimatableViewAnimator(const std::shared_ptr<ui::AnimatableView>& object) : m_view(object) {
    if (!object)
        return;
    auto backing = object->backingView();
    seed(backing ? *backing : *object);
}

void AnimatableViewAnimator::seed(const ui::AnimatableView& source) {
    const ui::Rect frame = source.frame();
    m_origin = frame.origin;
    m_center = source.center();
    m_frame = frame;
    m_transform3D = source.transform3D();
    m_sublayerTransform3D = source.sublayerTransform3D();
    m_alpha = source.alpha();
}

void AnimatableViewAnimator::setAlpha(double alpha) {
    const double old = m_alpha;
    m_alpha = alpha;
    alphaDidChange(old);
}

void AnimatableViewAnimator::setTransform3D(const ui::Transform3D& transform) {
    const ui::Transform3D old = m_transform3D;
    m_transform3D = transform;
    transform3DDidChange(old);
}

void AnimatableViewAnimator::setSublayerTransform3D(const ui::Transform3D& transform) {
    const ui::Transform3D old = m_sublayerTransform3D;
    m_sublayerTransform3D = transform;
    sublayerTransform3DDidChange(old);
}

void AnimatableViewAnimator::setFrame(ui::Rect frame) {
    const ui::Rect old = m_frame;
    m_frame = frame;
    frameDidChange(old);
}

void AnimatableViewAnimator::alphaDidChange(double old) {
    auto view = m_view.lock();
    if (!view)
        return;
    if (!Animator::View::alphaAnimations().current(*view) && m_alpha == old)
        return;
    run(Animator::View::Alpha::make(view, m_alpha, delay));
}

void AnimatableViewAnimator::transform3DDidChange(const ui::Transform3D& old) {
    auto view = m_view.lock();
    if (!view)
        return;
    if (!Animator::View::transform3DAnimations().current(*view) && m_transform3D == old)
        return;
    run(Animator::View::Transform3D::make(view, m_transform3D, delay));
}

void AnimatableViewAnimator::sublayerTransform3DDidChange(const ui::Transform3D& old) {
    auto view = m_view.lock();
    if (!view)
        return;
    if (!Animator::View::sublayerTransform3DAnimations().current(*view) && m_sublayerTransform3D == old)
        return;
    run(Animator::View::SublayerTransform3D::make(view, m_sublayerTransform3D, delay));
}

void AnimatableViewAnimator::frameDidChange(ui::Rect old) {
    auto view = m_view.lock();
    if (!view)
        return;
    if (Animator::View::geometryAnimations().current(*view)) {
        run(Animator::View::Frame::make(view, m_frame, delay));
        return;
    }
    if (m_frame == old)
        return;
    // A move alone never touches the size.
    if (m_frame.size == old.size)
        run(Animator::View::Origin::make(view, m_frame.origin, delay));
    else
        run(Animator::View::Frame::make(view, m_frame, delay));
}

template <typename A> void AnimatableViewAnimator::run(const std::shared_ptr<A>& animation) {
    const auto& animator = animation->animator;
    if (!animator)
        return;
    if (stiffness) {
        animator->setStiffness(*stiffness);
        animator->setDampiness(dampiness ? *dampiness : 2 * std::sqrt(*stiffness));
    } else if (dampiness) {
        animator->setDampiness(*dampiness);
    }
    animation->completionHandler = completionHandler;
    animator->start();
}

void springAlpha(const std::shared_ptr<ui::AnimatableView>& object, double target, double stiffness,
                 std::optional<double> dampiness) {
    AnimatableViewAnimator spring(object);
    spring.stiffness = stiffness;
    spring.dampiness = dampiness;
    spring.setAlpha(target);
}

} // namespace tarvel::corekit::anim
