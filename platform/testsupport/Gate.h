#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tarvel::test {

// Holds a loopback server's answer until the test lets it go, or until a bound that only catches a hang.
// Thread: any.
class Gate final {
public:
    explicit Gate(std::chrono::seconds bound) : m_bound(bound) {}

    void wait() {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, m_bound, [&] { return m_open; });
    }
    void open() {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    const std::chrono::seconds m_bound;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace tarvel::test
