#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/Record.h"
#include "platform/foundation/PropertyValue.h"

namespace tarvel {
class Item;
class Stream;
} // namespace tarvel

namespace tarvel::services {

// The records of the cloud feed account in its zone: one "Stream" per feed (named by the feed's hashed external
// id), one "Item" per article (named by the article's), one "Setting" per account-wide setting (named by its key).
// Writers take the local objects; readers give plain values, and a field of the wrong type reads as absent, so a
// record another device wrote badly never becomes a wrong local value. Thread: any; the writers read the objects on
// their connection's thread.
class CloudFeedRecords final {
public:
    static constexpr std::string_view kStreamType = "Stream";
    static constexpr std::string_view kItemType = "Item";
    static constexpr std::string_view kSettingType = "Setting";
    // "feed" of an "Item" record: this, then the feed's external id.
    static constexpr std::string_view kFeedPrefix = "Cloud/default/Feed/";

    // What a "Stream" record says, each field with the reader's default.
    struct StreamFields {
        std::string title;
        std::optional<std::string> link;
        std::optional<std::string> url;
        bool listed = false;            // only the integer 1 lists the feed
        std::int64_t overrideTitle = 0; // "override_title"
        double newest = 0;              // "newest"
        std::vector<std::string> previously;
        std::vector<std::string> folders; // the folders' external ids, their names

        bool operator==(const StreamFields&) const = default;
    };

    // What an "Item" record says. `unread` is required, and `published` for an article not stored yet: without
    // them the record cannot be applied, so they stay optional here.
    struct ItemFields {
        std::string title;
        std::optional<std::string> link;
        std::string author;
        std::string content;
        std::optional<std::string> thumbnail;
        std::optional<double> published;
        std::optional<std::string> feedExtId; // "feed" without every "Cloud/default/Feed/"; none unless it began so
        std::optional<std::int64_t> unread;
        std::int64_t starred = 0;
        std::vector<std::string> tags; // the tags' external ids, their names

        bool operator==(const ItemFields&) const = default;
    };

    CloudFeedRecords() = delete;

    // The full "Stream" record of a feed's row, every key set. Writer, or the row's connection thread.
    static cloud::Record streamRecord(const Stream& stream, const cloud::ZoneId& zone);
    static cloud::Record streamRecord(const StreamFields& fields, std::string recordName, const cloud::ZoneId& zone);
    static StreamFields readStream(const cloud::Record& record);

    // The full "Item" record of an article; "unread" and "starred" as the article shows (its pending state too) and
    // "tags", these three only where the zone's record holds none.
    static cloud::Record itemRecord(const Item& item, const cloud::ZoneId& zone);
    static ItemFields readItem(const cloud::Record& record);

    // A "Setting" record holding only "intValue".
    static cloud::Record settingRecord(std::string_view key, std::int64_t value, const cloud::ZoneId& zone);
    // The first of "stringValue" (text), "boolValue" (an integer, true when not 0) and "intValue" (an integer) that
    // the record holds with its type; none when it holds none of them.
    static std::optional<platform::PropertyValue> readSetting(const cloud::Record& record);
    // "intValue" when it is an integer: what the settings form shows.
    static std::optional<std::int64_t> settingIntValue(const cloud::Record& record);
};

} // namespace tarvel::services
