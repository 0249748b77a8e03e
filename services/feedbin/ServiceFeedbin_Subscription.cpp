#include "services/feedbin/ServiceFeedbin_Subscription.h"

namespace tarvel {

using namespace services;

Result<ServiceFeedbin::Subscription> ServiceFeedbin::Subscription::from_json(const JSON& value) {
    Subscription record;
    RecordDecoder members(value);
    members.set(record.id, requireInt64(value, "id"))
        .set(record.feed_id, requireInt64(value, "feed_id"))
        .set(record.created_at, optionalString(value, "created_at"))
        .set(record.subscriptionTitle, optionalString(value, "title"))
        .set(record.feed_url, optionalString(value, "feed_url"))
        .set(record.site_url, optionalString(value, "site_url"));
    return members.finish(std::move(record));
}

Result<ServiceFeedbin::Tagging> ServiceFeedbin::Tagging::from_json(const JSON& value) {
    Tagging record;
    RecordDecoder members(value);
    members.set(record.id, requireInt64(value, "id"))
        .set(record.feed_id, requireInt64(value, "feed_id"))
        .set(record.name, requireString(value, "name"));
    return members.finish(std::move(record));
}

Result<ServiceFeedbin::Search> ServiceFeedbin::Search::from_json(const JSON& value) {
    Search record;
    RecordDecoder members(value);
    members.set(record.id, requireInt64(value, "id"))
        .set(record.name, requireString(value, "name"))
        .set(record.query, requireString(value, "query"));
    return members.finish(std::move(record));
}

} // namespace tarvel
