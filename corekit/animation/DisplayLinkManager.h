#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "corekit/animation/CoreDisplayLink.h"

namespace tarvel::ui {
class DisplayLinkSource;
}

namespace tarvel::corekit::anim {

class DisplayLink;
class DisplayLinkConsumer;

inline constexpr std::string_view kDisplayLinkManagerPaused = "DisplayLinkManager.Paused";

// The process's one platform link and the registered client links. The platform link runs only while a link is
// registered; each refresh runs one tick over every registered link inside one transaction with actions disabled, so
// all values of a frame are written together. "DisplayLinkManager.Paused" goes out on the default notification centre
// when the last link leaves. Without a source (headless, until the host installs one) links register but never tick.
// Thread: main.
class DisplayLinkManager final {
public:
    static DisplayLinkManager& shared(); // never destroyed

    DisplayLinkManager() = default;
    DisplayLinkManager(const DisplayLinkManager&) = delete;
    DisplayLinkManager& operator=(const DisplayLinkManager&) = delete;

    // The host installs its frame-clock source at start; tests a manual one, and none again when done. A running
    // manager moves to a new platform link on the new source.
    void setSource(ui::DisplayLinkSource* source);

    void add(const std::shared_ptr<DisplayLink>& link);
    void remove(const DisplayLink* link);
    void compactLinks();
    std::vector<std::weak_ptr<DisplayLink>> linksRemoving(const DisplayLink* link) const;
    void updatePlatformLink();
    void makePlatformLink();
    void tick();

    bool isPaused() const { return m_isPaused; }
    const CoreDisplayLink* platformLink() const { return m_platformLink.get(); }
    std::size_t linkCount() const { return m_links.size(); } // entries, dead ones included until compacted

    // What every reader of the platform rate takes: the platform link's, 60 without one.
    int fps() const;

private:
    void tickConsumers(DisplayLink& link);

    ui::DisplayLinkSource* m_source = nullptr;
    std::unique_ptr<CoreDisplayLink> m_platformLink;
    std::vector<std::weak_ptr<DisplayLink>> m_links;
    std::vector<std::shared_ptr<DisplayLink>> m_linksCreatedWhileTicking;
    bool m_isPaused = true;
    bool m_isTicking = false;
    bool m_inTick = false; // a refresh that arrives inside a tick merges into it
    // Reused every frame, so a tick does not allocate once they have grown.
    std::vector<std::weak_ptr<DisplayLink>> m_tickLinks;
    std::vector<std::shared_ptr<DisplayLinkConsumer>> m_tickConsumers;
};

} // namespace tarvel::corekit::anim
