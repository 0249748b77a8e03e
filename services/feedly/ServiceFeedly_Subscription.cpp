/*
 * Decodes the account's feeds, folders and tags, and gives them the titles and addresses the store
 * reads. Folders and tags share one rule for their title, and a feed's address is cut out of its
 * id. The records are plain values that the sync and the subscribe call hand on to the store.
 */
#include "services/feedly/ServiceFeedly_Subscription.h"

namespace tarvel {

using namespace services;

namespace {

// An id without a slash is its own title, and one ending in a slash gives an empty title.
std::string titleOf(const std::optional<std::string>& label, const std::string& id) {
    if (label)
        return *label;
    const auto slash = id.rfind('/');
    return slash == std::string::npos ? id : id.substr(slash + 1);
}

} // namespace

Result<ServiceFeedly::Subscription> ServiceFeedly::Subscription::from_json(const JSON& value) {
    Subscription record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.website, optionalString(value, "website"));
    return members.finish(std::move(record));
}

std::optional<std::string> ServiceFeedly::SubscriptionRecord::url() const {
    constexpr std::string_view kPrefix = "feed/";
    if (!m_subscription.id.starts_with(kPrefix))
        return std::nullopt;
    return m_subscription.id.substr(kPrefix.size());
}

Result<ServiceFeedly::Tagging::Feed> ServiceFeedly::Tagging::Feed::from_json(const JSON& value) {
    Feed record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id"));
    return members.finish(std::move(record));
}

std::string ServiceFeedly::Tagging::title() const {
    return titleOf(label, id);
}

Result<ServiceFeedly::Tagging> ServiceFeedly::Tagging::from_json(const JSON& value) {
    Tagging record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id"))
        .set(record.label, optionalString(value, "label"))
        .set(record.feeds, optionalList(value, "feeds", &Feed::from_json));
    return members.finish(std::move(record));
}

std::string ServiceFeedly::Tag::title() const {
    return titleOf(label, id);
}

Result<ServiceFeedly::Tag> ServiceFeedly::Tag::from_json(const JSON& value) {
    Tag record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id")).set(record.label, optionalString(value, "label"));
    return members.finish(std::move(record));
}

} // namespace tarvel
