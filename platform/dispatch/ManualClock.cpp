#include "platform/dispatch/ManualClock.h"

#include <utility>

#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {
namespace {

// Real time a wait may block without an advance before it gives up as timed out.
constexpr auto kBackstop = std::chrono::seconds(60);

} // namespace

ManualClock::ManualClock() : m_now(std::chrono::hours(24)) {
}

ManualClock::~ManualClock() {
    std::unique_lock guard(m_lock);
    for (auto& [due, entry] : m_due) {
        if (auto* waiter = std::get_if<std::shared_ptr<Waiter>>(&entry)) {
            (*waiter)->fired = true;
            (*waiter)->semaphore->signal();
        }
    }
    m_due.clear();
    m_left.wait(guard, [this] { return m_waiting == 0; });
}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard guard(m_lock);
    return m_now;
}

void ManualClock::schedule(Duration delay, Closure closure) {
    std::lock_guard guard(m_lock);
    m_due.emplace(m_now + std::max(delay, Duration::zero()), std::move(closure));
    ++m_scheduled;
}

bool ManualClock::wait(Semaphore& semaphore, TimePoint deadline) {
    auto waiter = std::make_shared<Waiter>(Waiter{&semaphore});
    {
        std::lock_guard guard(m_lock);
        if (m_now >= deadline)
            return semaphore.waitUntil(std::chrono::steady_clock::now()); // takes what is there, never blocks
        m_due.emplace(deadline, waiter);
        ++m_waiting;
    }
    const bool signalled = semaphore.waitFor(kBackstop);
    std::lock_guard guard(m_lock);
    if (!waiter->fired) {
        for (auto it = m_due.begin(); it != m_due.end(); ++it) {
            if (const auto* entry = std::get_if<std::shared_ptr<Waiter>>(&it->second); entry && *entry == waiter) {
                m_due.erase(it);
                break;
            }
        }
    } else if (!signalled) {
        // The deadline came just after the backstop: its signal is in the count and must not stay there.
        semaphore.waitUntil(std::chrono::steady_clock::now());
    }
    --m_waiting;
    m_left.notify_all();
    // A real signal taken while the deadline also came leaves the clock's signal in the count in its place.
    return signalled && !waiter->fired;
}

void ManualClock::advance(Duration by) {
    std::unique_lock guard(m_lock);
    const TimePoint target = m_now + std::max(by, Duration::zero());
    while (!m_due.empty() && m_due.begin()->first <= target) {
        auto node = m_due.extract(m_due.begin());
        m_now = std::max(m_now, node.key());
        if (auto* waiter = std::get_if<std::shared_ptr<Waiter>>(&node.mapped())) {
            (*waiter)->fired = true;
            (*waiter)->semaphore->signal(); // the waiter cannot leave before it has the lock again
            continue;
        }
        --m_scheduled;
        Closure closure = std::move(std::get<Closure>(node.mapped()));
        guard.unlock(); // the closure may schedule, or ask now()
        closure();
        guard.lock();
    }
    m_now = target;
}

std::size_t ManualClock::scheduled() const {
    std::lock_guard guard(m_lock);
    return m_scheduled;
}

std::size_t ManualClock::waiting() const {
    std::lock_guard guard(m_lock);
    return m_waiting;
}

} // namespace tarvel::platform
