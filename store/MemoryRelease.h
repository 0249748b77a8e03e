#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dispatch/QuietWait.h"

namespace tarvel {

// Gives back what a burst of work (a whole sync, a start's first loads) left the process holding, once it has gone
// quiet: main's connections' caches, every executor's (Store::IO::releaseMemory), then the C library's free pages.
// Only when the process grew by a share of itself since memory last went back (the first time always): a run that
// stored nothing, every answer a 304, still fills some 30 MB at 1,000 feeds that the next run fills again, and giving
// that back each time holds the reader and the writer, drops pages the next reads load again, and keeps the program
// working a second past what the run showed. So what is kept stays within that share of the last release. Thread:
// main.
class MemoryRelease final {
public:
    struct Options {
        double worthShare = 0.25;                         // of the memory the last release left
        std::int64_t worthBytes = std::int64_t{16} << 20; // and at least this
        std::function<std::int64_t()> residentBytes;      // the process's memory; empty: the kernel's count
        // Lets go, then calls its argument once all is given back (on any thread); empty: the release above.
        std::function<void(std::function<void()>)> release;
        platform::QuietWait::Options quiet;
    };

    static MemoryRelease& shared(); // the program's, with the default options; never destroyed

    MemoryRelease();
    explicit MemoryRelease(Options options);

    // Once the process has gone quiet `delay` seconds from now, when it has grown enough both when asked and then;
    // asked again while one waits, that one serves.
    void afterQuiet(double delay);
    // At once, without the wait: what afterQuiet's wait ends in.
    void releaseIfGrown();

private:
    struct State;
    static bool isWorthReleasing(const State& state);
    static void releaseIfGrown(const std::shared_ptr<State>& state);
    std::shared_ptr<State> m_state;
};

} // namespace tarvel
