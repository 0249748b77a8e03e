/*
 * Checks the shared date parser against fixed texts and against the dates of stored feeds. Most
 * tests hand a table of texts and expected epoch seconds to one helper; others call the parser's
 * zone and time readers directly. Expected instants are in UTC, so the zone of the machine matters
 * only where a text leaves out its year. The last tests compare parsing on several threads with a
 * serial run, and check weekdays written in feeds against the instants read.
 */
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testsupport/TestSupport.h"
#include "platform/text/ArbitraryDateParser.h"

namespace tarvel {
namespace {

struct DateCase {
    // Seconds since the start of 1970 in UTC; empty when the text must give no date at all, which
    // differs from an epoch of 0.
    std::string_view text;
    std::optional<double> epoch;
};

// The comparison is exact, which works because the fractions used, such as .5, have an exact
// binary form. The trace names the text whose row failed.
void expectParses(const std::vector<DateCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sharedDateParser().dateFromString(c.text), c.epoch);
    }
}

// The local year, not the UTC one; the two differ for some hours around New Year.
std::int64_t thisYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// timegm reads the fields as UTC, where mktime would apply the machine's zone. Months count from 0
// and years from 1900 in std::tm.
double utcMidnight(std::int64_t year, int month, int day) {
    std::tm parts{};
    parts.tm_year = static_cast<int>(year - 1900);
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    return static_cast<double>(timegm(&parts));
}

// 10 June 2003 begins at 1055203200. For 04:00 at +02:00 add 14400 and take away 7200, which gives
// 1055210400. Two-digit years fall on both sides of 2000: 75 is read as 1975 and 31 as 2031.
TEST(ArbitraryDateParser, ParsesTheFormsFeedsWrite) {
    expectParses({
        {"Tue, 10 Jun 2003 04:00:00 GMT", 1055217600},
        {"2003-06-10T04:00:00+02:00", 1055210400},
        {"2003-06-10T04:00:00-05:00", 1055235600},
        {"2003-06-10T04:00:00Z", 1055217600},
        {"2003-06-10T04:00:00.500Z", 1055217600.5},
        {"2003-06-10 04:00:00 +0200", 1055210400},
        {"June 10th, 2003 10:30 p.m. EST", 1055302200},
        {"pm 10:30 10 Jun 2003", 1055241000}, // the later time replaces the sum
        {"10.06.2003", 1055203200},
        {"10-06-2003", 1055203200},
        {"2003-06-10", 1055203200},
        {"2003-25-06", 1056499200},
        {"06/10/2003", 1065398400}, // day before month unless the second number cannot be a month
        {"12/25/2003", 1072310400},
        {"10-06-75", 171590400},
        {"10-06-31", 1938816000},
        {"1 2 2003", 1044057600},
        {"Jan 2003 5", 1041724800},
        {"Jan 5 75", 158112000},
        {"3 Mär 2020", 1583193600},
        {"3 MÄRZ 2020", 1583193600},
        {"3 MRZ 2020", 1583193600},
        {"3 mrt 2020", 1583193600},
        {"3 3月 2020", 1583193600},
        {"3 février 2020", 1580688000},
        {"29 Feb 2004", 1078012800}, // a leap day
        {"1ST Jan 2003", 1041379200},
        {"10 Jun 2003 24:00:00", 1055203200}, // the midnight that begins the day
        {"10 Jun 2003 04:00 A", 1055214000},  // military letters are zones
        {"10 Jun 2003 04:00 z", 1055217600},
    });
}

// A time, zone or month alone is not enough for a date. Impossible days must be refused by the
// parser itself, since C calendar functions such as timegm would roll 30 February over into March.
TEST(ArbitraryDateParser, GivesNoDateWhereNoneIsWritten) {
    expectParses({
        {"", std::nullopt},
        {"   ", std::nullopt},
        {",,,", std::nullopt},
        {"10:30", std::nullopt},
        {"EST", std::nullopt},
        {"June", std::nullopt},
        {"1 2 03", std::nullopt},           // year 3, as written, lies before 1970
        {"1970-01-01 10:00", std::nullopt}, // the first day of 1970 counts as none
        {"1969-12-31", std::nullopt},
        {"20030610T040000Z", std::nullopt}, // the basic ISO form gives two bare numbers
        {"20030610T040000Z 10:00", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"1-2-3-4 10:00", std::nullopt},
        {"99999999999999999999 Jan 99999999999999999999", std::nullopt},
        // A day the calendar lacks is no date, not a later one.
        {"2003-13-10T04:00:00Z", std::nullopt},
        {"Sun, 30 Feb 2004 10:00:00 GMT", std::nullopt},
        {"2004-02-30", std::nullopt},
        {"31 Apr 2003", std::nullopt},
        {"13/13/2003", std::nullopt},
        {"0 Jun 2003", std::nullopt},
    });
}

// Twelve is the special hour: 12:30 pm stays at 45000 seconds into the day, while 12:30 am drops
// to 1800. Other pm hours gain twelve, so 10:30 pm is 81000, and a repeated marker must not add
// them twice.
TEST(ArbitraryDateParser, ReadsTheHoursOfTwelveHourTimes) {
    expectParses({
        {"10 Jun 2003 12:30 pm", 1055248200}, // half past noon
        {"10 Jun 2003 10:30 pm", 1055284200},
        {"10 Jun 2003 10:30 pm pm", 1055284200},
        {"10 Jun 2003 12:30 am", 1055205000}, // half past midnight
        {"10 Jun 2003 12:30 a.m. GMT", 1055205000},
        {"10 Jun 2003 12:30 AM am", 1055205000},
        {"10 Jun 2003 10:30 am", 1055241000},
        {"10 Jun 2003 13:30 am", 1055251800}, // a 24-hour time stays
        {"12:30 am 10.06.2003", 1055205000},
        {"10.06.2003 12:30 Uhr am Abend", 1055248200}, // German "am" after another word is no marker
    });
}

// Zones east of Greenwich are subtracted: 04:00 IRST is 14400 - 12600 = 1800 seconds into the UTC
// day. Zones to the west are added, so 04:00 CKT is 14400 + 36000 = 50400.
TEST(ArbitraryDateParser, AppliesZoneNamesAndNumericOffsets) {
    expectParses({
        {"10 Jun 2003 04:00 IRST", 1055205000}, // +03:30
        {"10 Jun 2003 04:00 NST", 1055230200},  // -03:30
        {"10 Jun 2003 04:00 HAT", 1055226600},  // -02:30
        {"10 Jun 2003 04:00 CCT", 1055194200},  // +06:30
        {"10 Jun 2003 04:00 TKT", 1055170800},  // +13:00
        {"10 Jun 2003 04:00 CKT", 1055253600},  // -10:00
        {"10 Jun 2003 04:00 +05", 1055199600},
        {"10 Jun 2003 04:00 +1300", 1055170800},
        {"10 Jun 2003 04:00 +0530", 1055197800},
        {"10 Jun 2003 04:00 EST +1500", 1055235600}, // no zone is 15 hours east: the name stands
        {"10 Jun 2003 04:00 EST -", 1055235600},
    });
    const auto& parser = sharedDateParser();
    // Offsets in seconds: "+5:30" is 5 * 3600 + 30 * 60 = 19800. The limits are uneven, with
    // +14:00 and -12:00 accepted but -1300 refused, and 75 minutes make the value invalid.
    const struct {
        std::string_view text;
        std::optional<int> seconds;
    } offsets[] = {
        {"+0530", 19800},        {"-0330", -12600},       {"+05", 18000},      {"+1300", 46800},
        {"+14:00", 50400},       {"-12:00", -43200},      {"+5:30", 19800},    {"+1500", std::nullopt},
        {"-1300", std::nullopt}, {"+0575", std::nullopt}, {"+", std::nullopt}, {"+123456", std::nullopt},
    };
    for (const auto& offset : offsets) {
        SCOPED_TRACE(offset.text);
        EXPECT_EQ(parser.timeIntervalForTimezoneValue(offset.text), offset.seconds);
    }
    // Exact sizes, so a table entry lost or added by an edit shows up here even when no sample
    // text uses it.
    EXPECT_EQ(parser.timezoneValues().size(), 205u); // YAPT, PGT, CKT, TAHT and TKT beside the usual 200
    EXPECT_EQ(parser.monthTokens().size(), 74u);
}

// Results are seconds into the day, and hours wrap at 24: "25:00" gives 3600, the same as one
// o'clock.
TEST(ArbitraryDateParser, ReadsTimesOfDay) {
    const auto& parser = sharedDateParser();
    EXPECT_EQ(parser.timeIntervalForTimeValue("10:30:15.25"), 37815.25);
    EXPECT_EQ(parser.timeIntervalForTimeValue("10:30"), 37800);
    EXPECT_EQ(parser.timeIntervalForTimeValue("24:00"), 0);
    EXPECT_EQ(parser.timeIntervalForTimeValue("25:00"), 3600);
}

// A missing year is filled from the current one, and a missing day becomes the first: "Jun 2003"
// is 1 June 2003.
TEST(ArbitraryDateParser, TakesTheYearThatIsNotWritten) {
    const auto year = thisYear();
    expectParses({
        {"5 Jan", utcMidnight(year, 1, 5)},
        {"10-06", utcMidnight(year, 6, 10)},
        {"Jun 2003", 1054425600}, // a number no day can be is the year
        {"Jun 75", 170812800},
    });
}

TEST(ArbitraryDateParser, GivesTheSerialResultsFromEightThreads) {
    const std::vector<std::string> texts = {
        "Tue, 10 Jun 2003 04:00:00 GMT",
        "2003-06-10T04:00:00.500-05:00",
        "June 10th, 2003 10:30 p.m. EST",
        "3 Mär 2020",
        "12/25/2003",
        "10 Jun 2003 04:00 IRST",
        "20030610T040000Z",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "3 3月 2020 12:30 pm",
    };
    // The reference results are taken before any thread starts. The shared parser has therefore
    // been used already, and the threads exercise parsing, not its first construction.
    std::vector<std::optional<double>> serial;
    for (const auto& text : texts)
        serial.push_back(sharedDateParser().dateFromString(text));

    // One counter for each thread, so they write to separate elements and need no lock. The
    // counters are read after the joins below.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    // Each thread starts at a different text, so different forms tend to be parsed
                    // at the same moment; state shared between calls would then mix them up.
                    if (sharedDateParser().dateFromString(texts[(i + t) % texts.size()]) !=
                        serial[(i + t) % texts.size()])
                        ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty text, and so
// no dates.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The date texts of a feed: the XML date elements and the JSON date members.
std::vector<std::string> feedDates(const std::string& text) {
    std::vector<std::string> dates;
    for (const std::string element : {"pubDate", "updated", "published", "dc:date", "lastBuildDate"}) {
        // The tag must match exactly, so an element written with attributes is passed over.
        const std::string open = "<" + element + ">";
        for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            const auto start = at + open.size();
            const auto end = text.find('<', start);
            // An empty element is skipped, and so is one that opens directly with CDATA, because
            // its "<" stands right at the start.
            if (end != std::string::npos && end > start)
                dates.push_back(text.substr(start, end - start));
        }
    }
    for (const std::string member : {"\"date_published\"", "\"date_modified\""}) {
        for (auto at = text.find(member); at != std::string::npos; at = text.find(member, at + 1)) {
            const auto start = text.find('"', text.find(':', at + member.size()));
            const auto end = text.find('"', start + 1);
            // When no colon or quote follows, start is npos and start + 1 wraps to 0, so the
            // search for the end may still succeed. Both positions must be checked.
            if (start != std::string::npos && end != std::string::npos)
                dates.push_back(text.substr(start + 1, end - start - 1));
        }
    }
    return dates;
}

// "Tue, 10 Jun 2003 04:00:00 +0200": the weekday the feed wrote, checked against the instant read, in the written
// offset; a fault in the day, month, year or offset almost always moves the weekday.
TEST(ArbitraryDateParser, ReadsEveryDateOfTheRealFeeds) {
    // In the order of tm_wday, which counts from Sunday as 0.
    const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    int checkedWeekdays = 0;
    int read = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::fixturePath("feeds"))) {
        for (const auto& text : feedDates(readFile(entry.path()))) {
            SCOPED_TRACE(entry.path().filename().string() + ": " + text);
            const auto seconds = sharedDateParser().dateFromString(text);
            // Stops the test at a text that gives no date, since the lines below dereference the
            // value.
            ASSERT_TRUE(seconds.has_value());
            EXPECT_GT(*seconds, utcMidnight(1995, 1, 1));
            EXPECT_LT(*seconds, utcMidnight(2030, 1, 1));
            ++read;
            const auto comma = text.find(", ");
            const auto plus = text.find_last_of("+-");
            // Goes on only with a three-letter weekday and a sign in the last five characters, the
            // length of "+0200". The comma test comes first and guarantees at least five
            // characters, so size() - 5 cannot wrap.
            if (comma != 3 || plus == std::string::npos || plus < text.size() - 5)
                continue;
            const int sign = text[plus] == '-' ? -1 : 1;
            const int hhmm = std::stoi(text.substr(plus + 1));
            // Shifts the instant into the written offset, so that gmtime_r gives the feed's own
            // weekday. "Tue, 10 Jun 2003 00:30:00 +0200" is still Monday in UTC; adding 2 * 3600
            // makes it Tuesday again.
            const auto local = static_cast<std::time_t>(*seconds) + sign * ((hhmm / 100) * 3600 + (hhmm % 100) * 60);
            std::tm parts{};
            gmtime_r(&local, &parts);
            EXPECT_EQ(text.substr(0, 3), weekdays[parts.tm_wday]);
            ++checkedWeekdays;
        }
    }
    // Without these floors the loop would also pass if the fixtures yielded few dates or none.
    EXPECT_GT(read, 1000);
    EXPECT_GT(checkedWeekdays, 100);
}

} // namespace
} // namespace tarvel
