#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "corekit/animation/CoreDisplayLink.h"
#include "platform/dispatch/Clock.h"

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
    // A registered link and its address, read without taking a reference while the link lives.
    struct Entry {
        std::weak_ptr<DisplayLink> weak;
        DisplayLink* link = nullptr;
    };
    std::vector<Entry> linksRemoving(const DisplayLink* link) const;
    void updatePlatformLink();
    void makePlatformLink();
    void tick();

    bool isPaused() const { return m_isPaused; }
    const CoreDisplayLink* platformLink() const { return m_platformLink.get(); }
    std::size_t linkCount() const { return m_links.size(); } // entries, dead ones included until compacted

    // What every reader of the platform rate takes: the platform link's, 60 without one.
    int fps() const;
    // A consumer a link lets go: inside a tick it lives until the tick ends, since the pass may still reach it and
    // the one being ticked is running; outside one it goes at once.
    void letGo(std::shared_ptr<DisplayLinkConsumer> consumer);
    // From a link's destructor: a link gone during its own pass ends the pass.
    void linkDestroyed(const DisplayLink* link);
    // While a tick runs, the clock's reading at its start: every value of a frame steps from the same moment, and
    // the clock is read once per frame instead of once per action.
    const std::optional<platform::Clock::TimePoint>& frameTime() const { return m_frameTime; }
    // Inside a tick, which is one transaction with actions disabled.
    bool isInTick() const { return m_inTick; }
    // The desktop's "animations off", which the host fills: then every spring and transition ends in its first
    // frame, at its final value, with its handlers as after a normal end; a drag still follows the pointer and a
    // fling still glides. On until the host says otherwise; a change reaches running animations at their next frame.
    bool animationsEnabled() const { return m_animationsEnabled; }
    void setAnimationsEnabled(bool enabled) { m_animationsEnabled = enabled; }

private:
    void tickConsumers(DisplayLink& link);

    ui::DisplayLinkSource* m_source = nullptr;
    std::unique_ptr<CoreDisplayLink> m_platformLink;
    std::vector<Entry> m_links;
    std::vector<std::shared_ptr<DisplayLink>> m_linksCreatedWhileTicking;
    bool m_isPaused = true;
    bool m_isTicking = false;
    bool m_inTick = false; // a refresh that arrives inside a tick merges into it
    bool m_animationsEnabled = true;
    std::optional<platform::Clock::TimePoint> m_frameTime;
    // Reused every frame, so a tick does not allocate once they have grown. Addresses, not references: every
    // frame would pay for them. A link that leaves during the pass is cleared from m_tickLinks, and a consumer let
    // go is parked in m_letGo, so each address stays good while the pass can reach it.
    std::vector<DisplayLink*> m_tickLinks;
    std::vector<DisplayLinkConsumer*> m_tickConsumers;
    std::vector<std::shared_ptr<DisplayLinkConsumer>> m_letGo;
    // The link whose consumers are being ticked, unowned: a consumer that may let it go before it is done with it
    // holds it itself; once it is gone the pass stops.
    const DisplayLink* m_passLink = nullptr;
    bool m_passLinkGone = false;
};

} // namespace tarvel::corekit::anim
