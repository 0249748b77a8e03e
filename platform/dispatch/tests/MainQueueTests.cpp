#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

TEST(MainQueue, PostsFromSeveralThreadsRunInPostingOrder) {
    constexpr int kThreads = 4;
    constexpr int kPosts = 300;
    std::mutex posting; // makes the ticket order the posting order
    int nextTicket = 0;
    std::vector<int> ran; // only touched on the main thread
    std::atomic<bool> offMain = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                std::lock_guard guard(posting);
                MainQueue::async([&, ticket = nextTicket++] {
                    if (!MainQueue::isCurrent())
                        offMain = true;
                    ran.push_back(ticket);
                });
            }
        });
    ASSERT_TRUE(test::runMainUntil([&] { return ran.size() == kThreads * kPosts; }));
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads * kPosts; ++i)
        ASSERT_EQ(ran[i], i);
    EXPECT_FALSE(offMain);
}

TEST(MainQueue, AsyncOnTheMainThreadNeverRunsInline) {
    std::vector<std::string> ran;
    MainQueue::async([&] {
        MainQueue::async([&] { ran.push_back("nested"); });
        ran.push_back("outer done");
    });
    MainQueue::async([&] { ran.push_back("posted before nested"); });
    ASSERT_TRUE(test::runMainUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"outer done", "posted before nested", "nested"}));
}

TEST(MainQueue, AsyncAfterWaitsTheDelayThenQueuesBehindEarlierPosts) {
    ManualClock clock;
    ClockOverride useClock(clock);
    std::vector<std::string> ran;
    MainQueue::asyncAfter(0.05, [&] { ran.push_back("after 0.05"); });
    MainQueue::asyncAfter(0, [&] { ran.push_back("after 0"); });
    MainQueue::asyncAfter(-1, [&] { ran.push_back("after -1"); });
    MainQueue::async([&] { ran.push_back("async"); });
    ASSERT_TRUE(test::runMainUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"after 0", "after -1", "async"}));

    clock.advance(49ms);
    EXPECT_EQ(clock.scheduled(), 1u);
    MainQueue::async([&] { ran.push_back("posted before it came due"); });
    clock.advance(1ms);
    EXPECT_EQ(clock.scheduled(), 0u);
    ASSERT_TRUE(test::runMainUntil([&] { return ran.size() == 5; }));
    EXPECT_EQ(ran,
              (std::vector<std::string>{"after 0", "after -1", "async", "posted before it came due", "after 0.05"}));
}

TEST(MainQueue, SyncFromAnotherThreadRunsOnMainAndWaits) {
    std::atomic<int> state = 0;
    bool ranOnMain = false;
    std::thread caller([&] {
        int seen = 0;
        MainQueue::sync([&] {
            ranOnMain = MainQueue::isCurrent();
            seen = 42;
        });
        state = seen; // the sync returned after the closure had finished
    });
    if (!test::runMainUntil([&] { return state != 0; })) {
        caller.detach(); // still waiting for a main queue that will not run it
        FAIL() << "the sync never returned";
    }
    caller.join();
    EXPECT_EQ(state, 42);
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, SyncOnTheMainThreadRunsAtOnce) {
    std::vector<std::string> ran;
    MainQueue::async([&] {
        MainQueue::async([&] { ran.push_back("queued"); });
        MainQueue::sync([&] { ran.push_back("sync"); });
        ran.push_back("after sync");
    });
    ASSERT_TRUE(test::runMainUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"sync", "after sync", "queued"}));
}

#ifndef NDEBUG
TEST(MainQueueDeathTest, SyncWhereWaitingIsForbiddenIsCaughtBeforeItCanDeadlock) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] {
                     MainQueue::WaitForbidden forbidden;
                     MainQueue::sync([] {});
                 }).join(),
                 "WaitForbidden");
    // Once the scope has ended the same thread may wait again.
    std::atomic<bool> returned = false;
    std::thread caller([&] {
        { MainQueue::WaitForbidden forbidden; }
        MainQueue::sync([] {});
        returned = true;
    });
    ASSERT_TRUE(test::runMainUntil([&] { return returned.load(); }));
    caller.join();
}
#endif

TEST(RunMainUntil, ReportsATimeOutAndSeesChangesFromOtherThreads) {
    EXPECT_FALSE(test::runMainUntil([] { return false; }, 1ms));

    // Nothing is posted to the main queue: the condition must still be seen while the loop blocks. The flag is set
    // only once the loop has looked at least once, so seeing it takes a look of the loop's own.
    std::atomic<int> looks = 0;
    std::atomic<bool> flag = false;
    std::thread setter([&] {
        while (looks.load() == 0)
            std::this_thread::yield();
        flag = true;
    });
    // The flag is read before the look is counted: read after, the setter could answer the first look within it.
    EXPECT_TRUE(test::runMainUntil(
        [&] {
            const bool seen = flag.load();
            ++looks;
            return seen;
        },
        60s));
    EXPECT_GE(looks.load(), 2);
    setter.join();
}

} // namespace
} // namespace tarvel::platform
