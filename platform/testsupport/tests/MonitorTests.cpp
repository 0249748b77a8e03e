/*
 * Tests that a monitor shuts out other threads, lets its owner enter again, is left when its body
 * throws and is separate for each object. All but the first test probe the lock from a second
 * thread through enterOnAnotherThread, because the owning thread could get back in whether or not
 * the lock is free. The first test counts additions made by several threads at once.
 */
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/Monitor.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

// The longest a test waits for a free lock; a passing run goes on as soon as the lock is entered.
constexpr auto kLockDeadline = 5s;

// Enters the monitor on a thread of its own and reports when it got in. The thread is detached and keeps the lock
// alive, so a monitor that is never left fails the test instead of hanging it.
std::future<void> enterOnAnotherThread(std::shared_ptr<const Monitor> lock) {
    auto entered = std::make_shared<std::promise<void>>();
    auto future = entered->get_future();
    // Both pointers are captured by copy, so the promise and the monitor outlive this call. A
    // promise's future does not wait in its destructor, as one from std::async would.
    std::thread([lock, entered] { synchronized(*lock, [&] { entered->set_value(); }); }).detach();
    return future;
}

TEST(Monitor, ExcludesOtherThreads) {
    LockObject lock;
    long total = 0; // lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
                synchronized(lock, [&] { ++total; });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(total, 80000);
}

TEST(Monitor, ReentersOnTheSameThreadAndHoldsUntilTheOutermostLeaves) {
    auto lock = std::make_shared<LockObject>();
    std::future<void> other;
    const int result = synchronized(*lock, [&] {
        const int inner = synchronized(*lock, [&] { return 41; });
        EXPECT_TRUE(lock->isHeldByCurrentThread());
        other = enterOnAnotherThread(lock);
        EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout) << "the inner call released the monitor";
        return inner + 1;
    });
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(lock->isHeldByCurrentThread());
    EXPECT_EQ(other.wait_for(kLockDeadline), std::future_status::ready);
}

TEST(Monitor, IsLeftWhenTheBodyThrows) {
    auto lock = std::make_shared<LockObject>();
    EXPECT_THROW(synchronized(*lock,
                              [&] {
                                  // The exception passes through both levels, so each must undo
                                  // its own entry.
                                  synchronized(*lock, [] { throw std::runtime_error("from the body"); });
                                  return 0;
                              }),
                 std::runtime_error);
    EXPECT_FALSE(lock->isHeldByCurrentThread());
    EXPECT_EQ(enterOnAnotherThread(lock).wait_for(kLockDeadline), std::future_status::ready);
}

TEST(Monitor, OwnersOfOneTypeDoNotBlockEachOther) {
    struct Counter final : Monitor {
        int unread = 0; // this monitor
    };
    auto first = std::make_shared<Counter>();
    auto second = std::make_shared<Counter>();
    // This thread holds the first monitor throughout, so a lock shared by the type would make the
    // wait time out.
    synchronized(*first,
                 [&] { EXPECT_EQ(enterOnAnotherThread(second).wait_for(kLockDeadline), std::future_status::ready); });
}

} // namespace
} // namespace tarvel
