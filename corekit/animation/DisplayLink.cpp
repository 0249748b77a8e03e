#include "corekit/animation/DisplayLink.h"

#include <algorithm>

#include "corekit/animation/DisplayLinkManager.h"

namespace tarvel::corekit::anim {

std::shared_ptr<DisplayLink> DisplayLink::create() {
    return std::make_shared<DisplayLink>();
}

DisplayLink::~DisplayLink() {
    invalidate();
}

void DisplayLink::invalidate() {
    m_isValid = false;
    m_isPaused = true;
    DisplayLinkManager::shared().remove(this);
}

void DisplayLink::setTickHandler(TickHandler handler) {
    const bool had = static_cast<bool>(m_tickHandler);
    m_tickHandler = std::move(handler);
    if (!had && m_tickHandler) {
        // The link does not own itself: an aliasing pointer without a control block.
        addConsumer(std::shared_ptr<DisplayLinkConsumer>(std::shared_ptr<void>(), this));
    } else if (had && !m_tickHandler) {
        removeConsumer(this);
    }
}

void DisplayLink::addConsumer(std::shared_ptr<DisplayLinkConsumer> consumer) {
    m_isPaused = false;
    m_consumers.push_back(std::move(consumer));
    DisplayLinkManager::shared().add(shared_from_this());
}

void DisplayLink::removeConsumer(const DisplayLinkConsumer* consumer) {
    std::erase_if(m_consumers, [consumer](const auto& entry) { return entry.get() == consumer; });
    if (!m_isPaused && m_consumers.empty()) {
        m_isPaused = true;
        DisplayLinkManager::shared().remove(this);
    }
}

void DisplayLink::tick(DisplayLink* link) {
    if (!link || !m_tickHandler)
        return;
    // A copy, so a handler that clears or replaces itself does not destroy the closure it is running in.
    const TickHandler handler = m_tickHandler;
    handler(*link);
}

} // namespace tarvel::corekit::anim
