#include "services/feedbin/ServiceFeedbin_Entry.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/PreparedHTML.h"

namespace tarvel {

using namespace services;

namespace {

// "2013-02-19T15:33:38.449047Z": the one form the service writes its dates in.
constexpr std::size_t kEntryDateLength = 27;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// The decimal digits text[at, at + count) as a number; none when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        const char c = text[index];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<std::int64_t> ServiceFeedbin::parseEntryDate(std::string_view text) {
    using namespace std::chrono;
    if (text.size() != kEntryDateLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[26] != 'Z')
        return std::nullopt;
    const auto yearValue = digits(text, 0, 4);
    const auto monthValue = digits(text, 5, 2);
    const auto dayValue = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    const auto fraction = digits(text, 20, 6);
    if (!yearValue || !monthValue || !dayValue || !hour || !minute || !second || !fraction)
        return std::nullopt;
    const year_month_day date{year(*yearValue), month(static_cast<unsigned>(*monthValue)),
                              day(static_cast<unsigned>(*dayValue))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const auto midnight = sys_days(date).time_since_epoch();
    const auto time = midnight + hours(*hour) + minutes(*minute) + seconds(*second) + microseconds(*fraction);
    return duration_cast<microseconds>(time).count();
}

std::string ServiceFeedbin::formatEntryDate(std::int64_t microsecondsSince1970) {
    using namespace std::chrono;
    const sys_time<microseconds> time{microseconds(microsecondsSince1970)};
    const auto midnight = floor<days>(time);
    const year_month_day date{midnight};
    const auto sinceMidnight = time - midnight;
    const auto hour = duration_cast<hours>(sinceMidnight);
    const auto minute = duration_cast<minutes>(sinceMidnight - hour);
    const auto second = duration_cast<seconds>(sinceMidnight - hour - minute);
    const auto fraction = sinceMidnight - hour - minute - second;
    char text[kEntryDateLength + 8];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(hour.count()), static_cast<int>(minute.count()), static_cast<int>(second.count()),
                  static_cast<long long>(fraction.count()));
    return text;
}

Result<ServiceFeedbin::Entry::Images::Image> ServiceFeedbin::Entry::Images::Image::from_json(const JSON& value) {
    Image record;
    RecordDecoder members(value);
    members.set(record.cdn_url, optionalString(value, "cdn_url"))
        .set(record.width, optionalNumber(value, "width"))
        .set(record.height, optionalNumber(value, "height"));
    return members.finish(std::move(record));
}

Result<ServiceFeedbin::Entry::Images> ServiceFeedbin::Entry::Images::from_json(const JSON& value) {
    Images record;
    RecordDecoder members(value);
    members.set(record.original_url, optionalString(value, "original_url"))
        .set(record.size_1, optionalRecord(value, "size_1", &Image::from_json));
    return members.finish(std::move(record));
}

Result<ServiceFeedbin::Entry> ServiceFeedbin::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.id, requireInt64(value, "id"))
        .set(record.feed_id, requireInt64(value, "feed_id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.url, optionalString(value, "url"))
        .set(record.author, optionalString(value, "author"))
        .set(record.content, optionalString(value, "content"))
        .set(record.summary, optionalString(value, "summary"))
        .set(record.publishedText, requireString(value, "published"))
        .set(record.created_at, requireString(value, "created_at"))
        .set(record.images, optionalRecord(value, "images", &Images::from_json));
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

double ServiceFeedbin::Entry::publishedDate() const {
    if (auto parsed = parseEntryDate(publishedText))
        return static_cast<double>(*parsed) / static_cast<double>(kMicrosecondsPerSecond);
    return platform::secondsSince1970();
}

std::optional<std::string> ServiceFeedbin::Entry::thumbnail() const {
    return images ? images->original_url : std::nullopt;
}

} // namespace tarvel
