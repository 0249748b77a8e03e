/*
 * Translates between the local feed objects and the records of the cloud zone, in both directions.
 * Stream rows first become plain StreamFields and then a record, so the same record can be built
 * without a row; articles go into a record directly. The readers never fail: a field that is
 * absent or of another type becomes a default or stays empty, and the caller decides whether the
 * record is usable. The key names must match between each writer and its reader.
 */
#include "services/cloudrecords/CloudFeedRecords.h"

#include <memory>

#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/ObjectDataViews.h"
#include "store/Stream.h"
#include "store/Tag.h"

namespace tarvel::services {

namespace {

// After an erase the search goes on at the same place, since the following text has moved there: a
// doubled "Cloud/default/Feed/Cloud/default/Feed/abc" ends as "abc". `piece` must not be empty,
// because an empty one matches at the same position forever.
std::string withoutEvery(std::string text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
        text.erase(at, piece.size());
    return text;
}

} // namespace

cloud::Record CloudFeedRecords::streamRecord(const Stream& stream, const cloud::ZoneId& zone) {
    StreamFields fields;
    fields.title = stream.title();
    fields.link = stream.link();
    fields.listed = stream.listed();
    fields.overrideTitle = stream.integer("override_title").value_or(0);
    fields.newest = ObjectDataViews::doubleValue("newest", stream.data()).value_or(0);
    fields.previously = stream.stringArray("previously").value_or(ObjectDataViews::StringArray{});
    // A stream that stands for something other than a feed keeps no address and an empty folder
    // list.
    if (auto feed = std::dynamic_pointer_cast<Feed>(stream.representedObject())) {
        fields.url = feed->url();
        for (const auto& folder : feed->folders().objects())
            fields.folders.push_back(folder->extId());
    }
    return streamRecord(fields, stream.extId(), zone);
}

cloud::Record CloudFeedRecords::streamRecord(const StreamFields& fields, std::string recordName,
                                             const cloud::ZoneId& zone) {
    cloud::Record record(std::string(kStreamType), {std::move(recordName), zone});
    record.set("f_title", fields.title);
    // The store's fields hold no empty value: a missing link or address is a key left out.
    if (fields.link)
        record.set("f_link", *fields.link);
    if (fields.url)
        record.set("f_url", *fields.url);
    record.set("f_listed", std::int64_t{fields.listed ? 1 : 0});
    record.set("f_override_title", fields.overrideTitle);
    record.set("f_newest", fields.newest);
    record.set("f_previously", fields.previously);
    // Lists are set even when empty, unlike the link and address above, so removing a feed from
    // its last folder reaches the record as an empty list.
    record.set("f_folders", fields.folders);
    return record;
}

CloudFeedRecords::StreamFields CloudFeedRecords::readStream(const cloud::Record& record) {
    StreamFields fields;
    fields.title = record.string("f_title").value_or("");
    fields.link = record.string("f_link");
    fields.url = record.string("f_url");
    // Compares whole optionals, so an absent field and any integer but 1, such as 2, both read as
    // not listed.
    fields.listed = record.integer("f_listed") == std::optional<std::int64_t>(1);
    fields.overrideTitle = record.integer("f_override_title").value_or(0);
    fields.newest = record.number("f_newest").value_or(0);
    fields.previously = record.strings("f_previously").value_or(std::vector<std::string>{});
    fields.folders = record.strings("f_folders").value_or(std::vector<std::string>{});
    return fields;
}

// Title, author, content, date and the optional link, thumbnail and feed are plain sets that
// overwrite; the three states at the end are defaults. Moving a field from one group to the other
// changes which machine's value wins.
cloud::Record CloudFeedRecords::itemRecord(const Item& item, const cloud::ZoneId& zone) {
    cloud::Record record(std::string(kItemType), {item.extId(), zone});
    record.set("title", item.title());
    if (auto link = item.link())
        record.set("link", *link);
    record.set("author", item.author());
    record.set("content", item.htmlContent());
    if (auto thumbnail = item.thumbnail())
        record.set("thumbnail", *thumbnail);
    record.set("published", item.publishedDate());
    if (auto feed = item.feed())
        record.set("feed", feed->id());
    // The states go up as defaults: an upload that reaches the zone late (refused for a while, or queued before
    // another machine read, starred or tagged the article) must not reset them; their changes are field saves.
    record.setDefault("unread", std::int64_t{Item::State::isUnread(item) == 1 ? 1 : 0});
    record.setDefault("starred", std::int64_t{Item::State::isStarred(item) == 1 ? 1 : 0});
    std::vector<std::string> tags;
    for (const auto& tag : item.tags().objects())
        tags.push_back(tag->extId());
    record.setDefault("tags", std::move(tags));
    return record;
}

CloudFeedRecords::ItemFields CloudFeedRecords::readItem(const cloud::Record& record) {
    ItemFields fields;
    fields.title = record.string("title").value_or("");
    fields.link = record.string("link");
    fields.author = record.string("author").value_or("");
    fields.content = record.string("content").value_or("");
    fields.thumbnail = record.string("thumbnail");
    fields.published = record.number("published");
    // Only a feed of this account: any other value would name a row the article must not be filed under.
    if (auto feed = record.string("feed"); feed && feed->starts_with(kFeedPrefix))
        fields.feedExtId = withoutEvery(std::move(*feed), kFeedPrefix);
    // Left empty when absent, while "starred" falls back to 0: a guessed read state could not be
    // told from a real one.
    fields.unread = record.integer("unread");
    fields.starred = record.integer("starred").value_or(0);
    fields.tags = record.strings("tags").value_or(std::vector<std::string>{});
    return fields;
}

// The value goes under "intValue" alone, so readSetting() gives it back as an integer: a switch
// saved as 1 returns as the number 1, not as true.
cloud::Record CloudFeedRecords::settingRecord(std::string_view key, std::int64_t value, const cloud::ZoneId& zone) {
    cloud::Record record(std::string(kSettingType), {std::string(key), zone});
    record.set("intValue", value);
    return record;
}

// Each test asks whether the field is present, not what it holds. A record with "boolValue" 0 and
// "intValue" 7 therefore reads as false, and the 7 is never looked at.
std::optional<platform::PropertyValue> CloudFeedRecords::readSetting(const cloud::Record& record) {
    if (auto text = record.string("stringValue"))
        return platform::PropertyValue(std::move(*text));
    if (auto flag = record.integer("boolValue"))
        return platform::PropertyValue(*flag != 0);
    if (auto number = record.integer("intValue"))
        return platform::PropertyValue(*number);
    return std::nullopt;
}

// Skips the precedence of readSetting(): a record holding both a text and an integer gives the
// integer here and the text there.
std::optional<std::int64_t> CloudFeedRecords::settingIntValue(const cloud::Record& record) {
    return record.integer("intValue");
}

} // namespace tarvel::services
