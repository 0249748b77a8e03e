/*
 * Reads a date out of free text and gives it as seconds since 1970 in UTC. The text is cut into
 * tokens at whitespace and commas, each token is classed by its shape or by a table, and each
 * class fills in one part: a whole date, a time, a zone offset, a month or a loose number. Once
 * all tokens are read, a whole date wins over one put together from month and numbers, then the
 * time is added and the offset taken off. An ISO 8601 token is cut into pieces that go through the
 * same token loop again. The lookup tables are filled in the constructor and only read while
 * parsing, so one shared parser serves all callers.
 */
#include "platform/text/ArbitraryDateParser.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <limits>

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include "platform/text/TextScanner.h"

namespace tarvel {

namespace {

// A row of the constant tables that the constructor copies into the lookup maps. Zone keys are
// upper case and month keys lower case, and a token is changed to the same case before it is
// looked up, so a new row in the other case would never be found.
struct Entry {
    const char* key;
    int value;
};

// Seconds east of UTC. Several names stand for more than one zone; the choice here is the one feeds mostly mean
// (IST +02:00, BST +01:00, CDT -04:00, GST +04:00, WST +01:00), kept because stored dates were read with it.
constexpr Entry kTimezones[] = {
    {"Y", -43200},    {"X", -39600},    {"NUT", -39600},  {"SST", -39600},  {"W", -36000},     {"HAST", -36000},
    {"CKT", -36000},  {"TAHT", -36000}, {"MART", -34200}, {"V", -32400},    {"AKST", -32400},  {"GAMT", -32400},
    {"HADT", -32400}, {"HNY", -32400},  {"U", -28800},    {"AKDT", -28800}, {"HAY", -28800},   {"HNP", -28800},
    {"PST", -28800},  {"PT", -28800},   {"T", -25200},    {"HAP", -25200},  {"HNR", -25200},   {"MST", -25200},
    {"PDT", -25200},  {"S", -21600},    {"CST", -21600},  {"EAST", -21600}, {"GALT", -21600},  {"HAR", -21600},
    {"HNC", -21600},  {"MDT", -21600},  {"R", -18000},    {"COT", -18000},  {"EASST", -18000}, {"ECT", -18000},
    {"EST", -18000},  {"ET", -18000},   {"HAC", -18000},  {"HNE", -18000},  {"PET", -18000},   {"HLV", -16200},
    {"Q", -14400},    {"AMT", -14400},  {"AST", -14400},  {"BOT", -14400},  {"CDT", -14400},   {"CLT", -14400},
    {"EDT", -14400},  {"FKT", -14400},  {"GYT", -14400},  {"HAE", -14400},  {"HNA", -14400},   {"PYT", -14400},
    {"VET", -14400},  {"HNT", -12600},  {"NST", -12600},  {"P", -10800},    {"ADT", -10800},   {"AMST", -10800},
    {"ART", -10800},  {"BRT", -10800},  {"CLST", -10800}, {"FKST", -10800}, {"GFT", -10800},   {"HAA", -10800},
    {"PMST", -10800}, {"PYST", -10800}, {"SRT", -10800},  {"UYT", -10800},  {"WGT", -10800},   {"HAT", -9000},
    {"NDT", -9000},   {"O", -7200},     {"BRST", -7200},  {"FNT", -7200},   {"PMDT", -7200},   {"UYST", -7200},
    {"WGST", -7200},  {"N", -3600},     {"AZOT", -3600},  {"CVT", -3600},   {"EGT", -3600},    {"Z", 0},
    {"AZOST", 0},     {"EGST", 0},      {"GMT", 0},       {"WET", 0},       {"WT", 0},         {"A", 3600},
    {"BST", 3600},    {"CET", 3600},    {"WAT", 3600},    {"WEST", 3600},   {"WST", 3600},     {"B", 7200},
    {"CAT", 7200},    {"CEST", 7200},   {"EET", 7200},    {"IST", 7200},    {"SAST", 7200},    {"WAST", 7200},
    {"C", 10800},     {"EAT", 10800},   {"EEST", 10800},  {"IDT", 10800},   {"MSK", 10800},    {"IRST", 12600},
    {"D", 14400},     {"AZT", 14400},   {"GET", 14400},   {"GST", 14400},   {"KUYT", 14400},   {"MSD", 14400},
    {"MUT", 14400},   {"RET", 14400},   {"SAMT", 14400},  {"SCT", 14400},   {"AFT", 16200},    {"IRDT", 16200},
    {"E", 18000},     {"AQTT", 18000},  {"AZST", 18000},  {"MAWT", 18000},  {"MVT", 18000},    {"PKT", 18000},
    {"TFT", 18000},   {"TJT", 18000},   {"TMT", 18000},   {"UZT", 18000},   {"YEKT", 18000},   {"NPT", 20700},
    {"F", 21600},     {"ALMT", 21600},  {"BTT", 21600},   {"IOT", 21600},   {"KGT", 21600},    {"NOVT", 21600},
    {"OMST", 21600},  {"YEKST", 21600}, {"CCT", 23400},   {"MMT", 23400},   {"G", 25200},      {"CXT", 25200},
    {"DAVT", 25200},  {"HOVT", 25200},  {"ICT", 25200},   {"KRAT", 25200},  {"NOVST", 25200},  {"OMSST", 25200},
    {"WIB", 25200},   {"H", 28800},     {"BNT", 28800},   {"CAST", 28800},  {"HKT", 28800},    {"IRKT", 28800},
    {"KRAST", 28800}, {"MYT", 28800},   {"PHT", 28800},   {"SGT", 28800},   {"ULAT", 28800},   {"WITA", 28800},
    {"I", 32400},     {"IRKST", 32400}, {"JST", 32400},   {"KST", 32400},   {"PWT", 32400},    {"TLT", 32400},
    {"WDT", 32400},   {"WIT", 32400},   {"YAKT", 32400},  {"K", 36000},     {"LHST", 36000},   {"VLAT", 36000},
    {"YAKST", 36000}, {"YAPT", 36000},  {"PGT", 36000},   {"L", 39600},     {"LHDT", 39600},   {"MAGT", 39600},
    {"NCT", 39600},   {"NFT", 39600},   {"PONT", 39600},  {"SBT", 39600},   {"VLAST", 39600},  {"VUT", 39600},
    {"M", 43200},     {"ANAST", 43200}, {"ANAT", 43200},  {"FJT", 43200},   {"GILT", 43200},   {"MAGST", 43200},
    {"MHT", 43200},   {"NZST", 43200},  {"PETST", 43200}, {"PETT", 43200},  {"TVT", 43200},    {"WFT", 43200},
    {"CHAST", 45900}, {"FJST", 46800},  {"NZDT", 46800},  {"PHOT", 46800},  {"TKT", 46800},    {"CHADT", 49500},
    {"LINT", 50400},
};

// Lower case; accented letters precomposed. "jui", "ju1" and "febuary" are misspellings seen in feeds.
constexpr Entry kMonths[] = {
    {"jan", 1},      {"january", 1},   {"januar", 1},  {"janvier", 1},   {"enero", 1},     {"1月", 1},
    {"feb", 2},      {"february", 2},  {"februar", 2}, {"fév", 2},       {"février", 2},   {"febuary", 2},
    {"2月", 2},      {"mar", 3},       {"march", 3},   {"mär", 3},       {"mrz", 3},       {"märz", 3},
    {"mars", 3},     {"marzo", 3},     {"mrt", 3},     {"3月", 3},       {"apr", 4},       {"april", 4},
    {"avr", 4},      {"avril", 4},     {"abr", 4},     {"4月", 4},       {"may", 5},       {"mai", 5},
    {"mayo", 5},     {"5月", 5},       {"jun", 6},     {"june", 6},      {"juni", 6},      {"jui", 6},
    {"juin", 6},     {"6月", 6},       {"jul", 7},     {"july", 7},      {"juli", 7},      {"juil", 7},
    {"juillet", 7},  {"ju1", 7},       {"7月", 7},     {"aug", 8},       {"august", 8},    {"août", 8},
    {"agosto", 8},   {"8月", 8},       {"sep", 9},     {"september", 9}, {"sept", 9},      {"septembre", 9},
    {"set", 9},      {"9月", 9},       {"oct", 10},    {"october", 10},  {"okt", 10},      {"oktober", 10},
    {"octobre", 10}, {"10月", 10},     {"nov", 11},    {"november", 11}, {"novembre", 11}, {"11月", 11},
    {"dec", 12},     {"december", 12}, {"dez", 12},    {"dezember", 12}, {"déc", 12},      {"décembre", 12},
    {"dic", 12},     {"12月", 12},
};

// The position gives the day: the entry at index i stands for day i + 1, so the order matters.
constexpr std::array<std::string_view, 31> kDayTokens = {
    "1st",  "2nd",  "3rd",  "4th",  "5th",  "6th",  "7th",  "8th",  "9th",  "10th", "11th",
    "12th", "13th", "14th", "15th", "16th", "17th", "18th", "19th", "20th", "21st", "22nd",
    "23rd", "24th", "25th", "26th", "27th", "28th", "29th", "30th", "31st",
};

constexpr std::string_view kPostMeridiemTokens[] = {"pm", "p.m"}; // "p.m." as it is after the token trim
constexpr std::string_view kAnteMeridiemTokens[] = {"am", "a.m"};

constexpr double kDay = 86400;
// A date token of no usable shape: before every instant, so that no time or offset added can make it a date.
constexpr double kNoDate = -std::numeric_limits<double>::infinity();
// Twelve hours in seconds: what "pm" adds to a morning time and "am" takes off the hour after
// noon.
constexpr double kHalfDay = 43200;

// Numbers beyond these are no date of any feed; bounding them keeps the calendar arithmetic from overflowing.
constexpr std::int64_t kNumberLimit = 1'000'000'000'000LL;
// Lower than kNumberLimit, so a year that readNumber saturated is always refused.
constexpr std::int64_t kYearLimit = 100'000'000LL;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when each character is a digit or one that the caller allows. Plain digits and an empty
// text pass too, so callers that look for a separator must also ask contains() for it.
template <typename Allowed> bool consistsOf(std::string_view token, Allowed allowed) {
    for (const char c : token) {
        if (!isDigit(c) && !allowed(c))
            return false;
    }
    return true;
}

bool contains(std::string_view token, char c) {
    return token.find(c) != std::string_view::npos;
}

// Digits as a number; an empty or unreadable text is 0, and a longer one saturates.
std::int64_t readNumber(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits) {
        // Reading stops at the first character that is no digit, so "12a" gives 12.
        if (!isDigit(c))
            break;
        value = value * 10 + (c - '0');
        // Tested after each digit: the value was below the limit before the step, so multiplying
        // by ten cannot overflow.
        if (value >= kNumberLimit)
            return kNumberLimit;
    }
    return value;
}

// Rounds down, where the language's division rounds towards zero: -1 / 12 is 0, but here it gives
// -1. Dates before year 0 or month 1 need this to land in the earlier period. The divisor must not
// be 0.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of the civil date; months and days out of range carry into the next months and years.
std::optional<std::int64_t> daysSince1970(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year > kYearLimit || year < -kYearLimit)
        return std::nullopt;
    // Brings the month into 1 to 12 and moves the surplus to the year: month 14 of 2003 becomes
    // February 2004, and month 0 becomes December 2002. The year must change first, as the next
    // line overwrites the month it is worked out from.
    year += floorDivide(month - 1, 12);
    month = month - 1 - 12 * floorDivide(month - 1, 12) + 1;
    // Days from civil for the first of the month, proleptic Gregorian.
    const std::int64_t y = month <= 2 ? year - 1 : year;
    // The calendar repeats every 400 years, or 146097 days. Years are counted from March here, so
    // a leap day is the last day of its year and does not shift the months before it.
    const std::int64_t era = floorDivide(y, 400);
    const std::int64_t yearOfEra = y - era * 400;
    const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
    // Days before the month in a year that starts in March: April is 1 and gives 155 / 5 = 31, May
    // is 2 and gives 308 / 5 = 61.
    const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970, so that 1970-01-01
    // gives 0. The day of the month is added last and may lie outside the month.
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Nothing for a day the calendar does not have: 30 February is no date, not 1 or 2 March.
std::optional<double> midnightUTC(std::int64_t year, std::int64_t month, std::int64_t day) {
    static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range has to be tested first, because the month then indexes the table. 29
    // February passes for 2004 but not for 2003.
    if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return std::nullopt;
    const auto days = daysSince1970(year, month, day);
    if (!days)
        return std::nullopt;
    // Midnight as if the date were written in UTC; the token loop adds the time and takes off the
    // zone offset later.
    return static_cast<double>(*days) * kDay;
}

// The year on this machine's clock in its local zone, used for dates written without one, so the
// same text can give another result next year. localtime_r fills the caller's buffer, where
// localtime would share one between threads.
std::int64_t currentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Empty parts are kept, so "2003--10" has three parts and a text without the separator has one.
// The parts are views into the text, which must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Opened on the first call and kept for the life of the process; the language lets only one thread
// run the initialiser. Null when ICU cannot open it, and changingCase then leaves text beyond
// ASCII as it is.
const UCaseMap* rootCaseMap() {
    static const UCaseMap* map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", 0, &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return map;
}

bool isAsciiText(std::string_view text) {
    for (const char c : text) {
        // Bytes from 0x80 up belong to multi-byte UTF-8 characters. The cast is needed because
        // char may be signed, which would make them negative.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Letter case mapped by Unicode's full rules, so "MÄR" finds "mär"; ASCII needs no ICU.
std::string changingCase(std::string_view text, bool upper) {
    std::string result(text);
    if (isAsciiText(text)) {
        for (char& c : result) {
            if (upper && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (!upper && c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    const UCaseMap* map = rootCaseMap();
    if (!map)
        return result;
    // Changing case can change the number of bytes, so the buffer is larger than the text and is
    // cut to the written length afterwards. If it were still too small, ICU would report an error
    // and the text would come back unchanged.
    result.resize(text.size() * 3 + 8);
    UErrorCode status = U_ZERO_ERROR;
    const auto convert = upper ? ucasemap_utf8ToUpper : ucasemap_utf8ToLower;
    const int32_t length = convert(map, result.data(), static_cast<int32_t>(result.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::string(text);
    result.resize(static_cast<std::size_t>(length));
    return result;
}

bool isTokenSeparator(char32_t scalar) {
    return scalar == ',' || platform::isWhitespaceScalar(scalar);
}

// The tokens are views into the text, which must stay alive while they are used. Separators in a
// row give no empty tokens.
std::vector<std::string_view> tokenize(std::string_view text) {
    std::vector<std::string_view> tokens;
    tokens.reserve(12);
    // ICU's UTF-8 macros count in 32-bit integers, so anything past that range is not read.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t start = 0;
    int32_t offset = 0;
    while (offset < length) {
        const int32_t here = offset;
        UChar32 scalar = 0;
        // Moves offset past one whole character and gives a negative value for malformed bytes,
        // which then stay part of the token instead of ending the parse.
        U8_NEXT(text.data(), offset, length, scalar);
        if (scalar >= 0 && isTokenSeparator(static_cast<char32_t>(scalar))) {
            if (here > start)
                tokens.push_back(text.substr(start, here - start));
            // The next token starts after the whole separator, which may be several bytes long.
            start = offset;
        }
    }
    if (length > start)
        tokens.push_back(text.substr(start, length - start));
    return tokens;
}

bool isTokenTrim(char c) {
    return c == ',' || c == '.' || c == ';' || c == '"';
}

// Takes punctuation off both ends only, so "Jun." becomes "Jun" while "10.06.2003" keeps its inner
// dots. A token made up of punctuation alone becomes empty, and the token loop skips it.
std::string_view trimToken(std::string_view token) {
    while (!token.empty() && isTokenTrim(token.front()))
        token.remove_prefix(1);
    while (!token.empty() && isTokenTrim(token.back()))
        token.remove_suffix(1);
    return token;
}

} // namespace

ArbitraryDateParser::ArbitraryDateParser() {
    for (const auto& zone : kTimezones)
        m_timezoneValues.emplace(zone.key, zone.value);
    for (const auto& month : kMonths)
        m_monthTokens.emplace(month.key, month.value);
}

// Gives nothing for 1970-01-01 00:00 UTC and every instant before it. This also drops kNoDate,
// which stays minus infinity whatever time and offset were applied.
std::optional<double> ArbitraryDateParser::dateFromString(std::string_view text) const {
    const auto seconds = timeIntervalSince1970ForTokens(tokenize(text));
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    return seconds;
}

// First gathers the parts from all tokens, then builds the date. A later date, time, zone or month
// replaces an earlier one, while numbers queue up in order. "Tue, 10 Jun 2003 04:00:00 GMT" leaves
// month 6, numbers 10 and 2003, time 14400 and offset 0; midnight is 1055203200, so the result is
// 1055217600.
std::optional<double>
ArbitraryDateParser::timeIntervalSince1970ForTokens(const std::vector<std::string_view>& tokens) const {
    double date = 0; // 0 is "none": a date of 1 January 1970 counts as no date
    double time = 0;
    double offset = 0;
    int month = 0;
    std::vector<std::int64_t> numbers;
    auto previous = TokenType::unknown;

    for (const auto raw : tokens) {
        const auto token = trimToken(raw);
        // Skipped before previous is set, so stray punctuation between a time and its "am" does
        // not part them.
        if (token.empty())
            continue;
        const auto type = typeForToken(token);
        switch (type) {
        case TokenType::timezoneName:
            offset = timeIntervalForTimezoneString(token);
            break;
        case TokenType::timezoneValue:
            // An unreadable or impossible offset is ignored like any unknown token.
            if (const auto value = timeIntervalForTimezoneValue(token))
                offset = *value;
            break;
        case TokenType::timeValue:
            time = timeIntervalForTimeValue(token);
            break;
        case TokenType::europeanDate:
            // An impossible date such as "31-02-2003" gives kNoDate, which is not 0: the text then
            // has no date unless a later token replaces it.
            date = dateIntervalSince1970ForEuropeanDateString(token);
            break;
        case TokenType::americanDate:
            date = dateIntervalSince1970ForAmericanDateString(token);
            break;
        case TokenType::dotDate:
            date = dateIntervalSince1970ForDotDateString(token);
            break;
        case TokenType::iso8601:
            // An ISO token whose pieces hold no date is ignored: letting a failure value stand as the date would
            // turn it into an instant in 1970 once a time is added.
            if (const auto value = isoDateTime(token))
                date = *value;
            break;
        // Works on the time read so far, so the marker has to follow it: "3:20 pm" is 12000 +
        // 43200 = 55200, while "15:20 pm" stays as it is.
        case TokenType::postMeridiem:
            // 12:30 pm is half past noon; only morning hours move.
            if (time < kHalfDay)
                time += kHalfDay;
            break;
        // "12:30 am" is 45000 - 43200 = 1800; "9:00 am" lies outside the hour after noon and does
        // not move.
        case TokenType::anteMeridiem:
            // 12:30 am is half past midnight. Only right after a time: "am" is also German for "on the".
            if (previous == TokenType::timeValue && time >= kHalfDay && time < kHalfDay + 3600)
                time -= kHalfDay;
            break;
        case TokenType::month:
            // The result of find is used unchecked because typeForToken returns month only when
            // this same lower-case key is in the map.
            month = m_monthTokens.find(changingCase(token, false))->second;
            break;
        // Ordinals join the same queue as plain numbers, so "June 10th 2003" and "10 June 2003"
        // both leave 10 and 2003.
        case TokenType::dayOrdinal: {
            const auto lowered = changingCase(token, false);
            for (std::size_t i = 0; i < kDayTokens.size(); ++i) {
                if (kDayTokens[i] == lowered)
                    numbers.push_back(static_cast<std::int64_t>(i + 1));
            }
            break;
        }
        case TokenType::number:
            numbers.push_back(readNumber(token));
            break;
        case TokenType::unknown:
            break;
        }
        previous = type;
    }

    // A whole date makes any loose month and numbers irrelevant. The offset is seconds east of
    // UTC, so it is subtracted: 04:00 at +02:00 is 02:00 UTC.
    if (date != 0)
        return date + time - offset;

    std::optional<double> assembled;
    // A named month settles which part is the month, so only day and year have to be told apart.
    if (month >= 1) {
        if (numbers.empty())
            return std::nullopt;
        std::int64_t day = numbers[0];
        // Stands when the text names only a day and a month, as in "10 June".
        std::int64_t yearValue = currentYear();
        bool yearWritten = false;
        if (numbers.size() >= 2) {
            // No day is above 31, so a larger first number is the year: "2003 June 10" gives year
            // 2003 and day 10. Numbers after the second are ignored.
            if (numbers[0] >= 32) {
                yearValue = numbers[0];
                day = numbers[1];
            } else {
                yearValue = numbers[1];
            }
            yearWritten = true;
        } else if (numbers[0] >= 32) {
            // "Jun 2003": a number no day can be is the year, and the day is the first.
            yearValue = numbers[0];
            day = 1;
            yearWritten = true;
        }
        // Years of one or two digits get a century: 3 becomes 2003 and 31 becomes 2031, but 32
        // becomes 1932 and 99 becomes 1999. Anything from 100 up is taken as written.
        if (yearWritten)
            yearValue = yearValue < 32 ? 2000 + yearValue : yearValue < 100 ? 1900 + yearValue : yearValue;
        assembled = midnightUTC(yearValue, month, day);
    } else if (numbers.size() >= 3) {
        // Without a month name, three loose numbers are read as day, month and year, in that
        // order.
        assembled = midnightUTC(numbers[2], numbers[1], numbers[0]);
    }
    // Midnight on 1 January 1970 counts as no date here too. A time or zone without a date also
    // ends here, so it never turns into an instant in 1970.
    if (!assembled || *assembled == 0)
        return std::nullopt;
    return *assembled + time - offset;
}

// The first test that fits decides, so the order matters. Zone names come before all shapes, which
// makes a lone "T" or "Z" a zone, and the tests that need a lower-case copy come after the cheap
// ones on characters.
ArbitraryDateParser::TokenType ArbitraryDateParser::typeForToken(std::string_view token) const {
    // The longest zone name in the table has five letters; the length test spares long words the
    // case change.
    if (token.size() <= 16 && m_timezoneValues.contains(changingCase(token, true)))
        return TokenType::timezoneName;
    // Must come before the date shapes: "-0500" is made of digits and a hyphen and would otherwise
    // be taken for a date.
    if (token.starts_with('+') || token.starts_with('-'))
        return TokenType::timezoneValue;
    // Both times and dotted dates may hold dots, so the colon tells them apart: "04:00:00.5" is a
    // time, "10.06.2003" is not.
    if (consistsOf(token, [](char c) { return c == ':' || c == '.'; }) && contains(token, ':'))
        return TokenType::timeValue;
    if (consistsOf(token, [](char c) { return c == '-'; }) && contains(token, '-'))
        return TokenType::europeanDate;
    if (consistsOf(token, [](char c) { return c == '/'; }) && contains(token, '/'))
        return TokenType::americanDate;
    if (consistsOf(token, [](char c) { return c == '.'; }) && contains(token, '.'))
        return TokenType::dotDate;
    const auto isISOCharacter = [](char c) {
        return c == '-' || c == ':' || c == '+' || c == 'T' || c == 'Z' || c == '.';
    };
    // Only capital letters count here, and the "T" is required; a date without a time has already
    // matched a simpler shape.
    if (consistsOf(token, isISOCharacter) && contains(token, 'T'))
        return TokenType::iso8601;
    const auto lowered = changingCase(token, false);
    for (const auto marker : kPostMeridiemTokens) {
        if (lowered == marker)
            return TokenType::postMeridiem;
    }
    for (const auto marker : kAnteMeridiemTokens) {
        if (lowered == marker)
            return TokenType::anteMeridiem;
    }
    if (m_monthTokens.contains(lowered))
        return TokenType::month;
    for (const auto day : kDayTokens) {
        if (lowered == day)
            return TokenType::dayOrdinal;
    }
    // Nothing but digits is allowed, so this is a plain number. Everything left over is unknown,
    // and the token loop passes over it, as it does for weekday names.
    if (consistsOf(token, [](char) { return false; }))
        return TokenType::number;
    return TokenType::unknown;
}

// In the token loop the name has already been found by typeForToken, so the fallback of 0, which
// is UTC, is for other callers.
int ArbitraryDateParser::timeIntervalForTimezoneString(std::string_view name) const {
    const auto found = m_timezoneValues.find(changingCase(name, true));
    return found == m_timezoneValues.end() ? 0 : found->second;
}

// Colons are dropped first, so "+05:30" and "+0530" read the same. Text after the digits is
// ignored.
std::optional<int> ArbitraryDateParser::timeIntervalForTimezoneValue(std::string_view value) const {
    std::string text;
    for (const char c : value) {
        if (c != ':')
            text += c;
    }
    std::string_view rest = text;
    int sign = 1;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        sign = rest[0] == '-' ? -1 : 1;
        rest.remove_prefix(1);
    }
    std::size_t digits = 0;
    while (digits < rest.size() && isDigit(rest[digits]))
        ++digits;
    // One or two digits are hours ("+05"), three or four hours and minutes ("+530", "+0530").
    if (digits == 0 || digits > 4)
        return std::nullopt;
    const auto number = static_cast<int>(readNumber(rest.substr(0, digits)));
    // The last two of three or four digits are minutes: "+530" is 530, so 5 hours and 30 minutes,
    // or 19800 seconds.
    const int hours = digits <= 2 ? number : number / 100;
    const int minutes = digits <= 2 ? 0 : number % 100;
    if (minutes >= 60)
        return std::nullopt;
    // The sign covers hours and minutes alike: "-0330" is -12600, not -3 hours plus 30 minutes.
    const int seconds = sign * (hours * 3600 + minutes * 60);
    // Offsets run from -12:00 to +14:00, both included, so "+1500" gives nothing.
    if (seconds < -12 * 3600 || seconds > 14 * 3600)
        return std::nullopt;
    return seconds;
}

// Splits at colons and dots alike into hours, minutes, seconds and fraction: "04:00:00.5" gives
// 14400.5. Missing seconds count as 0.
double ArbitraryDateParser::timeIntervalForTimeValue(std::string_view value) const {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the end, so that the last part is closed like the others.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == ':' || value[i] == '.') {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    double seconds = 0;
    if (parts.size() >= 2)
        seconds = 3600.0 * static_cast<double>(readNumber(parts[0])) + 60.0 * static_cast<double>(readNumber(parts[1]));
    if (parts.size() >= 3)
        seconds += static_cast<double>(readNumber(parts[2]));
    if (parts.size() >= 4 && !parts[3].empty()) {
        // Read as a decimal fraction, because leading zeros count: "05" is 0.05 and "5" is 0.5.
        // from_chars expects a point whatever the locale, and value4 stays 0 if it cannot read the
        // text.
        const std::string fraction = "0." + std::string(parts[3]);
        double value4 = 0;
        std::from_chars(fraction.data(), fraction.data() + fraction.size(), value4);
        seconds += value4;
    }
    if (seconds >= kDay)
        seconds -= kDay;
    return seconds;
}

double ArbitraryDateParser::dateIntervalSince1970ForEuropeanDateString(std::string_view date) const {
    return dateIntervalSince1970ForDateString(date, '-');
}

// The slash does not mean that the month comes first: "10/06/2003" is 10 June, just as
// "10-06-2003" is. All three forms share one rule for day and month.
double ArbitraryDateParser::dateIntervalSince1970ForAmericanDateString(std::string_view date) const {
    return dateIntervalSince1970ForDateString(date, '/');
}

double ArbitraryDateParser::dateIntervalSince1970ForDotDateString(std::string_view date) const {
    return dateIntervalSince1970ForDateString(date, '.');
}

// Finds the year by the length of the parts, then decides which of the other two is the month. In
// each branch a is the likely day and b the likely month.
double ArbitraryDateParser::dateIntervalSince1970ForDateString(std::string_view date, char separator) const {
    const auto parts = splitAt(date, separator);
    std::int64_t year = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Year first, so the likely day is the last part: "2003-06-10" gives a = 10 and b = 6.
    if (parts.size() == 3 && parts[0].size() == 4) {
        year = readNumber(parts[0]);
        b = readNumber(parts[1]);
        a = readNumber(parts[2]);
    } else if (parts.size() == 3 && parts[2].size() == 4) {
        a = readNumber(parts[0]);
        b = readNumber(parts[1]);
        year = readNumber(parts[2]);
    } else if (parts.size() == 3 && parts[2].size() == 2) {
        a = readNumber(parts[0]);
        b = readNumber(parts[1]);
        const auto shortYear = readNumber(parts[2]);
        // The same split as for years beside a named month: 31 gives 2031 and 32 gives 1932.
        year = shortYear > 31 ? 1900 + shortYear : 2000 + shortYear;
    } else if (parts.size() == 2) {
        a = readNumber(parts[0]);
        b = readNumber(parts[1]);
        // Two parts are a day and a month of the current year: "24/12" is 24 December.
        year = currentYear();
    } else {
        return kNoDate;
    }
    // The day comes first whenever that can be right. Only a middle part above 12 with a first
    // part of at most 12 swaps them: "06/13/2003" is 13 June. If both are above 12, the month
    // stays impossible and midnightUTC refuses it.
    const bool dayFirst = b <= 12 || a >= 13;
    return midnightUTC(year, dayFirst ? b : a, dayFirst ? a : b).value_or(kNoDate);
}

std::optional<double> ArbitraryDateParser::isoDateTime(std::string_view token) const {
    // ISO 8601 writes the month second, always: "2003-13-10T…" has no month 13 to read as a day.
    if (const auto parts = splitAt(token.substr(0, token.find('T')), '-');
        parts.size() == 3 && parts[0].size() == 4 && readNumber(parts[1]) > 12)
        return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= token.size(); ++i) {
        // A closing "Z" leaves an empty last piece, which the token loop skips; with no zone token
        // the offset stays 0, which is what "Z" means.
        if (i == token.size() || token[i] == 'T' || token[i] == 'Z') {
            pieces.push_back(token.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<std::string_view> split;
    for (const auto piece : pieces) {
        // The colon is required so that a date such as "2003-06-10", also digits and hyphens, is
        // not cut at its first hyphen.
        const bool timeWithOffset =
            consistsOf(piece, [](char c) { return c == ':' || c == '+' || c == '-' || c == '.'; }) &&
            contains(piece, ':') && (contains(piece, '+') || contains(piece, '-'));
        if (timeWithOffset) {
            const auto sign = piece.find_first_of("+-");
            split.push_back(piece.substr(0, sign));
            // The sign stays with the offset, since typeForToken knows an offset by it:
            // "04:00:00+02:00" becomes "04:00:00" and "+02:00".
            split.push_back(piece.substr(sign));
        } else {
            split.push_back(piece);
        }
    }
    // The pieces hold no "T", so none is classed as ISO again and the recursion ends after one
    // level. The result already includes time and offset: "2003-06-10T04:00:00+02:00" gives
    // 1055203200 + 14400 - 7200 = 1055210400.
    return timeIntervalSince1970ForTokens(split);
}

// Built on first use, once even if several threads ask together, so the tables are filled a single
// time. The reference stays valid until the process exits.
const ArbitraryDateParser& sharedDateParser() {
    static const ArbitraryDateParser parser;
    return parser;
}

} // namespace tarvel
