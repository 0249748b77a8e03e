/*
 * Exercises the Store::IO executors through blocks posted with perform and performAndWait, where
 * the first argument selects a writing (true) or reading (false) block. Each test opens its own
 * TempStore before touching an executor, then makes a passing state observable by parking a block
 * on a Semaphore or by stepping a ManualClock. A trailing performAndWait serves as a barrier: once
 * it returns, earlier blocks on that executor have run and the locals they captured by reference
 * can be read. Waits for asynchronous results are mostly bounded by kDeadline.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using platform::Database;
using platform::Semaphore;

constexpr auto kDeadline = 10s;

// Polls until the condition holds; the deadline only turns a lost event into a failure.
template <typename Condition> bool eventually(Condition condition) {
    // Uses the real steady clock, not the platform one, so the deadline still passes in tests that
    // freeze time with a ManualClock.
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

void addService(Database& database, const char* id) {
    auto service = std::make_shared<Service>();
    service->setId(id);
    // ASSERT_TRUE returns from this helper only; the calling block and its test carry on after a
    // failed add.
    ASSERT_TRUE(database.add(service).has_value());
}

TEST(StoreIO, RunsBlocksInPostedOrderOneAtATimeOnItsThread) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Order");
    std::vector<int> order;
    // Number of blocks currently between the fetch_add and the fetch_sub. fetch_add returns the
    // previous value, so anything but 0 means another block was already inside.
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false, offThread = false;
    for (int i = 0; i < 200; ++i) {
        // Even numbers post writes and odd ones reads, so the check covers one order shared by
        // both kinds.
        io->perform(i % 2 == 0, [&, i, raw = io.get()](Database&) {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            if (!raw->isCurrent())
                offThread = true;
            order.push_back(i);
            // Gives other threads a chance to enter while the count is raised, which makes an
            // overlap likelier to show.
            std::this_thread::yield();
            inside.fetch_sub(1);
        });
    }
    // Queued behind the 200 blocks, so order can be read afterwards without a lock.
    io->performAndWait(false, [](Database&) {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offThread);
}

TEST(StoreIO, ANestedWaitingWriteOnTheWriterJoinsTheOpenTransaction) {
    test::TempStore store;
    auto done = std::make_shared<Semaphore>(0);
    bool innerSawOuterRow = false, innerInTransaction = false, readRanInline = false;
    // Posted without waiting: if the nested call hangs, the test thread is still free to report it
    // through the bounded wait on done.
    Store::IO::writer()->perform(true, [&](Database& outer) {
        addService(outer, "Outer");
        // Called on the writer's own thread. Queuing this block and waiting for it would never
        // finish, because the outer block occupies that thread.
        Store::IO::writer()->performAndWait(true, [&](Database& inner) {
            innerInTransaction = inner.isInWriteTransaction();
            innerSawOuterRow = inner.object<Service>("Outer") != nullptr;
            addService(inner, "Inner");
        });
        Store::IO::writer()->performAndWait(false, [&](Database&) { readRanInline = true; });
        EXPECT_TRUE(readRanInline); // ran inside the call, not after the outer block
    });
    Store::IO::writer()->perform(false, [done](Database&) { done->signal(); }); // after the outer block's commit
    ASSERT_TRUE(done->waitFor(kDeadline)) << "the nested post deadlocked";
    EXPECT_TRUE(innerInTransaction);
    EXPECT_TRUE(innerSawOuterRow);

    // Both rows were committed together, once the outer block returned.
    auto committed = std::async(std::launch::async, [] {
        auto database = Store::realm();
        return database->object<Service>("Outer") && database->object<Service>("Inner");
    });
    ASSERT_EQ(committed.wait_for(kDeadline), std::future_status::ready);
    EXPECT_TRUE(committed.get());
}

TEST(StoreIO, BusyCountsRiseWhilePostedAndFallOnceRun) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Counts");
    std::mutex seenLock;
    std::vector<std::int64_t> seen;
    io->addLoadChangeHandler([&](std::int64_t waiting) {
        std::lock_guard lock(seenLock);
        seen.push_back(waiting);
    });
    // The total is static and spans executors, so the test compares against a baseline instead of
    // assuming zero.
    const std::int64_t queuedBefore = Store::IO::queuedBlocks();

    auto gate = std::make_shared<Semaphore>(0);
    std::atomic<bool> ran = false;
    io->perform(true, [gate, &ran](Database&) {
        gate->waitFor(kDeadline);
        ran = true;
    });
    EXPECT_EQ(Store::IO::queuedBlocks(), queuedBefore + 1);
    // Holds whether the block is still queued or already parked at the gate: a block counts as
    // waiting until it has finished.
    EXPECT_EQ(io->waiting(), 1);

    gate->signal();
    // Only this check polls. The ones after it rely on the total having dropped, and the handler
    // having been told 0, by the time waiting() returns 0.
    ASSERT_TRUE(eventually([&] { return io->waiting() == 0; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(Store::IO::queuedBlocks(), queuedBefore);
    std::lock_guard lock(seenLock);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 0}));
}

TEST(StoreIO, AHandlerMayPostWhileTheCountLockIsHeld) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Handler");
    auto other = Store::IO::create("Test.Other");
    std::atomic<int> posted = 0;
    io->addLoadChangeHandler([&](std::int64_t waiting) {
        // One block takes the count to 1 and back to 0; reacting to the rise alone gives exactly
        // one post.
        if (waiting == 1)
            other->perform(false, [&](Database&) { posted.fetch_add(1); });
    });
    io->performAndWait(false, [](Database&) {});
    // Also waits for the other executor to go idle, so the block that refers to posted has
    // finished before the locals go away.
    ASSERT_TRUE(eventually([&] { return posted.load() == 1 && other->waiting() == 0; }));
}

// The sleeps run on a clock the test steps: what ends a sleep early ends it with that clock where it was.
TEST(StoreIO, SleepEndsAtAWriteOrAWakeButNotAtARead) {
    test::TempStore store;
    struct Case {
        const char* name;
        // Left empty when nothing should happen, hence the test before the call.
        std::function<void(Store::IO&)> meanwhile; // once the sleep has begun
        bool ends;
    };
    const Case cases[] = {
        {"nothing posted", {}, false},
        {"a write ends it", [](Store::IO& io) { io.perform(true, [](Database&) {}); }, true},
        {"a wake ends it", [](Store::IO& io) { io.wake(); }, true},
        {"a read does not", [](Store::IO& io) { io.performAndWait(false, [](Database&) {}); }, false},
    };
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto io = Store::IO::create("Test.Sleep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = clock.now();
        auto sleeper = std::async(std::launch::async, [&] {
            io->sleep(0.6);
            return clock.now() - start;
        });
        // The sleep must be registered with the clock first. An earlier wake would be lost, and an
        // earlier advance would not count towards the 600 ms.
        ASSERT_TRUE(eventually([&] { return clock.waiting() == 1; }));
        if (c.meanwhile)
            c.meanwhile(*io);
        if (!c.ends) {
            // Brackets the end of the 0.6 s sleep: still asleep at 599 ms, finished at 600 ms.
            clock.advance(599ms);
            EXPECT_EQ(sleeper.wait_for(0s), std::future_status::timeout);
            clock.advance(1ms);
        }
        ASSERT_EQ(sleeper.wait_for(kDeadline), std::future_status::ready);
        EXPECT_EQ(sleeper.get(), c.ends ? 0ms : 600ms);
        // The executor is shared by the cases, so a write posted by this one is run before the
        // next sleep starts.
        io->performAndWait(false, [](Database&) {});
    }
}

TEST(StoreIO, ASecondSleeperReturnsAtOnceAndAnEarlyWakeIsNotKept) {
    test::TempStore store;
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto io = Store::IO::create("Test.Sleepers");
    io->wake(); // nobody sleeps: must not end the next sleep early
    const auto start = clock.now();
    auto first = std::async(std::launch::async, [&] {
        io->sleep(1.5);
        return clock.now() - start;
    });
    ASSERT_TRUE(eventually([&] { return clock.waiting() == 1; }));
    // The clock stands still here, so a 5 s sleep can finish only by not sleeping at all.
    auto second = std::async(std::launch::async, [&] { io->sleep(5.0); });
    ASSERT_EQ(second.wait_for(kDeadline), std::future_status::ready) << "the second sleeper waited";
    EXPECT_EQ(clock.waiting(), 1u);
    clock.advance(1499ms);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    clock.advance(1ms);
    ASSERT_EQ(first.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(first.get(), 1500ms);
}

TEST(StoreIO, AQueuedBlockKeepsItsExecutorAliveUntilItHasRun) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Lifetime");
    std::weak_ptr<Store::IO> weak = io;
    auto gate = std::make_shared<Semaphore>(0);
    std::atomic<bool> ran = false;
    // Neither block captures io. With the first held at the gate and the second queued behind it,
    // only the executor's own pending work can keep it alive after the reset.
    io->perform(false, [gate](Database&) { gate->waitFor(kDeadline); });
    io->perform(false, [&ran](Database&) { ran = true; });
    io.reset();
    EXPECT_FALSE(weak.expired());
    gate->signal();
    ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    // Expiry with ran still false would mean the executor was destroyed with its second block
    // dropped.
    EXPECT_TRUE(ran);
}

// Every live executor lets go of its connection's pages behind what was posted to it before, and the completion runs
// once, after the last of them.
TEST(StoreIO, ReleasingMemoryReachesEveryExecutorAfterItsQueuedBlocksAndCompletesOnce) {
    test::TempStore store;
    Store::IO::writer()->performAndWait(true, [](Database& database) {
        for (int i = 0; i < 2000; ++i)
            addService(database, ("Service " + std::to_string(i)).c_str());
    });
    auto busy = Store::IO::create("Test.Busy");
    auto reading = Store::IO::create("Test.Reading");
    std::int64_t filled = 0;
    reading->performAndWait(false, [&](Database& database) {
        EXPECT_EQ(database.objects<Service>().size(), 2000u); // pages of 8 KB: enough to fill several
        filled = database.pageCacheBytes();
    });
    // Without a filled cache the comparison below would prove nothing.
    ASSERT_GT(filled, 0);
    auto gate = std::make_shared<Semaphore>(0);
    busy->perform(false, [gate](Database&) { gate->waitFor(kDeadline); });
    std::atomic<int> completions = 0;
    // Has to return while busy is still parked, otherwise the zero completions below could not be
    // observed.
    Store::IO::releaseMemory([&] { ++completions; });
    std::int64_t released = -1;
    // Runs behind the release queued on this executor, so it sees the cache afterwards. With
    // 400000 bytes filled, fewer than 100000 may remain.
    reading->performAndWait(false, [&](Database& database) { released = database.pageCacheBytes(); });
    EXPECT_LT(released, filled / 4);
    EXPECT_EQ(completions, 0) << "completed before the busy executor's release"; // it waits at the gate still
    gate->signal();
    ASSERT_TRUE(eventually([&] { return completions == 1; }));
    // Drains both executors so that a second completion run from their queues would be counted
    // before the final check.
    busy->performAndWait(false, [](Database&) {});
    reading->performAndWait(false, [](Database&) {});
    EXPECT_EQ(completions, 1);
}

} // namespace
} // namespace tarvel
