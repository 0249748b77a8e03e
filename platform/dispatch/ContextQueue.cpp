#include "platform/dispatch/ContextQueue.h"

#include <utility>

namespace tarvel::platform {

std::shared_ptr<ContextQueue> ContextQueue::create(GMainContext* context) {
    return std::make_shared<ContextQueue>(context);
}

ContextQueue::ContextQueue(GMainContext* context) : m_context(g_main_context_ref(context)) {
}

bool ContextQueue::post(Closure closure) {
    {
        std::lock_guard guard(m_lock);
        if (m_closed)
            return false;
        m_closures.push_back(std::move(closure));
        if (m_scheduled)
            return true;
        m_scheduled = true;
    }
    GSource* source = g_idle_source_new();
    // Default priority, not idle: posted work must not wait behind every other source of the context.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, dispatchOne, new std::weak_ptr<ContextQueue>(weak_from_this()),
                          [](gpointer data) { delete static_cast<std::weak_ptr<ContextQueue>*>(data); });
    g_source_attach(source, m_context.get());
    g_source_unref(source);
    return true;
}

void ContextQueue::close() {
    std::deque<Closure> dropped;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        dropped.swap(m_closures);
    }
    // Destroyed outside the lock: a closure's captures may post again or wake a waiter.
}

bool ContextQueue::isClosed() const {
    std::lock_guard guard(m_lock);
    return m_closed;
}

gboolean ContextQueue::dispatchOne(gpointer data) {
    auto self = static_cast<std::weak_ptr<ContextQueue>*>(data)->lock();
    if (!self)
        return G_SOURCE_REMOVE;
    return self->runNext() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool ContextQueue::runNext() {
    Closure closure;
    {
        std::lock_guard guard(m_lock);
        if (m_closures.empty()) {
            m_scheduled = false;
            return false;
        }
        closure = std::move(m_closures.front());
        m_closures.pop_front();
    }
    closure();
    closure = nullptr; // captures go before the next closure runs, so a waiter learns the closure has finished
    std::lock_guard guard(m_lock);
    if (m_closures.empty()) {
        m_scheduled = false;
        return false;
    }
    return true;
}

} // namespace tarvel::platform
