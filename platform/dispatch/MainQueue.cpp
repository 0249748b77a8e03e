#include "platform/dispatch/MainQueue.h"

#include <cassert>
#include <memory>
#include <utility>

#include <glib.h>

#include "platform/dispatch/Clock.h"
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
    // Through the queue, so that a delayed closure also runs after what was posted before it came due.
    Clock::current().schedule(Clock::seconds(seconds),
                              [closure = std::move(closure)]() mutable { async(std::move(closure)); });
}

void MainQueue::sync(Closure closure) {
    if (isCurrent()) {
        closure();
        return;
    }
    assert(!WaitForbidden::isActive());
    Semaphore done;
    async([&] {
        closure();
        done.signal();
    });
    done.wait();
}

namespace {
thread_local int t_waitForbiddenDepth = 0;
} // namespace

MainQueue::WaitForbidden::WaitForbidden() {
    ++t_waitForbiddenDepth;
}

MainQueue::WaitForbidden::~WaitForbidden() {
    --t_waitForbiddenDepth;
}

bool MainQueue::WaitForbidden::isActive() {
    return t_waitForbiddenDepth > 0;
}

bool MainQueue::isCurrent() {
    return g_main_context_is_owner(g_main_context_default());
}

} // namespace tarvel::platform
