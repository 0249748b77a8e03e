#include "store/MemoryRelease.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/objectdb/Database.h"
#include "platform/support/Memory.h"
#include "store/Store_IO.h"

namespace tarvel {

struct MemoryRelease::State {
    Options options;
    bool waiting = false; // main
    // Read once the last release has given everything back, on the thread it ended on; 0 before the first.
    std::atomic<std::int64_t> residentAfterRelease = 0;
};

MemoryRelease& MemoryRelease::shared() {
    static auto* release = new MemoryRelease;
    return *release;
}

MemoryRelease::MemoryRelease() : MemoryRelease(Options{}) {
}

MemoryRelease::MemoryRelease(Options options) : m_state(std::make_shared<State>()) {
    if (!options.residentBytes)
        options.residentBytes = residentBytes;
    if (!options.release)
        options.release = [](std::function<void()> done) {
            platform::Database::releaseThreadMemory();
            Store::IO::releaseMemory([done = std::move(done)] {
                returnFreedMemory();
                done();
            });
        };
    m_state->options = std::move(options);
}

void MemoryRelease::afterQuiet(double delay) {
    if (m_state->waiting)
        return;
    m_state->waiting = true;
    platform::QuietWait::after(
        delay,
        [state = m_state] {
            state->waiting = false;
            releaseIfGrown(state);
        },
        m_state->options.quiet);
}

void MemoryRelease::releaseIfGrown() {
    releaseIfGrown(m_state);
}

void MemoryRelease::releaseIfGrown(const std::shared_ptr<State>& state) {
    const std::int64_t last = state->residentAfterRelease.load();
    const std::int64_t grown = state->options.residentBytes() - last;
    const auto worth = std::max(state->options.worthBytes,
                                static_cast<std::int64_t>(state->options.worthShare * static_cast<double>(last)));
    if (grown < worth)
        return;
    state->options.release([state] { state->residentAfterRelease = state->options.residentBytes(); });
}

} // namespace tarvel
