#include "platform/dispatch/Clock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include <glib.h>

#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {
namespace {

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void schedule(Duration delay, Closure closure) override {
        // Whole milliseconds, rounded up so that a closure never runs early; GLib's interval is 32 bits wide.
        using Milliseconds = std::chrono::milliseconds;
        const auto rounded = std::chrono::ceil<Milliseconds>(std::max(delay, Duration::zero())).count();
        const auto interval = static_cast<guint>(std::min<Milliseconds::rep>(rounded, G_MAXUINT));
        GSource* timer = g_timeout_source_new(interval);
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                (*static_cast<Closure*>(data))();
                return G_SOURCE_REMOVE;
            },
            new Closure(std::move(closure)), [](gpointer data) { delete static_cast<Closure*>(data); });
        g_source_attach(timer, g_main_context_default());
        g_source_unref(timer);
    }

    bool wait(Semaphore& semaphore, TimePoint deadline) override { return semaphore.waitUntil(deadline); }
};

std::atomic<Clock*> s_current = nullptr; // null: the system clock

} // namespace

Clock& Clock::system() {
    static auto* const clock = new SystemClock();
    return *clock;
}

Clock& Clock::current() {
    Clock* clock = s_current.load();
    return clock ? *clock : system();
}

Clock::Duration Clock::seconds(double seconds) {
    // A hundred years fits the duration's 64 bits of nanoseconds, with room left to add it to now().
    constexpr double kLongest = 100.0 * 366 * 86400;
    if (!(seconds > 0))
        return Duration::zero();
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::min(seconds, kLongest)));
}

ClockOverride::ClockOverride(Clock& clock) : m_previous(s_current.exchange(&clock)) {
}

ClockOverride::~ClockOverride() {
    s_current.store(m_previous);
}

} // namespace tarvel::platform
