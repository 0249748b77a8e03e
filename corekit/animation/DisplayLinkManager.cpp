#include "corekit/animation/DisplayLinkManager.h"

#include <algorithm>

#include "corekit/animation/DisplayLink.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Transaction.h"

namespace tarvel::corekit::anim {

DisplayLinkManager& DisplayLinkManager::shared() {
    static auto* manager = new DisplayLinkManager(); // links unregister from their destructors, also at exit
    return *manager;
}

void DisplayLinkManager::setSource(ui::DisplayLinkSource* source) {
    if (source == m_source)
        return;
    m_platformLink.reset(); // stops it and frees the old source's callback before another link takes a source
    m_source = source;
    if (!m_isPaused)
        updatePlatformLink();
}

void DisplayLinkManager::add(const std::shared_ptr<DisplayLink>& link) {
    compactLinks();
    m_links.push_back({link, link.get()});
    if (m_isTicking)
        m_linksCreatedWhileTicking.push_back(link);
    if (m_isPaused) {
        m_isPaused = false;
        updatePlatformLink();
    }
}

void DisplayLinkManager::remove(const DisplayLink* link) {
    compactLinks();
    m_links = linksRemoving(link);
    if (m_isTicking)
        for (auto& entry : m_tickLinks)
            if (entry == link)
                entry = nullptr;
    // Once per pause: a link that leaves again (an animator's link when the animator goes) announces nothing.
    if (m_links.empty() && !m_isPaused) {
        m_isPaused = true;
        updatePlatformLink();
        platform::NotificationCenter::defaultCenter().post(std::string(kDisplayLinkManagerPaused));
    }
}

std::vector<DisplayLinkManager::Entry> DisplayLinkManager::linksRemoving(const DisplayLink* link) const {
    std::vector<Entry> kept;
    kept.reserve(m_links.size());
    for (const auto& entry : m_links)
        if (!entry.weak.expired() && entry.link != link)
            kept.push_back(entry);
    return kept;
}

void DisplayLinkManager::compactLinks() {
    std::erase_if(m_links, [](const auto& entry) { return entry.weak.expired(); });
}

void DisplayLinkManager::letGo(std::shared_ptr<DisplayLinkConsumer> consumer) {
    if (m_inTick)
        m_letGo.push_back(std::move(consumer));
}

void DisplayLinkManager::updatePlatformLink() {
    compactLinks();
    if (m_isPaused) {
        if (m_platformLink) {
            m_platformLink->stop();
            m_platformLink->setCallback({});
        }
        return;
    }
    makePlatformLink();
    if (m_platformLink && !m_platformLink->isRunning())
        m_platformLink->start();
}

void DisplayLinkManager::makePlatformLink() {
    m_platformLink.reset(); // the old one lets go of the source first
    m_platformLink = CoreDisplayLink::create(m_source);
    if (m_platformLink)
        m_platformLink->setCallback([this] { tick(); }); // the manager is never destroyed
}

int DisplayLinkManager::fps() const {
    return m_platformLink ? m_platformLink->fps() : 60;
}

void DisplayLinkManager::tickConsumers(DisplayLink& link) {
    // A copy, so consumers may add and remove consumers during the pass. The scratch vector is taken, not shared:
    // a consumer's tick never starts another manager tick (m_inTick).
    auto consumers = std::move(m_tickConsumers);
    consumers.clear();
    for (const auto& consumer : link.consumers())
        consumers.push_back(consumer.get());
    m_passLink = &link;
    m_passLinkGone = false;
    for (auto* consumer : consumers) {
        consumer->tick(&link);
        if (m_passLinkGone)
            break; // the rest have no link to tick on; they are parked
    }
    m_passLink = nullptr;
    consumers.clear();
    m_tickConsumers = std::move(consumers);
}

void DisplayLinkManager::linkDestroyed(const DisplayLink* link) {
    if (link == m_passLink)
        m_passLinkGone = true;
}

void DisplayLinkManager::tick() {
    if (m_isPaused || m_inTick)
        return;
    m_inTick = true;
    m_frameTime = platform::Clock::current().now();
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);

    m_isTicking = true;
    m_tickLinks.clear();
    for (const auto& entry : m_links)
        m_tickLinks.push_back(entry.weak.expired() ? nullptr : entry.link);
    bool metDead = false;
    // By index: a link that leaves during the pass is cleared in place.
    for (std::size_t i = 0; i < m_tickLinks.size(); ++i) {
        DisplayLink* const entry = m_tickLinks[i];
        if (!entry) {
            metDead = true;
            continue;
        }
        // Not held: a reference per link and frame costs more than all else a step does. A consumer that may let
        // its link go holds it for itself, and the pass ends when it goes.
        if (entry->isValid() && !entry->isPaused())
            tickConsumers(*entry);
    }
    m_tickLinks.clear();
    m_isTicking = false;

    // Registered during the first pass: not in its copy, so they tick here, once, in this same frame.
    auto created = std::move(m_linksCreatedWhileTicking);
    m_linksCreatedWhileTicking.clear();
    for (const auto& link : created)
        if (link->isValid() && !link->isPaused())
            tickConsumers(*link);
    if (metDead)
        compactLinks();
    // What the links let go during the tick; their destructors may let go of more.
    while (!m_letGo.empty()) {
        const auto released = std::move(m_letGo);
        m_letGo.clear();
    }

    ui::Transaction::commit();
    m_frameTime.reset();
    m_inTick = false;
}

} // namespace tarvel::corekit::anim
