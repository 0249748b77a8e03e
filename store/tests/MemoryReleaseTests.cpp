/*
 * Checks when memory is given back: after a delay and two quiet looks, and only if the process has
 * grown enough since the last release. A manual clock replaces real time, and a made-up process
 * reports its memory and counts its releases. Each test sets the memory, asks with afterQuiet,
 * steps the clock and then compares the count.
 */
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/MemoryRelease.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::ManualClock;

constexpr std::int64_t kMB = std::int64_t{1} << 20;

// Advancing the clock may put work on the main queue. The marker is posted after that work, so
// once it has run, the work has run as well.
void stepAndRunMain(ManualClock& clock, Clock::Duration by) {
    clock.advance(by);
    bool drained = false;
    platform::MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return drained; }));
}

// A process that is always quiet, whose memory the test sets and whose release gives back what the test says.
struct Process {
    std::int64_t resident = 0;
    std::int64_t givenBack = 0; // by each release
    int releases = 0;
    std::function<void()> pendingDone; // a release that has not finished giving back

    // The callbacks keep a pointer to this Process, so it must outlive the MemoryRelease built
    // from them. The tests declare the process first, which destroys it last.
    MemoryRelease::Options options(bool finishAtOnce = true) {
        MemoryRelease::Options options;
        options.residentBytes = [this] { return resident; };
        options.release = [this, finishAtOnce](std::function<void()> done) {
            ++releases;
            // The memory drops before done is called, so a reading taken on completion sees the
            // lower figure.
            resident -= givenBack;
            if (finishAtOnce)
                done();
            else
                pendingDone = std::move(done);
        };
        // Processor time that stays at 1.0 shows no work between two looks, so the process counts
        // as quiet.
        options.quiet.processorSeconds = [] { return 1.0; };
        return options;
    }
};

// Through the delay and the two quiet looks after it.
void runUntilQuiet(ManualClock& clock, Clock::Duration delay) {
    // Three separate steps, because each one drains the main queue and so lets a look arrange the
    // next before the clock moves on.
    stepAndRunMain(clock, delay);
    stepAndRunMain(clock, 500ms);
    stepAndRunMain(clock, 500ms);
}

TEST(MemoryRelease, GivesBackOnlyWhenTheProcessGrewAShareOfWhatTheLastReleaseLeft) {
    struct Case {
        std::string name;
        std::int64_t grown; // after a first release left 400 MB
        bool released;
    };
    // The first release leaves 500 - 100 = 400 MB, a quarter of which is 100 MB. Growth of 99 MB
    // is refused and exactly 100 MB is enough.
    const Case cases[] = {
        {"a run that stored nothing", 30 * kMB, false},
        {"just under a quarter", 99 * kMB, false},
        {"a quarter", 100 * kMB, true},
        {"a first refresh", 500 * kMB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        platform::ClockOverride useClock(clock);
        Process process;
        process.resident = 500 * kMB;
        process.givenBack = 100 * kMB;
        MemoryRelease release(process.options());

        release.afterQuiet(1);
        stepAndRunMain(clock, 900ms);
        EXPECT_EQ(process.releases, 0) << "the delay comes first";
        runUntilQuiet(clock, 100ms);
        ASSERT_EQ(process.releases, 1) << "the first time always";

        process.resident += c.grown;
        release.afterQuiet(1);
        EXPECT_EQ(clock.scheduled() != 0, c.released) << "a run that grew little leaves nothing to wake the program";
        runUntilQuiet(clock, 1s);
        EXPECT_EQ(process.releases, c.released ? 2 : 1);
    }
}

TEST(MemoryRelease, ASmallProcessGivesBackOnlyWhatIsWorthTheWalk) {
    ManualClock clock;
    platform::ClockOverride useClock(clock);
    Process process;
    process.resident = 40 * kMB;
    process.givenBack = 20 * kMB;
    MemoryRelease release(process.options());
    release.afterQuiet(1);
    runUntilQuiet(clock, 1s);
    ASSERT_EQ(process.releases, 1);

    process.resident += 10 * kMB; // half of the 20 MB left, but under the 16 MB any release must be worth
    release.afterQuiet(1);
    runUntilQuiet(clock, 1s);
    EXPECT_EQ(process.releases, 1);

    // Growth adds up to 16 MB since the release. The refused ask did not move the starting point,
    // otherwise only these 6 MB would count.
    process.resident += 6 * kMB;
    release.afterQuiet(1);
    runUntilQuiet(clock, 1s);
    EXPECT_EQ(process.releases, 2);
}

TEST(MemoryRelease, AsksWhileOneWaitsAreServedByIt) {
    ManualClock clock;
    platform::ClockOverride useClock(clock);
    Process process;
    process.resident = 500 * kMB;
    MemoryRelease release(process.options());
    release.afterQuiet(8); // a start's
    stepAndRunMain(clock, 3s);
    release.afterQuiet(1); // a sync that ended meanwhile
    // This takes the clock from 3 s to 5 s, enough for the 1 s ask and its two looks had it been
    // served separately. The first ask is not due until 8 s.
    runUntilQuiet(clock, 1s);
    EXPECT_EQ(process.releases, 0) << "the later ask does not bring the release forward";
    runUntilQuiet(clock, 4s);
    EXPECT_EQ(process.releases, 1);
    stepAndRunMain(clock, 20s);
    EXPECT_EQ(process.releases, 1);
    EXPECT_EQ(clock.scheduled(), 0u);
}

TEST(MemoryRelease, MeasuresWhatIsLeftOnceTheReleaseHasGivenEverythingBack) {
    ManualClock clock;
    platform::ClockOverride useClock(clock);
    Process process;
    process.resident = 500 * kMB;
    process.givenBack = 0; // given back only when the executors are done
    MemoryRelease release(process.options(false));
    release.afterQuiet(1);
    runUntilQuiet(clock, 1s);
    ASSERT_EQ(process.releases, 1);
    process.resident = 300 * kMB;
    // The level that later growth is measured from is read when done is called, so the memory has
    // to be at 300 MB before this line.
    process.pendingDone();

    process.resident = 400 * kMB; // a third over what the release left, under what it began with
    // The growth is 400 - 300 = 100 MB, above a quarter of 300 MB, which is 75. Measured from 500
    // MB there would be no growth and no second release.
    release.afterQuiet(1);
    runUntilQuiet(clock, 1s);
    EXPECT_EQ(process.releases, 2) << "measured against 300 MB, not the 500 MB held when the release began";
}

} // namespace
} // namespace tarvel
