#include "platform/ui/EventMonitor.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/MainThread.h"

namespace tarvel::ui {
namespace {

struct Entry {
    std::uint64_t id;
    std::uint64_t mask;
    std::shared_ptr<EventMonitor::Handler> handler;
};

struct Registry {
    std::uint64_t lastId = 0;
    std::vector<Entry> entries;
};

Registry& registry() {
    static auto* const instance = new Registry; // main only; tokens may be destroyed after statics
    return *instance;
}

bool s_skipNextRun = false; // main

} // namespace

EventMonitor::AlreadyMonitored::AlreadyMonitored() {
    TARVEL_UI_ASSERT_MAIN();
    s_skipNextRun = true;
}

EventMonitor::AlreadyMonitored::~AlreadyMonitored() {
    s_skipNextRun = false;
}

EventMonitor EventMonitor::addLocalMonitor(std::uint64_t mask, Handler handler) {
    TARVEL_UI_ASSERT_MAIN();
    auto& r = registry();
    const auto id = ++r.lastId;
    r.entries.push_back({id, mask, std::make_shared<Handler>(std::move(handler))});
    return EventMonitor(id);
}

std::optional<Event> EventMonitor::runLocalMonitors(Event event) {
    TARVEL_UI_ASSERT_MAIN();
    if (std::exchange(s_skipNextRun, false))
        return event;
    // A copy: a handler may add or remove monitors; one removed before its turn is not called.
    const auto entries = registry().entries;
    for (const auto& entry : entries) {
        if (!(entry.mask & eventMask(event.type)))
            continue;
        const auto& live = registry().entries;
        if (std::none_of(live.begin(), live.end(), [&](const Entry& e) { return e.id == entry.id; }))
            continue;
        auto result = (*entry.handler)(event);
        if (!result)
            return std::nullopt;
        event = std::move(*result);
    }
    return event;
}

EventMonitor::EventMonitor(EventMonitor&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {
}

EventMonitor& EventMonitor::operator=(EventMonitor&& other) noexcept {
    if (this != &other) {
        remove();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

EventMonitor::~EventMonitor() {
    remove();
}

void EventMonitor::remove() {
    if (m_id == 0)
        return;
    TARVEL_UI_ASSERT_MAIN();
    std::erase_if(registry().entries, [id = m_id](const Entry& e) { return e.id == id; });
    m_id = 0;
}

} // namespace tarvel::ui
