#pragma once

#include <chrono>
#include <functional>

namespace tarvel::platform {

class Semaphore;

// Time as the program's delays, throttles and timers see it. Code that waits for a span or measures one asks
// current() at that moment instead of std::chrono or GLib, so that a test can put a ManualClock in and step it
// rather than sleep; the program keeps system(). Thread: any.
class Clock {
public:
    using Duration = std::chrono::steady_clock::duration;
    using TimePoint = std::chrono::steady_clock::time_point;
    using Closure = std::function<void()>;

    virtual ~Clock() = default;

    // Monotonic; only differences between two readings of one clock mean anything.
    virtual TimePoint now() const = 0;
    // Calls the closure once the delay has passed: for system() on the main thread, for a ManualClock on the thread
    // that advances it. Either way the closure should only post its work to where it belongs.
    virtual void schedule(Duration delay, Closure closure) = 0;
    // Takes one from the semaphore's count, blocking until it is signalled or this clock reaches the deadline;
    // returns whether it took one. A timed-out wait leaves the count as it was. One waiter per semaphore.
    virtual bool wait(Semaphore& semaphore, TimePoint deadline) = 0;

    // The steady clock, GLib timeouts on the default main context, and timed semaphore waits. Never destroyed.
    static Clock& system();
    // system() unless a ClockOverride is in force.
    static Clock& current();
    // Seconds as the clock's duration, NaN and negative spans as zero.
    static Duration seconds(double seconds);
};

// Makes a clock current() for its own lifetime, then restores the one before. Made by a test before the code under
// test starts timing and destroyed after that code has stopped, since code reads current() on every use. Thread:
// the test's.
class ClockOverride final {
public:
    explicit ClockOverride(Clock& clock);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    Clock* m_previous;
};

} // namespace tarvel::platform
