#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/QuietWait.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

// Lets what the clock made due run on main.
void stepAndRunMain(ManualClock& clock, Clock::Duration by) {
    clock.advance(by);
    bool drained = false;
    MainQueue::async([&] { drained = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return drained; }));
}

TEST(QuietWait, RunsOnceTheProcessStayedQuietOrAtTheLatestAtItsBound) {
    struct Case {
        std::string name;
        std::vector<double> used; // processor seconds used between one look and the next, 0.5 s apart
        int ranAtLook;            // the look the block runs at, counted from 1
    };
    const Case cases[] = {
        {"quiet from the start", {0, 0}, 2},
        {"busy, then quiet", {0.4, 0.5, 0.3, 0.01, 0}, 5},
        {"one quiet look between busy ones starts the count again", {0.4, 0, 0.4, 0, 0.02}, 5},
        {"just above the share is busy", {0.026, 0.026, 0, 0}, 4},
        {"never quiet: at the bound, 3 s after the delay", std::vector<double>(20, 0.5), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        ClockOverride useClock(clock);
        double total = 100;
        std::size_t looks = 0; // readings after the first, which the delay's end takes
        bool started = false;
        int ranAt = 0;
        QuietWait::Options options;
        options.atMost = 3;
        options.processorSeconds = [&] {
            if (started && looks < c.used.size())
                total += c.used[looks++];
            started = true;
            return total;
        };
        QuietWait::after(
            5, [&] { ranAt = static_cast<int>(looks); }, options);
        stepAndRunMain(clock, 4900ms);
        EXPECT_FALSE(started) << "the delay comes first";
        stepAndRunMain(clock, 100ms);
        EXPECT_TRUE(started);
        for (int look = 1; look <= 10 && ranAt == 0; ++look)
            stepAndRunMain(clock, 500ms);
        EXPECT_EQ(ranAt, c.ranAtLook);
        stepAndRunMain(clock, 10s);
        EXPECT_EQ(clock.scheduled(), 0u) << "no look after the block ran";
    }
}

TEST(QuietWait, ReadsTheProcessorTimeTheProcessUsed) {
    const double before = QuietWait::processorSeconds();
    volatile double spin = 0;
    for (int i = 0; i < 20'000'000; ++i)
        spin = spin + 1;
    EXPECT_GT(QuietWait::processorSeconds(), before);
}

} // namespace
} // namespace tarvel::platform
