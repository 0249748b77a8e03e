#include "corekit/animation/DisplayLink.h"

#include <algorithm>

#include "corekit/animation/DisplayLinkManager.h"

namespace tarvel::corekit::anim {

std::shared_ptr<DisplayLink> DisplayLink::create() {
    return std::make_shared<DisplayLink>();
}

DisplayLink::~DisplayLink() {
    invalidate();
    // Gone in the middle of a tick: its pass ends here, and its consumers live until the tick ends, as the one
    // whose handler let this link go is still running.
    auto& manager = DisplayLinkManager::shared();
    manager.linkDestroyed(this);
    for (auto& consumer : m_consumers)
        manager.letGo(std::move(consumer));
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
    auto& manager = DisplayLinkManager::shared();
    const auto kept = std::stable_partition(m_consumers.begin(), m_consumers.end(),
                                            [consumer](const auto& entry) { return entry.get() != consumer; });
    std::vector<std::shared_ptr<DisplayLinkConsumer>> gone(std::make_move_iterator(kept),
                                                           std::make_move_iterator(m_consumers.end()));
    m_consumers.erase(kept, m_consumers.end());
    if (!m_isPaused && m_consumers.empty()) {
        m_isPaused = true;
        manager.remove(this);
    }
    // Last, as their going may take this link with it.
    for (auto& entry : gone)
        manager.letGo(std::move(entry));
}

void DisplayLink::tick(DisplayLink* link) {
    if (!link || !m_tickHandler)
        return;
    // A copy, so a handler that clears or replaces itself does not destroy the closure it is running in; and the
    // link held, as a handler may let go of its owner.
    const TickHandler handler = m_tickHandler;
    const auto held = link->shared_from_this();
    handler(*link);
}

} // namespace tarvel::corekit::anim
