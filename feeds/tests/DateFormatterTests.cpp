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

// A caption that starts with the day's name starts with a capital in every language that has them, also where the
// language keeps the word lower-case on its own; a script without capitals comes out as the locale writes it.
TEST(DateFormatter, ADaysNameStartsItsCaptionWithACapital) {
    struct Case {
        const char* locale;
        const char* today;     // the caption's start for now, with a time
        const char* yesterday; // a day heading's whole text
    };
    const Case cases[] = {
        {"en_US", "Today", "Yesterday"}, {"de_DE", "Heute", "Gestern"}, {"fr_FR", "Aujourd’hui", "Hier"},
        {"sv_SE", "I dag", "I går"},     {"es_ES", "Hoy", "Ayer"},      {"ru_RU", "Сегодня", "Вчера"},
        {"tr_TR", "Bugün", "Dün"},       {"ja_JP", "今日", "昨日"},
    };
    // Noon today in the local zone: "yesterday" a day before it is yesterday on any day of the year.
    const std::time_t now = std::time(nullptr);
    std::tm noon{};
    localtime_r(&now, &noon);
    noon.tm_hour = 12;
    noon.tm_min = noon.tm_sec = 0;
    noon.tm_isdst = -1;
    const double today = static_cast<double>(std::mktime(&noon));
    for (const auto& c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(c.locale, &status);
        const DateFormatter caption(DateFormatter::Style::medium, DateFormatter::Style::shortStyle, true);
        const DateFormatter heading(DateFormatter::Style::full, DateFormatter::Style::none, true);
        EXPECT_TRUE(caption.string(today).starts_with(c.today)) << c.locale << ": " << caption.string(today);
        EXPECT_EQ(heading.string(today - 86400.0), c.yesterday) << c.locale;
    }
}

// Every format with a time writes it the same way, with a space the interface's fonts all draw: the locale's narrow
// one before "AM" was next to nothing in some of them.
TEST(DateFormatter, EveryTimeIsWrittenWithTheSameFullSpace) {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    const double morning = 1767000000; // 9:20 in the morning, UTC
    for (DateFormatter* formatter : {&DateFormatter::time(), &DateFormatter::shortDateAndTime(),
                                     &DateFormatter::fullDateAndTime(), &DateFormatter::standardDateAndTime()}) {
        const auto text = formatter->string(morning);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find("\u202f"), std::string::npos);
        EXPECT_TRUE(text.find("\u00a0AM") != std::string::npos || text.find("\u00a0PM") != std::string::npos);
    }
}

} // namespace
} // namespace tarvel
