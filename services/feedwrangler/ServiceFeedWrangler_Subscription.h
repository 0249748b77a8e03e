#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// One feed of "subscriptions/list" or "subscriptions/add_feed_and_wait"; "feed_id" in decimal is the external id of
// the account's Feed. A value; any thread.
struct ServiceFeedWrangler::Subscription {
    std::int64_t feed_id = 0;
    std::optional<std::string> title;
    std::optional<std::string> feed_url;
    std::optional<std::string> site_url;

    static tarvel::Result<Subscription> from_json(const services::JSON& value);
};

// The answer of "subscriptions/list" ("feeds") and of "subscriptions/add_feed_and_wait" ("feed"); either may be
// absent, which each caller judges on its own.
struct ServiceFeedWrangler::SubscriptionList {
    std::optional<std::vector<Subscription>> feeds;
    std::optional<Subscription> feed;

    static tarvel::Result<SubscriptionList> from_json(const services::JSON& value);
};

// One smart stream, kept as a saved search with "stream_id" in decimal as its external id.
struct ServiceFeedWrangler::Search {
    std::int64_t stream_id = 0;
    std::string title;

    static tarvel::Result<Search> from_json(const services::JSON& value);
};

// The answer of "streams/list".
struct ServiceFeedWrangler::SearchList {
    std::optional<std::vector<Search>> streams;

    static tarvel::Result<SearchList> from_json(const services::JSON& value);
};

// The answer of "feed_items/list_ids" and "streams/stream_item_ids": the ids in the service's order.
struct ServiceFeedWrangler::FeedItemIdList {
    std::optional<std::vector<std::int64_t>> feed_items; // each element's "feed_item_id"

    static tarvel::Result<FeedItemIdList> from_json(const services::JSON& value);
    // The ids in decimal, in order; none without "feed_items".
    std::vector<std::string> ids() const;
};

// A subscription as the shared subscription store reads it: title "" when absent, the link derived from the feed's
// address when the site's is missing.
class ServiceFeedWrangler::SubscriptionRole final : public ServiceConnectorFeed {
public:
    explicit SubscriptionRole(const Subscription& record) : m_record(record) {}
    std::string extId() const override { return std::to_string(m_record.feed_id); }
    std::string title() const override { return m_record.title.value_or(std::string()); }
    std::optional<std::string> link() const override;
    std::optional<std::string> url() const override { return m_record.feed_url; }

private:
    const Subscription& m_record;
};

} // namespace tarvel
