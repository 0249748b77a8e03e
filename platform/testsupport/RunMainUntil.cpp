#include "platform/testsupport/RunMainUntil.h"

#include <atomic>
#include <memory>

#include <glib.h>

#include "platform/dispatch/MainQueue.h"

namespace tarvel::test {

bool runMainUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Wakes the blocking iteration, so a condition that changes without a post to the main queue is seen too.
    GSource* tick = g_timeout_source_new(10);
    g_source_set_callback(
        tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, g_main_context_default());
    bool held = condition();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(g_main_context_default(), TRUE);
        held = condition();
    }
    g_source_destroy(tick);
    g_source_unref(tick);
    return held;
}

bool drainMainQueue(std::chrono::milliseconds timeout) {
    // Shared, so that a marker that runs after a timed-out call has nothing dangling to set.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    platform::MainQueue::async([reached] { *reached = true; });
    return runMainUntil([&] { return reached->load(); }, timeout);
}

} // namespace tarvel::test
