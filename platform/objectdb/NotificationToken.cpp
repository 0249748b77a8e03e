/*
 * Couples one observation to one movable owner: destruction, move-assignment and an explicit call
 * all pass through invalidate(), which may be repeated.
 */
#include "platform/objectdb/NotificationToken.h"

#include <utility>

#include "platform/objectdb/Observation.h"

namespace tarvel::platform {

NotificationToken::NotificationToken(std::shared_ptr<Observation> observation) : m_observation(std::move(observation)) {
}

NotificationToken::~NotificationToken() {
    invalidate();
}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        // The observation held so far must end first; overwriting the pointer alone could leave it
        // running through another holder.
        invalidate();
        m_observation = std::move(other.m_observation);
    }
    return *this;
}

void NotificationToken::invalidate() {
    if (m_observation)
        m_observation->invalidate();
    m_observation.reset();
}

bool NotificationToken::isValid() const {
    return m_observation && m_observation->isValid();
}

} // namespace tarvel::platform
