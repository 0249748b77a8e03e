#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "store/CoreCache.h"

namespace tarvel {
namespace {

using namespace std::chrono_literals;
using IconCache = CoreCache<std::string, int>;

TEST(CoreCache, RemoveAllWaitsForTheHolderThenEmptiesTheCache) {
    auto icons = IconCache::create("icons");
    EXPECT_EQ(icons->name(), "icons");
    std::promise<void> filled;
    std::promise<void> release;
    std::thread holder([&] {
        synchronized(*icons, [&] {
            icons->cache()["example.com"] = 1;
            filled.set_value();
            release.get_future().wait_for(5s);
        });
    });
    filled.get_future().wait();
    auto removed = std::async(std::launch::async, [&] { icons->removeAll(); });
    EXPECT_EQ(removed.wait_for(100ms), std::future_status::timeout) << "removeAll ran while the cache was held";
    release.set_value();
    holder.join();
    ASSERT_EQ(removed.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(synchronized(*icons, [&] { return icons->cache().empty(); }));
}

TEST(CoreCacheDeathTest, AccessOutsideItsLockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto icons = IconCache::create("icons");
    EXPECT_DEATH(icons->cache().clear(), "check failed");
}

} // namespace
} // namespace tarvel
