#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <sched.h>

#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

// Operations that record how many of them run at once; the gated ones hold until the gate opens.
struct Probe {
    std::atomic<int> running = 0;
    std::atomic<int> finished = 0;
    std::atomic<int> mostAtOnce = 0;
    Semaphore gate;

    WorkQueue::Operation operation(bool gated) {
        return [this, gated] {
            const int now = ++running;
            int most = mostAtOnce.load();
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            if (gated)
                gate.waitFor(10s);
            --running;
            ++finished;
        };
    }
    void open(int count) {
        for (int i = 0; i < count; ++i)
            gate.signal();
    }
};

TEST(WorkQueue, LoweredLimitHoldsBackNewOperationsUntilTheRunningOnesFinish) {
    WorkQueue queue(4);
    Probe probe;
    for (int i = 0; i < 4; ++i)
        queue.add(probe.operation(true));
    ASSERT_TRUE(test::runMainUntil([&] { return probe.running == 4; }, 5s));

    queue.setMaxConcurrentOperations(1);
    probe.mostAtOnce = 0;
    Probe later;
    for (int i = 0; i < 6; ++i)
        queue.add([&, op = later.operation(false)] {
            // An operation started under the lowered limit must find the four earlier ones gone.
            EXPECT_EQ(probe.running, 0);
            op();
        });
    EXPECT_EQ(queue.operationCount(), 10);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(later.finished, 0);
    probe.open(4);
    ASSERT_TRUE(queue.waitUntilAllFinished(5s));
    EXPECT_EQ(later.finished, 6);
    EXPECT_EQ(later.mostAtOnce, 1);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(WorkQueue, RaisedLimitStartsWaitingOperationsAtOnce) {
    WorkQueue queue(1);
    Probe probe;
    for (int i = 0; i < 3; ++i)
        queue.add(probe.operation(true));
    ASSERT_TRUE(test::runMainUntil([&] { return probe.running == 1; }, 5s));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.running, 1);

    queue.setMaxConcurrentOperations(3);
    EXPECT_TRUE(test::runMainUntil([&] { return probe.running == 3; }, 5s));
    probe.open(3);
    ASSERT_TRUE(queue.waitUntilAllFinished(5s));
    EXPECT_EQ(probe.mostAtOnce, 3);
}

TEST(WorkQueue, CancelAllDropsWhatHasNotStartedAndWaitingSeesTheRunningOneFinish) {
    WorkQueue queue(1);
    Probe probe;
    queue.add(probe.operation(true));
    ASSERT_TRUE(test::runMainUntil([&] { return probe.running == 1; }, 5s));
    Probe dropped;
    for (int i = 0; i < 5; ++i)
        queue.add(dropped.operation(false));

    queue.cancelAll();
    EXPECT_EQ(queue.operationCount(), 1);
    EXPECT_FALSE(queue.waitUntilAllFinished(20ms)); // the gated one still runs
    probe.open(1);
    ASSERT_TRUE(queue.waitUntilAllFinished(5s));
    EXPECT_EQ(probe.finished, 1);
    EXPECT_EQ(dropped.finished, 0);

    queue.add(probe.operation(false)); // still usable after a cancel
    ASSERT_TRUE(queue.waitUntilAllFinished(5s));
    EXPECT_EQ(probe.finished, 2);
}

TEST(WorkQueue, DestroyingWaitsForTheRunningOperation) {
    Probe probe;
    auto queue = std::make_unique<WorkQueue>(1);
    queue->add(probe.operation(true));
    queue->add(probe.operation(false));
    ASSERT_TRUE(test::runMainUntil([&] { return probe.running == 1; }, 5s));
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        probe.open(1);
    });
    queue.reset();
    EXPECT_EQ(probe.finished, 1); // the running one finished, the waiting one was dropped
    EXPECT_EQ(probe.running, 0);
    opener.join();
}

TEST(WorkQueue, BackgroundQueueRunsOperationsSideBySide) {
    // Two operations that each wait for the other can only finish if the shared queue runs them at once.
    Semaphore first;
    Semaphore second;
    std::atomic<int> met = 0;
    WorkQueue::background().add([&] {
        first.signal();
        if (second.waitFor(5s))
            ++met;
    });
    WorkQueue::background().add([&] {
        second.signal();
        if (first.waitFor(5s))
            ++met;
    });
    EXPECT_TRUE(WorkQueue::background().waitUntilAllFinished(10s));
    EXPECT_EQ(met, 2);
}

// A pinned process (taskset, a cgroup's cpuset) runs as many operations at once as it has processors, not as many
// as the machine has. In a child process, as the width is read once.
TEST(WorkQueue, TakesItsDefaultWidthFromTheProcessorsTheProcessMayRunOn) {
    EXPECT_EXIT(
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                std::_Exit(100);
            std::_Exit(WorkQueue::defaultMaxConcurrentOperations());
        },
        testing::ExitedWithCode(1), "");
}

} // namespace
} // namespace tarvel::platform
