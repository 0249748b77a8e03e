#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "platform/dispatch/Clock.h"

namespace tarvel::platform {

// A clock that stands still until it is advanced: tests put it in with a ClockOverride and step it instead of
// sleeping, then check the order and spacing of what happened. advance() fires what falls due, in order of due time
// (equal times in scheduling order), each with now() at its due time, on the advancing thread; what is scheduled
// meanwhile fires in the same advance when it falls due within it. A blocked wait() ends at a signal or when an
// advance reaches its deadline; waiting() lets a test see that a thread has got there before it advances. Thread: any
// (m_lock).
class ManualClock final : public Clock {
public:
    ManualClock(); // starts a day after the steady clock's epoch, so that spans before now() stay positive
    // Releases the waits still blocked as timed out and returns once they have left; drops what is scheduled.
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    TimePoint now() const override;
    void schedule(Duration delay, Closure closure) override;
    // Backed by a generous real deadline, so a test that never advances fails instead of hanging.
    bool wait(Semaphore& semaphore, TimePoint deadline) override;

    void advance(Duration by);
    std::size_t scheduled() const; // closures not yet due
    std::size_t waiting() const;   // threads blocked in wait()

private:
    struct Waiter {
        Semaphore* semaphore;
        bool fired = false; // m_lock; the deadline came and the clock signalled
    };
    using Entry = std::variant<Closure, std::shared_ptr<Waiter>>;

    mutable std::mutex m_lock;
    std::condition_variable m_left;        // a wait returned
    TimePoint m_now;                       // m_lock
    std::multimap<TimePoint, Entry> m_due; // m_lock; equal keys keep their insertion order
    std::size_t m_scheduled = 0;           // m_lock; the closures in m_due
    std::size_t m_waiting = 0;             // m_lock; threads inside wait()
};

} // namespace tarvel::platform
