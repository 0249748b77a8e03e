#include "app/core/RunOnMain.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/support/Check.h"
#include "platform/ui/MainThread.h"
#include "store/Store-IO.h"

namespace tarvel::app {

void runOnMainSync(const std::function<void()>& closure) {
    const bool notOnAStoreExecutor = !Store::IO::isExecutorThread();
    TARVEL_CHECK(notOnAStoreExecutor);
    // Main outside its loop (before the loop starts, or a test) must not wait for a loop nobody iterates.
    if (ui::isMainThread() || platform::MainQueue::isCurrent()) {
        closure();
        return;
    }
    platform::MainQueue::sync(closure);
}

} // namespace tarvel::app
