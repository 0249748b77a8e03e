#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/RunOnMain.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Store-IO.h"
#include "store/testsupport/TempStore.h"

namespace tarvel::app {
namespace {

TEST(RunOnMain, RunsOnMainAndReturnsAfterTheClosure) {
    bool ranHere = false;
    runOnMainSync([&] { ranHere = true; });
    EXPECT_TRUE(ranHere) << "on main it runs at once";

    std::atomic<bool> onMain = false, returned = false;
    std::thread other([&] {
        runOnMainSync([&] { onMain = platform::MainQueue::isCurrent(); });
        returned = true;
    });
    EXPECT_TRUE(test::runMainUntil([&] { return returned.load(); }));
    other.join();
    EXPECT_TRUE(onMain.load());
}

TEST(RunOnMainDeathTest, FromTheWriterItAbortsInsteadOfDeadlocking) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TempStore store;
    EXPECT_DEATH(Store::IO::writer()->performAndWait(false, [](platform::Database&) { runOnMainSync([] {}); }),
                 "notOnAStoreExecutor");
}

} // namespace
} // namespace tarvel::app
