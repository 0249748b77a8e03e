#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "store/DayNumber.h"

namespace tarvel {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedZone final {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        set(zone);
    }
    ~ScopedZone() {
        if (m_old)
            set(m_old->c_str());
        else
            unsetenv("TZ");
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

    void set(const char* zone) { setenv("TZ", zone, 1); }

private:
    std::optional<std::string> m_old;
};

constexpr double kBerlinMidnight = 1710025200; // 2024-03-10 00:00 in Berlin, 2024-03-09 23:00 UTC

TEST(DayNumber, CountsDaysInTheCurrentZone) {
    struct Case {
        const char* zone;
        double timestamp;
        int day;
    };
    const Case cases[] = {
        {"Europe/Berlin", kBerlinMidnight - 0.5, 20240309},
        {"Europe/Berlin", kBerlinMidnight, 20240310},
        {"UTC", kBerlinMidnight, 20240309},
        {"Asia/Tokyo", kBerlinMidnight, 20240310},
        {"America/New_York", kBerlinMidnight, 20240309},
        {"UTC", 1704067199, 20231231},
        {"UTC", 1704067200, 20240101},
        {"UTC", 0.5, 19700101},
    };
    ScopedZone zone("UTC");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.timestamp));
        zone.set(c.zone);
        EXPECT_EQ(dayNumber(c.timestamp), c.day);
        EXPECT_EQ(dayNumber(c.timestamp), c.day) << "asked again";
    }
}

TEST(DayNumber, GivesNoStaleDayAfterTheZoneChanges) {
    ScopedZone zone("Asia/Tokyo");
    EXPECT_EQ(dayNumber(kBerlinMidnight), 20240310);
    zone.set("America/New_York");
    EXPECT_EQ(dayNumber(kBerlinMidnight), 20240309);
    zone.set("Asia/Tokyo");
    EXPECT_EQ(dayNumber(kBerlinMidnight), 20240310);
}

TEST(DayNumber, IsZeroForTimesThatAreNoDate) {
    ScopedZone zone("UTC");
    for (double timestamp : {0.0, -0.0, -86400.0, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 1e300}) {
        SCOPED_TRACE(timestamp);
        EXPECT_EQ(dayNumber(timestamp), 0);
    }
}

} // namespace
} // namespace tarvel
