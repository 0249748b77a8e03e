#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/CoreDictionary.h"

namespace tarvel {
namespace {

using Waiting = CoreDictionary<std::string, std::vector<std::function<void()>>>;

TEST(CoreDictionaryDeathTest, AccessOutsideItsLockAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto waiting = Waiting::create();
    EXPECT_DEATH(waiting->data().clear(), "check failed");
}

} // namespace
} // namespace tarvel
