#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <glib.h>

#include "platform/support/Handle.h"

namespace tarvel::platform {

using MainContextRef = Handle<GMainContext, g_main_context_unref>; // owns one reference

// The serial queue behind MainQueue and RunLoopThread: closures posted from any thread run on whichever thread
// iterates the context, one per dispatch and strictly in posting order. Our own list rather than one GLib source
// per closure, because GLib orders equal-priority sources by attachment only as an implementation detail, and one
// closure per dispatch lets a stop or a redraw in between. Thread: any (m_lock); folder-private.
class ContextQueue final : public std::enable_shared_from_this<ContextQueue> {
public:
    using Closure = std::function<void()>;

    static std::shared_ptr<ContextQueue> create(GMainContext* context); // takes a reference of its own
    GMainContext* context() const { return m_context.get(); }

    // Returns false, dropping the closure, once the queue is closed.
    bool post(Closure closure);
    // Drops what waits and every later post; a closure already running finishes. Waiters of dropped closures wake.
    void close();
    bool isClosed() const;

    explicit ContextQueue(GMainContext* context); // use create()

private:
    static gboolean dispatchOne(gpointer data);
    bool runNext();

    MainContextRef m_context;
    mutable std::mutex m_lock;
    std::deque<Closure> m_closures; // m_lock
    bool m_scheduled = false;       // m_lock; a source that will run the next closure is attached
    bool m_closed = false;          // m_lock
};

} // namespace tarvel::platform
