#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

// A deadline for what happens on another thread once the clock lets it, never a measure of how long it took.
constexpr auto kEventually = 10s;

TEST(ManualClock, AdvanceFiresWhatFallsDueInOrderAtItsTime) {
    ManualClock clock;
    const auto start = clock.now();
    std::vector<std::string> fired;
    const auto record = [&](std::string name) {
        return [&, name] { fired.push_back(name + " at " + std::to_string((clock.now() - start) / 1ms)); };
    };
    clock.schedule(30ms, record("c"));
    clock.schedule(10ms, record("a"));
    clock.schedule(30ms, record("d")); // same time as c, scheduled after it
    clock.schedule(20ms, [&, record] {
        fired.push_back("b at 20");
        clock.schedule(5ms, record("from b")); // due within the same advance
        clock.schedule(100ms, record("late"));
    });
    clock.schedule(-5ms, record("past")); // due at once, on the next advance

    clock.advance(0ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"past at 0"}));
    clock.advance(29ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"past at 0", "a at 10", "b at 20", "from b at 25"}));
    EXPECT_EQ(clock.now() - start, 29ms);
    EXPECT_EQ(clock.scheduled(), 3u);
    clock.advance(1ms);
    EXPECT_EQ(fired.back(), "d at 30");
    EXPECT_EQ(fired[fired.size() - 2], "c at 30");
    EXPECT_EQ(clock.scheduled(), 1u);
    clock.advance(1h);
    EXPECT_EQ(fired.back(), "late at 120");
    EXPECT_EQ(clock.scheduled(), 0u);
}

TEST(ManualClock, AWaitEndsAtASignalOrWhenTheClockReachesItsDeadline) {
    ManualClock clock;
    Semaphore semaphore(0);
    const auto deadline = clock.now() + 1s;

    // A signal ends it with no advance.
    auto signalled = std::async(std::launch::async, [&] { return clock.wait(semaphore, deadline); });
    ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() == 1; }, kEventually));
    semaphore.signal();
    ASSERT_EQ(signalled.wait_for(kEventually), std::future_status::ready);
    EXPECT_TRUE(signalled.get());
    EXPECT_EQ(clock.scheduled(), 0u);

    // Without one it lasts until the clock gets there, however long that takes.
    auto timed = std::async(std::launch::async, [&] { return clock.wait(semaphore, deadline); });
    ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() == 1; }, kEventually));
    clock.advance(999ms);
    EXPECT_EQ(timed.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(clock.waiting(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(timed.wait_for(kEventually), std::future_status::ready);
    EXPECT_FALSE(timed.get());
    EXPECT_EQ(clock.waiting(), 0u);

    // The timed-out wait left the count as it was, and a deadline already passed only takes what is there.
    EXPECT_FALSE(clock.wait(semaphore, deadline));
    semaphore.signal();
    EXPECT_TRUE(clock.wait(semaphore, deadline));
    EXPECT_FALSE(semaphore.waitFor(0s));
}

TEST(ManualClock, DestroyingItReleasesABlockedWait) {
    auto clock = std::make_unique<ManualClock>();
    Semaphore semaphore(0);
    auto waited =
        std::async(std::launch::async, [&, raw = clock.get()] { return raw->wait(semaphore, raw->now() + 1h); });
    ASSERT_TRUE(test::runMainUntil([&] { return clock->waiting() == 1; }, kEventually));
    clock.reset();
    ASSERT_EQ(waited.wait_for(kEventually), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    EXPECT_FALSE(semaphore.waitFor(0s)) << "the release left a signal in the count";
}

TEST(Clock, AnOverrideIsCurrentWhileItLasts) {
    ManualClock outer, inner;
    EXPECT_EQ(&Clock::current(), &Clock::system());
    {
        ClockOverride useOuter(outer);
        {
            ClockOverride useInner(inner);
            EXPECT_EQ(&Clock::current(), &inner);
        }
        EXPECT_EQ(&Clock::current(), &outer);
    }
    EXPECT_EQ(&Clock::current(), &Clock::system());
}

TEST(Clock, TheSystemClockFiresOnTheMainThreadAndWaitsOnTheSemaphore) {
    auto& clock = Clock::system();
    std::atomic<bool> onMain = false, fired = false;
    std::thread scheduler([&] {
        clock.schedule(1ms, [&] {
            onMain = MainQueue::isCurrent();
            fired = true;
        });
    });
    scheduler.join();
    ASSERT_TRUE(test::runMainUntil([&] { return fired.load(); }, kEventually));
    EXPECT_TRUE(onMain);

    Semaphore semaphore(1);
    EXPECT_TRUE(clock.wait(semaphore, clock.now() + kEventually));
    EXPECT_FALSE(clock.wait(semaphore, clock.now())); // nothing left, and the deadline has come
}

TEST(Clock, SecondsBecomeTheClocksDuration) {
    struct Case {
        double seconds;
        Clock::Duration duration;
    };
    const Case cases[] = {
        {0.1, 100ms}, {1.5, 1500ms},      {0, 0s},
        {-1, 0s},     {std::nan(""), 0s}, {std::numeric_limits<double>::infinity(), std::chrono::hours(24) * 36600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Clock::seconds(c.seconds), c.duration);
    }
}

} // namespace
} // namespace tarvel::platform
