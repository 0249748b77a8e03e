#include <thread>

#include <gtest/gtest.h>

#include "platform/ui/MainThread.h"
#include "platform/ui/View.h"

namespace tarvel::ui {
namespace {

TEST(MainThread, TheTestThreadIsMainAndOthersAreNot) {
    EXPECT_TRUE(isMainThread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = isMainThread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(MainThreadDeathTest, TouchingAViewFromAnotherThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = View::create(Rect(0, 0, 10, 10));
    EXPECT_DEATH(std::thread([&] { view->setFrame(Rect(0, 0, 20, 20)); }).join(), "off the main thread");
}

} // namespace
} // namespace tarvel::ui
