#include "corekit/animation/Animator.h"

namespace tarvel::corekit::anim {

Animator::~Animator() {
    m_displayLink->invalidate();
}

void Animator::addAction(std::shared_ptr<AnimatorActionBase> action) {
    if (m_cancelled)
        return;
    action->setAnimator(weak_from_this());
    m_actions.push_back(std::move(action));
}

void Animator::start() {
    for (const auto& action : m_actions)
        action->start();
}

void Animator::cancel() {
    m_cancelled = true;
    for (const auto& action : m_actions)
        action->cancel();
}

} // namespace tarvel::corekit::anim
