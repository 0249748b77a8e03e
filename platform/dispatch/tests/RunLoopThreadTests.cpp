#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RunLoopThread.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::platform {
namespace {

using namespace std::chrono_literals;

std::string currentThreadName() {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// How many threads of this process carry the name, as the OS sees them.
int threadsNamed(const std::string& name) {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            ++count;
    }
    return count;
}

TEST(RunLoopThread, RunsSetupThenPostsInOrderOneAtATimeOnItsNamedThread) {
    std::string setupThread;
    bool setupBeforeReturn = false;
    std::unique_ptr<RunLoopThread> loop;
    loop = std::make_unique<RunLoopThread>("Tarvel.Realm.Writer", [&] {
        setupThread = currentThreadName();
        setupBeforeReturn = loop == nullptr; // the constructor has not returned yet
    });
    EXPECT_EQ(setupThread, "Tarvel.Realm.Wr"); // the OS keeps 15 bytes
    EXPECT_TRUE(setupBeforeReturn);
    EXPECT_EQ(loop->name(), "Tarvel.Realm.Writer");
    EXPECT_FALSE(loop->isCurrent());

    constexpr int kThreads = 3;
    constexpr int kPosts = 300;
    std::vector<std::vector<int>> ran(kThreads); // only touched on the loop's thread
    std::atomic<int> inside = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<bool> offThread = false;
    Semaphore postersDone; // holds the loop, so the posts pile up in its queue
    loop->post([&] { postersDone.waitFor(10s); });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                loop->post([&, t, i] {
                    if (inside++ != 0)
                        overlapped = true;
                    if (!loop->isCurrent())
                        offThread = true;
                    ran[t].push_back(i);
                    --inside;
                });
        });
    for (auto& poster : posters)
        poster.join();
    postersDone.signal();
    EXPECT_TRUE(loop->postAndWait([] {})); // drains what the posters queued
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(ran[t].size(), std::size_t{kPosts});
        for (int i = 0; i < kPosts; ++i)
            ASSERT_EQ(ran[t][i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(offThread);
}

TEST(RunLoopThread, WaitingPostFromItsOwnThreadRunsAtOnce) {
    RunLoopThread loop("dispatch.nested");
    std::vector<std::string> ran; // only touched on the loop's thread
    Semaphore finished;
    loop.post([&] {
        loop.post([&] { ran.push_back("queued earlier"); });
        const bool nestedRan = loop.postAndWait([&] { ran.push_back("nested"); });
        ran.push_back(nestedRan ? "outer after nested" : "nested dropped");
        finished.signal();
    });
    ASSERT_TRUE(finished.waitFor(5s)) << "the waiting post deadlocked";
    EXPECT_TRUE(loop.postAndWait([] {}));
    EXPECT_EQ(ran, (std::vector<std::string>{"nested", "outer after nested", "queued earlier"}));
}

TEST(RunLoopThread, StopFromAnotherThreadEndsTheLoopAfterTheRunningClosure) {
    auto loop = std::make_unique<RunLoopThread>("dispatch.stop");
    Semaphore running;
    Semaphore release;
    std::atomic<int> laterRan = 0;
    loop->post([&] {
        running.signal();
        release.waitFor(10s);
    });
    loop->post([&] { ++laterRan; });
    ASSERT_TRUE(running.waitFor(5s));
    std::atomic<int> waiterResult = -1; // a waiting post whose closure is still queued when the loop stops
    std::thread waiter([&] { waiterResult = loop->postAndWait([&] { ++laterRan; }) ? 1 : 0; });
    std::this_thread::sleep_for(20ms); // let the waiter queue its closure

    loop->stop();
    release.signal();
    if (!test::runMainUntil([&] { return waiterResult != -1; }, 5s)) {
        waiter.detach(); // still blocked in a waiting post the stop forgot
        FAIL() << "a waiting post outlived the stop";
    }
    waiter.join();
    EXPECT_EQ(waiterResult, 0);
    EXPECT_FALSE(loop->postAndWait([&] { ++laterRan; })); // returns at once once stopped
    loop->post([&] { ++laterRan; });

    Semaphore destroyed;
    std::thread destroyer([&] {
        loop.reset(); // joins the thread
        destroyed.signal();
    });
    ASSERT_TRUE(destroyed.waitFor(5s)) << "the stopped loop did not end";
    destroyer.join();
    EXPECT_EQ(threadsNamed("dispatch.stop"), 0);
    EXPECT_EQ(laterRan, 0);
}

TEST(RunLoopThread, IdleLoopEndsPromptlyWhenDestroyed) {
    auto loop = std::make_unique<RunLoopThread>("dispatch.idle");
    EXPECT_EQ(threadsNamed("dispatch.idle"), 1);
    // A loop blocked in its poll that the stop did not wake would never end: the deadline turns that into a failure.
    Semaphore destroyed;
    std::thread destroyer([&] {
        loop.reset();
        destroyed.signal();
    });
    if (!destroyed.waitFor(10s)) {
        destroyer.detach();
        FAIL() << "the idle loop did not end";
    }
    destroyer.join();
    EXPECT_EQ(threadsNamed("dispatch.idle"), 0);
}

TEST(RunLoopThread, DestroyedByItsOwnClosureEndsOnceThatClosureReturns) {
    // The way an executor goes when its last queued block held the last reference to it.
    auto holder = std::make_shared<std::unique_ptr<RunLoopThread>>(std::make_unique<RunLoopThread>("dispatch.self"));
    std::atomic<bool> dropped = false;
    std::atomic<bool> laterRan = false;
    Semaphore bothPosted;
    (*holder)->post([holder, &dropped, &bothPosted] {
        bothPosted.waitFor(5s);
        holder->reset();
        dropped = true;
    });
    (*holder)->post([&] { laterRan = true; });
    bothPosted.signal();
    EXPECT_TRUE(test::runMainUntil([&] { return dropped && threadsNamed("dispatch.self") == 0; }, 5s));
    EXPECT_FALSE(laterRan);
}

// How a test program ends: a store thread may be inside a closure that waits for the main thread, another idle.
TEST(RunLoopThread, StopEveryReturnsOnceEachLoopHasLeftItsRunningClosure) {
    RunLoopThread busy("dispatch.busy");
    RunLoopThread idle("dispatch.idle2");
    Semaphore running;
    std::atomic<bool> finished = false;
    std::atomic<bool> laterRan = false;
    busy.post([&] {
        running.signal();
        MainQueue::sync([] {}); // served only while stopEvery() waits
        finished = true;
    });
    busy.post([&] { laterRan = true; });
    ASSERT_TRUE(running.waitFor(5s));

    EXPECT_EQ(RunLoopThread::stopEvery(10s), std::vector<std::string>{});
    EXPECT_TRUE(finished);
    EXPECT_FALSE(laterRan);
    EXPECT_TRUE(busy.isStopped() && idle.isStopped());
    EXPECT_FALSE(idle.postAndWait([&] { laterRan = true; }));
    EXPECT_FALSE(laterRan);
}

} // namespace
} // namespace tarvel::platform
