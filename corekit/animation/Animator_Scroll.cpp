/*
 * Runs one spring animation of the scroll position at a time, replacing animator and action
 * together on each start. Starting goes through cancel, which clears the tick and drag-end
 * handlers, so the owner must set them after start.
 */
#include "corekit/animation/Animator_Scroll.h"

namespace tarvel::corekit::anim {

std::shared_ptr<Animator::Scroll> Animator::Scroll::create(std::weak_ptr<Owner> owner) {
    return std::make_shared<Scroll>(std::move(owner));
}

void Animator::Scroll::start(std::optional<double> target) {
    auto owner = m_owner.lock();
    if (!owner)
        return;
    // Read before cancel drops the old action; otherwise the new run would begin at rest.
    const double velocity = m_action ? m_action->position.velocity : 0;
    cancel();
    m_animator = Animator::create();
    m_animator->setStiffness(kStiffness);
    m_animator->setDampiness(kDampiness);
    m_action = ScrollAction::create(owner->undampedY(), target);
    m_action->position.velocity = velocity;
    if (velocity != 0)
        m_action->position.direction = velocity > 0 ? 1 : -1;
    // A weak reference, because this object owns the action that stores the lambda, and a strong
    // one would form a cycle.
    std::weak_ptr<Scroll> weak = weak_from_this();
    m_action->tickHandler = [weak](ScrollAction& action) {
        auto self = weak.lock();
        if (!self || self->m_action.get() != &action)
            return;
        if (self->tickHandler)
            self->tickHandler(action);
    };
    m_animator->addAction(m_action);
    if (target)
        m_animator->start();
}

void Animator::Scroll::cancel() {
    if (m_animator)
        m_animator->cancel();
    if (m_action && m_action->doneHandler) {
        // Moved out first, so the handler cannot run twice for one action.
        auto handler = std::move(m_action->doneHandler);
        m_action->doneHandler = nullptr;
        handler(*m_action);
    }
    m_animator = nullptr;
    m_action = nullptr;
    dragDidEndHandler = nullptr;
    tickHandler = nullptr;
}

} // namespace tarvel::corekit::anim
