#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "store/AnySemaphore.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

TEST(AnySemaphore, StartsWithTheGivenCount) {
    auto semaphore = AnySemaphore::create(2);
    auto waits = std::async(std::launch::async, [semaphore] {
        semaphore->wait();
        semaphore->wait();
    });
    EXPECT_EQ(waits.wait_for(5s), std::future_status::ready);
}

TEST(AnySemaphore, SignalWithoutAWaiterRaisesTheCountAndReportsZero) {
    auto semaphore = AnySemaphore::create(0);
    EXPECT_EQ(semaphore->signal(), 0);
    auto waited = std::async(std::launch::async, [semaphore] { semaphore->wait(); });
    EXPECT_EQ(waited.wait_for(5s), std::future_status::ready);
}

TEST(AnySemaphore, SignalWakesABlockedWaiterAndSaysSo) {
    // Nothing shows from outside when the waiter has blocked, so each round gives it longer first; a signal that
    // came too early only raises the count, which lets that round's waiter through.
    bool reportedWaking = false;
    for (int round = 1; round <= 6 && !reportedWaking; ++round) {
        auto semaphore = AnySemaphore::create(0);
        auto waited = std::async(std::launch::async, [semaphore] { semaphore->wait(); });
        std::this_thread::sleep_for(round * 20ms);
        reportedWaking = semaphore->signal() != 0;
        ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    }
    EXPECT_TRUE(reportedWaking);
}

} // namespace
} // namespace tarvel
