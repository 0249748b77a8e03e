#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/support/PooledBlocks.h"

namespace tarvel {
namespace {

TEST(PooledBlocks, APageGoesOnceItsLastBlockDoesAndBigBlocksHavePagesOfTheirOwn) {
    PooledBlocks pool;
    std::vector<char*> blocks;
    for (int i = 0; i < 1000; ++i) {
        const std::size_t size = 1 + static_cast<std::size_t>(i % 500);
        auto* block = static_cast<char*>(pool.allocate(size));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0U);
        std::memset(block, i % 256, size);
        blocks.push_back(block);
    }
    const auto cut = pool.pages();
    EXPECT_GT(cut, 3); // some 250 KB in 64 KB pages
    EXPECT_LT(cut, 8);
    auto* big = pool.allocate(PooledBlocks::kPageBytes * 2);
    EXPECT_EQ(pool.pages(), cut + 1);
    std::memset(big, 1, PooledBlocks::kPageBytes * 2);
    PooledBlocks::release(big);
    EXPECT_EQ(pool.pages(), cut);
    // Every block of a page but one keeps the page; the last frees it. The open page stays for the next block.
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(static_cast<unsigned char>(blocks[i][0]), i % 256) << "a neighbour overwrote block " << i;
        PooledBlocks::release(blocks[i]);
    }
    EXPECT_EQ(pool.pages(), 2) << "the first block's page and the one being cut";
    PooledBlocks::release(blocks[0]);
    EXPECT_EQ(pool.pages(), 1);
    PooledBlocks::release(nullptr);
}

// Blocks are cut on one thread and let go on others, as rows are made by a list's reader and measured elsewhere.
TEST(PooledBlocks, BlocksFreedOnOtherThreadsWhileMoreAreCutFreeEveryPage) {
    auto pool = std::make_unique<PooledBlocks>();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 20000;
    std::vector<std::vector<void*>> shares(kThreads);
    for (int i = 0; i < kBlocks; ++i)
        shares[static_cast<std::size_t>(i % kThreads)].push_back(pool->allocate(200));
    std::vector<std::thread> threads;
    for (auto& share : shares)
        threads.emplace_back([&share] {
            for (auto* block : share)
                PooledBlocks::release(block);
        });
    std::vector<void*> more;
    for (int i = 0; i < kBlocks; ++i)
        more.push_back(pool->allocate(100));
    for (auto& thread : threads)
        thread.join();
    for (auto* block : more)
        PooledBlocks::release(block);
    EXPECT_EQ(pool->pages(), 1);
    pool.reset(); // the open page goes with its pool; the leak checker tells otherwise
}

} // namespace
} // namespace tarvel
