/*
 * Samples the process's processor time from closures on the main queue and calls a block once use
 * stays low or time runs out. after() stores the request in a shared Watch and, past the delay,
 * takes a baseline; look() then compares, and either calls the block or queues itself again. The
 * pending closure keeps the Watch alive, so it goes once the chain ends.
 */
#include "platform/dispatch/QuietWait.h"

#include <chrono>
#include <memory>
#include <utility>

#include <sys/resource.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"

namespace tarvel::platform {
namespace {

struct Watch {
    QuietWait::Options options;
    std::function<void()> block;
    double lastSeconds = 0;
    Clock::TimePoint lastLook;
    Clock::TimePoint deadline;
    int quietLooks = 0;
};

void look(const std::shared_ptr<Watch>& watch) {
    const auto now = Clock::current().now();
    const double used = watch->options.processorSeconds();
    const double span = std::chrono::duration<double>(now - watch->lastLook).count();
    // Scales with the time really elapsed, as a look may run late: at the defaults, 0.5 s allows
    // 0.025 s of processor time. A zero span counts as busy.
    const bool quiet = span > 0 && used - watch->lastSeconds <= watch->options.busyShare * span;
    watch->quietLooks = quiet ? watch->quietLooks + 1 : 0;
    watch->lastSeconds = used;
    watch->lastLook = now;
    // The deadline is only noticed at a look, so the block can run somewhat after it.
    if (watch->quietLooks >= watch->options.quietLooks || now >= watch->deadline) {
        watch->block();
        return;
    }
    MainQueue::asyncAfter(watch->options.look, [watch] { look(watch); });
}

} // namespace

double QuietWait::processorSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void QuietWait::after(double delay, std::function<void()> block) {
    after(delay, std::move(block), Options{});
}

void QuietWait::after(double delay, std::function<void()> block, Options options) {
    auto watch = std::make_shared<Watch>();
    if (!options.processorSeconds)
        options.processorSeconds = processorSeconds;
    watch->options = std::move(options);
    watch->block = std::move(block);
    MainQueue::asyncAfter(delay, [watch] {
        // Read after the delay, so work done during it doesn't count against the first look.
        watch->lastSeconds = watch->options.processorSeconds();
        watch->lastLook = Clock::current().now();
        watch->deadline = watch->lastLook + Clock::seconds(watch->options.atMost);
        MainQueue::asyncAfter(watch->options.look, [watch] { look(watch); });
    });
}

} // namespace tarvel::platform
