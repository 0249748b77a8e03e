#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/StringHash.h"

namespace tarvel {

// Turns the dates feeds and service APIs write (RFC 822 with zone names, ISO 8601, day-month-year numbers with "-",
// "/" or ".", month words in several languages, English ordinals, "pm") into seconds since 1970. It picks out the
// tokens it recognises, ignores the rest and never fails loudly: no date is nothing, and so is any instant at or
// before the start of 1970. Thread: any; the tables are built by the constructor and only read afterwards, so
// parses need no lock and run side by side.
class ArbitraryDateParser final {
public:
    enum class TokenType {
        unknown = 0,
        timezoneName = 1,  // "GMT", "EST", a military letter
        timezoneValue = 2, // "+02:00", "-0330"
        timeValue = 3,     // "10:30:15.25"
        europeanDate = 4,  // "10-06-2003"
        americanDate = 5,  // "06/10/2003"
        dotDate = 6,       // "10.06.2003"
        iso8601 = 7,       // "2003-06-10T04:00:00Z"
        postMeridiem = 8,  // "pm", "p.m."
        month = 9,         // "jun", "juin", "6月"
        dayOrdinal = 10,   // "10th"
        number = 11,
        anteMeridiem = 12, // "am", "a.m."
    };

    using Table = std::unordered_map<std::string, int, platform::StringHash, std::equal_to<>>;

    ArbitraryDateParser();

    // Seconds since 1970 (with fractions), or nothing when no date after the start of 1970 can be found.
    std::optional<double> dateFromString(std::string_view text) const;

    // The steps of dateFromString.
    std::optional<double> timeIntervalSince1970ForTokens(const std::vector<std::string_view>& tokens) const;
    TokenType typeForToken(std::string_view token) const;
    int timeIntervalForTimezoneString(std::string_view name) const; // 0 for an unknown name
    // Hours ("+05"), or hours and minutes ("+0530", "+05:30"); nothing when unreadable or beyond -12:00 to +14:00.
    std::optional<int> timeIntervalForTimezoneValue(std::string_view value) const;
    double timeIntervalForTimeValue(std::string_view value) const; // seconds since midnight
    // Midnight UTC of the day, for dates with "-", "/" and "."; day and month are told apart by their size alone.
    double dateIntervalSince1970ForEuropeanDateString(std::string_view date) const;
    double dateIntervalSince1970ForAmericanDateString(std::string_view date) const;
    double dateIntervalSince1970ForDotDateString(std::string_view date) const;

    const Table& timezoneValues() const { return m_timezoneValues; } // upper-case name to seconds east of UTC
    const Table& monthTokens() const { return m_monthTokens; }       // lower-case word to month 1-12

private:
    double dateIntervalSince1970ForDateString(std::string_view date, char separator) const;
    std::optional<double> isoDateTime(std::string_view token) const;

    Table m_timezoneValues;
    Table m_monthTokens;
};

// The one parser every caller shares, made on first use.
const ArbitraryDateParser& sharedDateParser();

} // namespace tarvel
