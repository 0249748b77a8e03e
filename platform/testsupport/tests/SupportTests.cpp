/*
 * Checks that Result carries a value or an error through chained calls, and that the test helpers
 * remove their folder and find the shared documents.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/support/Result.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

Result<int> half(int value) {
    if (value % 2)
        return fail({.code = 1, .message = "odd"});
    return value / 2;
}

TEST(Result, CarriesAValueOrTheError) {
    EXPECT_EQ(half(8).and_then(half).value_or(-1), 2);
    // 6 gives 3, which is odd, so the second call fails.
    auto odd = half(6).and_then(half);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().message, "odd");
    // half sets no domain, so this is the default one.
    EXPECT_EQ(odd.error().domain, "Tarvel");
}

TEST(TestSupport, TempDirIsRemovedWithEverythingInIt) {
    std::filesystem::path kept;
    {
        test::TempDir dir;
        // Copied, because the path is needed after the object has gone.
        kept = dir.path();
        std::filesystem::create_directories(kept / "a" / "b");
        ASSERT_TRUE(std::filesystem::is_directory(kept / "a" / "b"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(TestSupport, FindsTheSharedTestDocuments) {
    EXPECT_TRUE(std::filesystem::exists(test::fixturePath("feeds/DaringFireball.rss")));
}

} // namespace
} // namespace tarvel
