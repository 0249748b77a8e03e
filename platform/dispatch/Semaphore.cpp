#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {

Semaphore::Semaphore(long value) : m_value(value) {
}

void Semaphore::wait() {
    std::unique_lock guard(m_lock);
    if (--m_value >= 0)
        return;
    m_wake.wait(guard, [this] { return m_wakeups > 0; });
    --m_wakeups;
}

bool Semaphore::waitUntil(Clock::time_point deadline) {
    std::unique_lock guard(m_lock);
    if (--m_value >= 0)
        return true;
    if (m_wake.wait_until(guard, deadline, [this] { return m_wakeups > 0; })) {
        --m_wakeups;
        return true;
    }
    // Timed out with no signal for us: stop counting as a waiter, so the next signal raises the count instead.
    ++m_value;
    return false;
}

bool Semaphore::signal() {
    std::lock_guard guard(m_lock);
    if (++m_value > 0)
        return false;
    ++m_wakeups;
    m_wake.notify_one();
    return true;
}

} // namespace tarvel::platform
