#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvel {

// The one way shared in-memory tables are guarded: a recursive monitor held by its lock owner. An owner either
// derives from Monitor (a counter, a data source, a cache) or is a dedicated LockObject kept for the life of
// the process. Exclusion is per object, so two owners of the same type never block each other; it cannot be copied,
// because a copy would be a second, unrelated lock. Thread: any.
class Monitor {
public:
    Monitor() = default;
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    // For checks at the entry of guarded accessors: whether this thread is inside synchronized on this monitor.
    bool isHeldByCurrentThread() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

    // Holds the monitor for its lifetime, also while an exception unwinds through it.
    class Entered final {
    public:
        explicit Entered(const Monitor& monitor) : m_monitor(monitor) { m_monitor.enter(); }
        ~Entered() { m_monitor.leave(); }
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;

    private:
        const Monitor& m_monitor;
    };

protected:
    ~Monitor() = default;

private:
    void enter() const;
    void leave() const;

    mutable std::mutex m_mutex;
    // Only the holder writes its own id here, so a thread that reads its own id is the holder.
    mutable std::atomic<std::thread::id> m_owner;
    mutable unsigned long m_depth = 0; // written only by the holder
};

// A dedicated lock object for state that has no owner object of its own.
class LockObject final : public Monitor {};

// Runs body while holding owner's monitor and returns what body returns; the monitor is left even when body throws.
// A thread that already holds the monitor enters again without blocking.
template <typename Body> decltype(auto) synchronized(const Monitor& owner, Body&& body) {
    Monitor::Entered entered(owner);
    return std::forward<Body>(body)();
}

} // namespace tarvel
