/*
 * Exercises the Store::IO executors: the order of blocks, nested calls on the writer, load counts,
 * sleeping and lifetime. Blocks run in posted order, so a waiting call with an empty block serves
 * as a barrier: when it returns, the blocks posted before it have run. Gates hold an executor at a
 * known point while a test looks at it. Waits on semaphores and polled conditions are bounded by
 * kDeadline, so a missing signal shows up as a failure.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Semaphore.h"
#include "store/Service.h"
#include "store/Store-IO.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::Database;
using platform::Semaphore;

// A generous limit costs nothing on success, since the waits return as soon as their condition is
// met.
constexpr auto kDeadline = 10s;

// Polls until the condition holds or the deadline passes.
template <typename Condition> bool eventually(Condition condition) {
    const auto until = Clock::now() + kDeadline;
    // The condition is tested before the clock, so one that already holds returns true without
    // sleeping.
    while (!condition()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void addService(Database& database, const char* id) {
    auto service = std::make_shared<Service>();
    service->setId(id);
    // A failed assertion leaves this helper only; the calling block goes on, with the test marked
    // as failed.
    ASSERT_TRUE(database.add(service).has_value());
}

TEST(StoreIO, RunsBlocksInPostedOrderOneAtATimeOnItsThread) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Order");
    // Needs no lock: blocks append one at a time, and the test reads it after the barrier below.
    std::vector<int> order;
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false, offThread = false;
    for (int i = 0; i < 200; ++i) {
        // Even numbers are posted as writes and odd ones as reads, so the order has to hold across
        // both kinds.
        io->perform(i % 2 == 0, [&, i, raw = io.get()](Database&) {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            if (!raw->isCurrent())
                offThread = true;
            order.push_back(i);
            // Gives another thread the chance to enter a block now, which would show up in the
            // inside count.
            std::this_thread::yield();
            inside.fetch_sub(1);
        });
    }
    // Barrier: the blocks use this test's locals by reference, so all of them must have run before
    // the checks and before the test returns.
    io->performAndWait(false, [](Database&) {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offThread);
}

TEST(StoreIO, ANestedWaitingWriteOnTheWriterJoinsTheOpenTransaction) {
    test::TempStore store;
    // Shared with the posted block, which may still run after the wait below has given up.
    auto done = std::make_shared<Semaphore>(0);
    bool innerSawOuterRow = false, innerInTransaction = false, readRanInline = false;
    Store::IO::writer()->perform(true, [&](Database& outer) {
        addService(outer, "Outer");
        // The outer block occupies the writer's thread. If this call queued its block and waited,
        // neither could go on, so it has to run in place, within the open transaction.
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
        // Read on a thread of its own, so the rows are not seen through the handle that wrote
        // them.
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
        // The handler may be called on the posting thread or on the executor's, hence the lock.
        std::lock_guard lock(seenLock);
        seen.push_back(waiting);
    });
    // This count covers all executors, so the test compares it with its starting value, not with
    // zero.
    const std::int64_t queuedBefore = Store::IO::queuedBlocks();

    auto gate = std::make_shared<Semaphore>(0);
    std::atomic<bool> ran = false;
    // Waiting at the gate keeps the count at 1 while the test looks; a block that has started but
    // not finished still counts.
    io->perform(true, [gate, &ran](Database&) {
        gate->waitFor(kDeadline);
        ran = true;
    });
    EXPECT_EQ(Store::IO::queuedBlocks(), queuedBefore + 1);
    EXPECT_EQ(io->waiting(), 1);

    gate->signal();
    // The count falls after the block has returned, so it is polled, and ran is certain to be set
    // once it reaches 0.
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
        // Posts on the rise to 1 but not on the fall to 0, so exactly one block reaches the other
        // executor.
        if (waiting == 1)
            other->perform(false, [&](Database&) { posted.fetch_add(1); });
    });
    io->performAndWait(false, [](Database&) {});
    // Also waits until the other executor is idle, so no block touches posted after the test has
    // ended.
    ASSERT_TRUE(eventually([&] { return posted.load() == 1 && other->waiting() == 0; }));
}

TEST(StoreIO, SleepEndsAtAWriteOrAWakeButNotAtARead) {
    test::TempStore store;
    struct Case {
        const char* name;
        double timeout;
        // Repeated because a single call could come before the sleep has begun and would then have
        // no effect.
        std::function<void(Store::IO&)> meanwhile; // every 0.1 s while the sleep lasts
        double atLeast;
        double below;
    };
    // The upper bound of 4 s is half of the 8 s timeout, so it proves an early end. The reads
    // arrive about every 0.1 s, yet the 0.8 s sleep must last at least 0.75 s.
    const Case cases[] = {
        {"nothing posted", 0.6, {}, 0.55, 5.0},
        {"a write ends it", 8.0, [](Store::IO& io) { io.perform(true, [](Database&) {}); }, 0.0, 4.0},
        {"a wake ends it", 8.0, [](Store::IO& io) { io.wake(); }, 0.0, 4.0},
        {"a read does not", 0.8, [](Store::IO& io) { io.perform(false, [](Database&) {}); }, 0.75, 5.0},
    };
    auto io = Store::IO::create("Test.Sleep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> awake = false;
        auto poster = std::async(std::launch::async, [&] {
            while (!awake) {
                std::this_thread::sleep_for(100ms);
                if (c.meanwhile && !awake)
                    c.meanwhile(*io);
            }
        });
        const auto start = Clock::now();
        io->sleep(c.timeout);
        const double slept = secondsSince(start);
        // Must come before the assertions below: the poster loops until it sees this, and its
        // future waits for it.
        awake = true;
        EXPECT_GE(slept, c.atLeast);
        EXPECT_LT(slept, c.below);
        ASSERT_EQ(poster.wait_for(kDeadline), std::future_status::ready);
        // Runs whatever the poster left in the queue, so the next case starts with none of it.
        io->performAndWait(false, [](Database&) {});
    }
}

TEST(StoreIO, ASecondSleeperReturnsAtOnceAndAnEarlyWakeIsNotKept) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Sleepers");
    io->wake(); // nobody sleeps: must not end the next sleep early
    std::atomic<bool> sleeping = false;
    auto first = std::async(std::launch::async, [&] {
        const auto start = Clock::now();
        sleeping = true;
        io->sleep(1.5);
        return secondsSince(start);
    });
    ASSERT_TRUE(eventually([&] { return sleeping.load(); }));
    // The flag is raised just before the call to sleep, so the first thread gets a little time to
    // really fall asleep.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    io->sleep(5.0);
    EXPECT_LT(secondsSince(start), 0.5);
    ASSERT_EQ(first.wait_for(kDeadline), std::future_status::ready);
    // The first sleep must last its full 1.5 s or nearly so: neither the early wake nor the second
    // sleeper may shorten it.
    EXPECT_GE(first.get(), 1.45);
}

TEST(StoreIO, AQueuedBlockKeepsItsExecutorAliveUntilItHasRun) {
    test::TempStore store;
    auto io = Store::IO::create("Test.Lifetime");
    std::weak_ptr<Store::IO> weak = io;
    auto gate = std::make_shared<Semaphore>(0);
    std::atomic<bool> ran = false;
    io->perform(false, [gate](Database&) { gate->waitFor(kDeadline); });
    io->perform(false, [&ran](Database&) { ran = true; });
    // Drops the test's own reference while the first block is held at the gate and the second is
    // still to run.
    io.reset();
    EXPECT_FALSE(weak.expired());
    gate->signal();
    // Once the pointer has expired the queue is done, so the second block must have set ran.
    ASSERT_TRUE(eventually([&] { return weak.expired(); }));
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace tarvel
