#include "platform/dispatch/MainQueue.h"

#include <cmath>
#include <memory>
#include <utility>

#include <glib.h>

#include "platform/dispatch/ContextQueue.h"
#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {
namespace {

ContextQueue& mainQueue() {
    // Never destroyed: threads may post while the process exits.
    static auto* const queue = new std::shared_ptr<ContextQueue>(ContextQueue::create(g_main_context_default()));
    return **queue;
}

} // namespace

void MainQueue::async(Closure closure) {
    mainQueue().post(std::move(closure));
}

void MainQueue::asyncAfter(double seconds, Closure closure) {
    if (!(seconds > 0)) {
        async(std::move(closure));
        return;
    }
    const double milliseconds = std::ceil(seconds * 1000);
    GSource* timer = g_timeout_source_new(milliseconds < G_MAXUINT ? static_cast<guint>(milliseconds) : G_MAXUINT);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            // Through the queue, so that a delayed closure also runs after what was posted before it came due.
            async(std::move(*static_cast<Closure*>(data)));
            return G_SOURCE_REMOVE;
        },
        new Closure(std::move(closure)), [](gpointer data) { delete static_cast<Closure*>(data); });
    g_source_attach(timer, g_main_context_default());
    g_source_unref(timer);
}

void MainQueue::sync(Closure closure) {
    if (isCurrent()) {
        closure();
        return;
    }
    Semaphore done;
    async([&] {
        closure();
        done.signal();
    });
    done.wait();
}

bool MainQueue::isCurrent() {
    return g_main_context_is_owner(g_main_context_default());
}

} // namespace tarvel::platform
