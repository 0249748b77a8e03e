#include "services/fever/ServiceFever_Feeds.h"

namespace tarvel::services::fever {

using namespace services;

Result<ServiceFever::Subscription> ServiceFever::Subscription::from_json(const JSON& value) {
    Subscription record;
    RecordDecoder members(value);
    members.set(record.id, requireIntOrString(value, "id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.url, optionalString(value, "url"))
        .set(record.site_url, optionalString(value, "site_url"))
        .set(record.is_spark, optionalIntOrString(value, "is_spark"));
    return members.finish(std::move(record));
}

Result<ServiceFever::GroupFeeds> ServiceFever::GroupFeeds::from_json(const JSON& value) {
    GroupFeeds record;
    RecordDecoder members(value);
    members.set(record.group_id, requireIntOrString(value, "group_id"))
        .set(record.feed_ids, optionalString(value, "feed_ids"));
    return members.finish(std::move(record));
}

Result<ServiceFever::Feeds> ServiceFever::Feeds::from_json(const JSON& value) {
    Feeds record;
    RecordDecoder members(value);
    members.set(record.feeds, optionalList(value, "feeds", &Subscription::from_json))
        .set(record.feeds_groups, optionalList(value, "feeds_groups", &GroupFeeds::from_json))
        .set(record.auth, requireIntOrString(value, "auth"));
    return members.finish(std::move(record));
}

Result<ServiceFever::Tagging> ServiceFever::Tagging::from_json(const JSON& value) {
    Tagging record;
    RecordDecoder members(value);
    members.set(record.id, requireIntOrString(value, "id")).set(record.title, requireString(value, "title"));
    return members.finish(std::move(record));
}

Result<ServiceFever::Groups> ServiceFever::Groups::from_json(const JSON& value) {
    Groups record;
    RecordDecoder members(value);
    members.set(record.groups, optionalList(value, "groups", &Tagging::from_json))
        .set(record.feeds_groups, optionalList(value, "feeds_groups", &GroupFeeds::from_json))
        .set(record.auth, requireIntOrString(value, "auth"));
    return members.finish(std::move(record));
}

} // namespace tarvel::services::fever
