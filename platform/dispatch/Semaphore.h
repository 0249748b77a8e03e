#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvel::platform {

// A counting semaphore: wait() takes one from the count, blocking while there is none; signal() gives one back and
// wakes one waiter. The count starts at the given value (0 makes it a one-shot event). Thread: any (one mutex).
class Semaphore final {
public:
    using Clock = std::chrono::steady_clock;

    explicit Semaphore(long value = 0);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void wait();
    // Whether the count was taken before the deadline; a timed-out wait leaves the count as it was.
    bool waitUntil(Clock::time_point deadline);
    template <typename Rep, typename Period> bool waitFor(std::chrono::duration<Rep, Period> timeout) {
        return waitUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout));
    }
    // Returns true when the signal woke a waiter, false when it only raised the count.
    bool signal();

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    long m_value;       // m_lock; below zero it is minus the number of waiters
    long m_wakeups = 0; // m_lock; signals handed to waiters that have not yet returned
};

} // namespace tarvel::platform
