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
    // A run that grew the process little has already shown it at its end: no wait, whose looks would wake the
    // program just after it.
    if (m_state->waiting || !isWorthReleasing(*m_state))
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

bool MemoryRelease::isWorthReleasing(const State& state) {
    const std::int64_t last = state.residentAfterRelease.load();
    const auto worth = std::max(state.options.worthBytes,
                                static_cast<std::int64_t>(state.options.worthShare * static_cast<double>(last)));
    return state.options.residentBytes() - last >= worth;
}

void MemoryRelease::releaseIfGrown(const std::shared_ptr<State>& state) {
    if (!isWorthReleasing(*state))
        return;
    state->options.release([state] { state->residentAfterRelease = state->options.residentBytes(); });
}

} // namespace tarvel
