#include "store/DayNumber.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvel {
namespace {

// Far beyond any real date, and keeps the conversion to time_t defined.
constexpr double kLatestTimestamp = 1e15;

// The memo grows by one entry per distinct timestamp; the article list asks again for every row it shows.
struct Memo {
    std::mutex lock;
    bool started = false;                 // lock
    bool zoneIsSet = false;               // lock; whether TZ was set when the memo was started
    std::string zone;                     // lock; the TZ of the memo
    std::unordered_map<double, int> days; // lock

    bool isForZone(const char* current) const {
        if (!started)
            return false;
        if (!current)
            return !zoneIsSet;
        return zoneIsSet && zone == current;
    }

    void restart(const char* current) {
        days.clear();
        started = true;
        zoneIsSet = current != nullptr;
        zone = current ? current : "";
        // localtime_r reads TZ only once per process unless told to look again.
        tzset();
    }
};

Memo& memo() {
    static Memo shared;
    return shared;
}

} // namespace

int dayNumber(double fromTimestamp) {
    if (!(fromTimestamp > 0) || !(fromTimestamp < kLatestTimestamp))
        return 0;
    Memo& m = memo();
    std::lock_guard guard(m.lock);
    const char* zone = std::getenv("TZ");
    if (!m.isForZone(zone))
        m.restart(zone);
    if (auto found = m.days.find(fromTimestamp); found != m.days.end())
        return found->second;

    const auto seconds = static_cast<std::time_t>(std::floor(fromTimestamp));
    std::tm parts{};
    if (!localtime_r(&seconds, &parts))
        return 0;
    const long long number = (parts.tm_year + 1900LL) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday;
    if (number > INT_MAX)
        return 0;
    m.days.emplace(fromTimestamp, static_cast<int>(number));
    return static_cast<int>(number);
}

} // namespace tarvel
