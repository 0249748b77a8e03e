#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace tarvel::corekit::anim {

class DisplayLink;

// Called on every display tick while registered with a link; the link is the one ticking (absent for the immediate
// tick of a released drag).
class DisplayLinkConsumer {
public:
    virtual ~DisplayLinkConsumer() = default;
    virtual void tick(DisplayLink* link) = 0;
};

// A client's tick source: registered with the display link manager while it has consumers, so an idle program has
// no running platform link. Holds its consumers strongly (a running animation lives in its link's list until it
// finishes); the manager holds the link weakly. Thread: main.
class DisplayLink final : public DisplayLinkConsumer, public std::enable_shared_from_this<DisplayLink> {
public:
    using TickHandler = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create();
    DisplayLink() = default;
    ~DisplayLink() override; // invalid and paused, then out of the manager
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // From none to a closure: the link consumes itself and registers; back to none: it stops being its own consumer.
    void setTickHandler(TickHandler handler);
    const TickHandler& tickHandler() const { return m_tickHandler; }

    void addConsumer(std::shared_ptr<DisplayLinkConsumer> consumer); // appends without looking for an entry
    void removeConsumer(const DisplayLinkConsumer* consumer);        // every entry of it; pauses when none is left
    const std::vector<std::shared_ptr<DisplayLinkConsumer>>& consumers() const { return m_consumers; }

    bool isValid() const { return m_isValid; }
    bool isPaused() const { return m_isPaused; }
    // An animator going away does this before it lets its link go, so its remaining actions never tick again.
    void invalidate();

    void tick(DisplayLink* link) override;

private:
    TickHandler m_tickHandler;
    std::vector<std::shared_ptr<DisplayLinkConsumer>> m_consumers;
    bool m_isValid = true;
    bool m_isPaused = false;
};

} // namespace tarvel::corekit::anim
