#include "services/feedwrangler/ServiceFeedWrangler_Subscription.h"

#include <utility>

#include "sync/StoreSubscription.h"

namespace tarvel {

using namespace services;

tarvel::Result<ServiceFeedWrangler::Subscription> ServiceFeedWrangler::Subscription::from_json(const JSON& value) {
    Subscription record;
    RecordDecoder members(value);
    members.set(record.feed_id, requireInt64(value, "feed_id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.feed_url, optionalString(value, "feed_url"))
        .set(record.site_url, optionalString(value, "site_url"));
    return members.finish(std::move(record));
}

tarvel::Result<ServiceFeedWrangler::SubscriptionList>
ServiceFeedWrangler::SubscriptionList::from_json(const JSON& value) {
    SubscriptionList record;
    RecordDecoder members(value);
    members.set(record.feeds, optionalList(value, "feeds", &Subscription::from_json))
        .set(record.feed, optionalRecord(value, "feed", &Subscription::from_json));
    return members.finish(std::move(record));
}

tarvel::Result<ServiceFeedWrangler::Search> ServiceFeedWrangler::Search::from_json(const JSON& value) {
    Search record;
    RecordDecoder members(value);
    members.set(record.stream_id, requireInt64(value, "stream_id")).set(record.title, requireString(value, "title"));
    return members.finish(std::move(record));
}

tarvel::Result<ServiceFeedWrangler::SearchList> ServiceFeedWrangler::SearchList::from_json(const JSON& value) {
    SearchList record;
    RecordDecoder members(value);
    members.set(record.streams, optionalList(value, "streams", &Search::from_json));
    return members.finish(std::move(record));
}

namespace {

tarvel::Result<std::int64_t> feedItemId(const JSON& value) {
    std::int64_t id = 0;
    RecordDecoder members(value);
    members.set(id, requireInt64(value, "feed_item_id"));
    return members.finish(id);
}

} // namespace

tarvel::Result<ServiceFeedWrangler::FeedItemIdList> ServiceFeedWrangler::FeedItemIdList::from_json(const JSON& value) {
    FeedItemIdList record;
    RecordDecoder members(value);
    members.set(record.feed_items, optionalList(value, "feed_items", &feedItemId));
    return members.finish(std::move(record));
}

std::vector<std::string> ServiceFeedWrangler::FeedItemIdList::ids() const {
    std::vector<std::string> out;
    if (!feed_items)
        return out;
    out.reserve(feed_items->size());
    for (const auto id : *feed_items)
        out.push_back(std::to_string(id));
    return out;
}

std::optional<std::string> ServiceFeedWrangler::SubscriptionRole::link() const {
    return derivedLink(m_record.site_url, m_record.feed_url);
}

} // namespace tarvel
