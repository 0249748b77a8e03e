#include "services/readlater/ReadLaterRecords.h"

#include <memory>

#include "feeds/StringHelpers.h"
#include "platform/text/URLString.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Stream.h"
#include "store/Tag.h"

namespace tarvel::services {

std::string RLStream::hostKey(std::string_view host) {
    return removingSchemeAndWWW(host);
}

std::string RLStream::recordName(std::string_view hostKey) {
    return md5(hostKey);
}

cloud::Record RLStream::record(const Stream& stream, const cloud::ZoneId& zone) {
    cloud::Record record(std::string(kType), {stream.extId(), zone});
    if (auto link = stream.link())
        record.set("link", *link);
    record.set("title", stream.title());
    if (auto feed = std::dynamic_pointer_cast<Feed>(stream.representedObject())) {
        if (auto url = feed->url())
            record.set("url", *url);
    }
    return record;
}

RLStream RLStream::read(const cloud::Record& record) {
    return {.link = record.string("link"), .title = record.string("title"), .url = record.string("url")};
}

std::string RLItem::recordName(std::string_view link) {
    return md5(link);
}

std::string RLItem::streamValue(const cloud::ZoneId& zone, std::string_view siteName) {
    return zone.name + "/Feed/" + std::string(siteName);
}

std::vector<std::string> RLItem::tagNames(const Item& item) {
    std::vector<std::string> names;
    for (const auto& tag : item.tags().objects())
        names.push_back(tag->extId());
    return names;
}

cloud::Record RLItem::record(const Item& item, const cloud::ZoneId& zone) {
    cloud::Record record(std::string(kType), {item.extId(), zone});
    record.set("author", item.author());
    if (auto full = item.fullHtmlContent())
        record.set("fullHtmlContent", *full);
    if (auto fullTitle = item.fullTitle())
        record.set("fullTitle", *fullTitle);
    record.set("htmlContent", item.htmlContent());
    if (auto link = item.link())
        record.set("link", *link);
    record.set("publishedDate", item.publishedDate());
    record.set("starred", std::int64_t{Item::State::isStarred(item) == 1 ? 1 : 0});
    if (auto feed = item.feed())
        record.set("stream", feed->id());
    if (auto thumbnail = item.thumbnail())
        record.set("thumbnail", *thumbnail);
    record.set("title", item.title());
    record.set("unread", std::int64_t{Item::State::isUnread(item) == 1 ? 1 : 0});
    record.set("tags", tagNames(item));
    return record;
}

RLItem RLItem::read(const cloud::Record& record) {
    return {.link = record.string("link"),
            .publishedDate = record.number("publishedDate"),
            .stream = record.string("stream"),
            .unread = record.integer("unread"),
            .starred = record.integer("starred"),
            .htmlContent = record.string("htmlContent"),
            .tags = record.strings("tags"),
            .title = record.string("title"),
            .fullTitle = record.string("fullTitle"),
            .fullHtmlContent = record.string("fullHtmlContent"),
            .author = record.string("author"),
            .thumbnail = record.string("thumbnail")};
}

std::optional<std::string> RLItem::siteName(const cloud::ZoneId& zone) const {
    if (!stream)
        return std::nullopt;
    const auto prefix = streamValue(zone, "");
    if (!stream->starts_with(prefix))
        return std::nullopt;
    auto name = stream->substr(prefix.size());
    // A site's name is one digest: more path is another account's or another zone's id, not ours.
    if (name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    return name;
}

} // namespace tarvel::services
