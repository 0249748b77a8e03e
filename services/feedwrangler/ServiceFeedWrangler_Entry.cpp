#include "services/feedwrangler/ServiceFeedWrangler_Entry.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/PreparedHTML.h"

namespace tarvel {

using namespace services;

tarvel::Result<ServiceFeedWrangler::Entry> ServiceFeedWrangler::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.feed_item_id, requireInt64(value, "feed_item_id"))
        .set(record.feed_id, requireInt64(value, "feed_id"))
        .set(record.published_at, requireNumber(value, "published_at"))
        .set(record.starred, requireBool(value, "starred"))
        .set(record.read, requireBool(value, "read"))
        .set(record.title, optionalString(value, "title"))
        .set(record.url, optionalString(value, "url"))
        .set(record.author, optionalString(value, "author"))
        .set(record.body, optionalString(value, "body"));
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

double ServiceFeedWrangler::Entry::published() const {
    return std::min(published_at, platform::secondsSince1970());
}

std::optional<std::string> ServiceFeedWrangler::Entry::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    const auto& main = html_content->images().front().main;
    return main.empty() ? std::nullopt : std::optional(main);
}

tarvel::Result<ServiceFeedWrangler::EntryList> ServiceFeedWrangler::EntryList::from_json(const JSON& value) {
    EntryList record;
    RecordDecoder members(value);
    members.set(record.feed_items, optionalList(value, "feed_items", &Entry::from_json));
    return members.finish(std::move(record));
}

ServiceConnectorItems ServiceFeedWrangler::EntryList::items() const {
    ServiceConnectorItems out;
    if (!feed_items)
        return out;
    out.reserve(feed_items->size());
    for (const auto& item : *feed_items)
        out.push_back(std::make_shared<Entry>(item));
    return out;
}

} // namespace tarvel
