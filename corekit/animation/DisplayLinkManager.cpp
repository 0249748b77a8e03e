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
    m_links.push_back(link);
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
    // Once per pause: a link that leaves again (an animator's link when the animator goes) announces nothing.
    if (m_links.empty() && !m_isPaused) {
        m_isPaused = true;
        updatePlatformLink();
        platform::NotificationCenter::defaultCenter().post(std::string(kDisplayLinkManagerPaused));
    }
}

std::vector<std::weak_ptr<DisplayLink>> DisplayLinkManager::linksRemoving(const DisplayLink* link) const {
    std::vector<std::weak_ptr<DisplayLink>> kept;
    kept.reserve(m_links.size());
    for (const auto& entry : m_links) {
        auto live = entry.lock();
        if (live && live.get() != link)
            kept.push_back(entry);
    }
    return kept;
}

void DisplayLinkManager::compactLinks() {
    std::erase_if(m_links, [](const auto& entry) { return entry.expired(); });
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
    consumers.assign(link.consumers().begin(), link.consumers().end());
    for (const auto& consumer : consumers)
        consumer->tick(&link);
    consumers.clear();
    m_tickConsumers = std::move(consumers);
}

void DisplayLinkManager::tick() {
    if (m_isPaused || m_inTick)
        return;
    m_inTick = true;
    ui::Transaction::begin();
    ui::Transaction::setDisableActions(true);

    m_isTicking = true;
    auto links = std::move(m_tickLinks);
    links.assign(m_links.begin(), m_links.end());
    bool metDead = false;
    for (const auto& entry : links) {
        auto link = entry.lock();
        if (!link) {
            metDead = true;
            continue;
        }
        if (link->isValid() && !link->isPaused())
            tickConsumers(*link);
    }
    links.clear();
    m_tickLinks = std::move(links);
    m_isTicking = false;

    // Registered during the first pass: not in its copy, so they tick here, once, in this same frame.
    auto created = std::move(m_linksCreatedWhileTicking);
    m_linksCreatedWhileTicking.clear();
    for (const auto& link : created)
        if (link->isValid() && !link->isPaused())
            tickConsumers(*link);
    if (metDead)
        compactLinks();

    ui::Transaction::commit();
    m_inTick = false;
}

} // namespace tarvel::corekit::anim
