#include "platform/support/Monitor.h"

#include "platform/support/Check.h"

namespace tarvel {

void Monitor::enter() const {
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = 1;
}

void Monitor::leave() const {
    TARVEL_CHECK(isHeldByCurrentThread());
    if (--m_depth > 0)
        return;
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

} // namespace tarvel
