#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Semaphore.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

TEST(Semaphore, InitialCountPassesThatManyWaitsThenTimesOut) {
    Semaphore semaphore(2);
    semaphore.wait();
    EXPECT_TRUE(semaphore.waitFor(0s));
    const auto start = Semaphore::Clock::now();
    EXPECT_FALSE(semaphore.waitFor(50ms));
    EXPECT_GE(Semaphore::Clock::now() - start, 50ms);
}

TEST(Semaphore, TimedOutWaiterLeavesTheNextSignalToTheCount) {
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.waitFor(10ms));
    EXPECT_FALSE(semaphore.signal()); // nobody waits any more
    EXPECT_TRUE(semaphore.waitFor(0s));
    EXPECT_FALSE(semaphore.waitFor(0s));
}

TEST(Semaphore, SignalReportsWhetherItWokeAWaiter) {
    Semaphore semaphore;
    std::atomic<bool> woke = false;
    std::thread waiter([&] { woke = semaphore.waitFor(10s); });
    // The waiter has blocked once a signal reports waking it; until then signals would only raise the count.
    bool signalled = false;
    const auto deadline = Semaphore::Clock::now() + 10s;
    while (!signalled && Semaphore::Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        signalled = semaphore.signal();
        if (!signalled && !semaphore.waitFor(0s)) // take the count back: the waiter was not there yet
            break;
    }
    waiter.join();
    EXPECT_TRUE(signalled);
    EXPECT_TRUE(woke);
}

TEST(Semaphore, LosesNoSignalAmongManyThreads) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    Semaphore items;
    std::atomic<int> taken = 0;
    const auto deadline = Semaphore::Clock::now() + 30s;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Short timed waits that give up now and then must not swallow a signal meant for another waiter.
                while (!items.waitFor(1ms))
                    if (Semaphore::Clock::now() > deadline)
                        return;
                ++taken;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
                items.signal();
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(taken, kThreads * kRounds);
    EXPECT_FALSE(items.waitFor(0s));
}

} // namespace
} // namespace tarvel::platform
