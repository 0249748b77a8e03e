#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ui/Event.h"

namespace tarvel::ui {

// A local event monitor: called for each event of its mask before the window dispatches it; it answers the event
// to go on with (the same, or another) or nothing to consume it. The token removes the monitor when it is reset or
// destroyed. Thread: main (checked).
class EventMonitor final {
public:
    using Handler = std::function<std::optional<Event>(const Event&)>;

    [[nodiscard]] static EventMonitor addLocalMonitor(std::uint64_t mask, Handler handler);
    // Runs the monitors, in the order added, on the event; nothing when one consumed it.
    static std::optional<Event> runLocalMonitors(Event event);

    // While one lives, the next run passes its event through untouched: for an event the monitors have seen
    // already (the host runs them before GTK offers an event to a native child, which may leave it to the host).
    class AlreadyMonitored final {
    public:
        AlreadyMonitored();
        ~AlreadyMonitored();
        AlreadyMonitored(const AlreadyMonitored&) = delete;
        AlreadyMonitored& operator=(const AlreadyMonitored&) = delete;
    };

    EventMonitor() = default;
    EventMonitor(EventMonitor&& other) noexcept;
    EventMonitor& operator=(EventMonitor&& other) noexcept;
    ~EventMonitor();

    void remove();
    bool isActive() const { return m_id != 0; }

private:
    explicit EventMonitor(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};

} // namespace tarvel::ui
