#include <ctime>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include "feeds/DateFormatter.h"

namespace tarvel {
namespace {

TEST(DateFormatter, EachThreadKeepsItsOwnFormatterPerFormat) {
    auto* first = &DateFormatter::shortDateAndTime();
    EXPECT_EQ(&DateFormatter::shortDateAndTime(), first);
    EXPECT_NE(static_cast<void*>(&DateFormatter::fullDate()), static_cast<void*>(first));
    DateFormatter* other = nullptr;
    std::thread([&] { other = &DateFormatter::shortDateAndTime(); }).join();
    EXPECT_NE(other, first);
}

TEST(DateFormatter, ShowsDatesInTheLocalesStyles) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status); // this test's own process: ctest runs each test alone
    const double now = static_cast<double>(std::time(nullptr));
    const double lastYear = now - 400 * 86400.0;
    const auto today = DateFormatter::standardDateAndTime().string(now);
    EXPECT_NE(today.find("Today"), std::string::npos) << today;
    const auto older = DateFormatter::standardDateAndTime().string(lastYear);
    EXPECT_EQ(older.find("Today"), std::string::npos) << older;
    EXPECT_FALSE(DateFormatter::fullDate().string(now).empty());
    EXPECT_FALSE(DateFormatter::time().string(now).empty());
    EXPECT_FALSE(DateFormatter::fullDateAndTime().string(now).empty());
    EXPECT_NE(DateFormatter::shortDateAndTime().string(1055217600).find("03"), std::string::npos)
        << DateFormatter::shortDateAndTime().string(1055217600);
}

} // namespace
} // namespace tarvel
