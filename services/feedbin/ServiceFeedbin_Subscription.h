#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/common/JSONDecoding.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// The subscription side of the account, as "subscriptions.json", "taggings.json" and "saved_searches.json" answer
// it; each record is also the stream role the shared store steps read. Values; any thread.

// One subscribed feed; the feed's external id is "feed_id" in decimal, and "id" (the subscription) is what the
// service's subscription paths name. The members bear their keys' names, except `subscriptionTitle` ("title"),
// since title() is the stream role's.
struct ServiceFeedbin::Subscription final : public ServiceConnectorFeed {
    std::int64_t id = 0;
    std::int64_t feed_id = 0;
    std::optional<std::string> created_at;
    std::optional<std::string> subscriptionTitle;
    std::optional<std::string> feed_url;
    std::optional<std::string> site_url;

    static Result<Subscription> from_json(const services::JSON& value);

    std::string extId() const override { return std::to_string(feed_id); }
    std::string title() const override { return subscriptionTitle.value_or(std::string()); }
    std::optional<std::string> link() const override { return site_url; }
    std::optional<std::string> url() const override { return feed_url; }
};

// One feed filed in one folder; the service knows folders only by name, which is the folder's external id.
struct ServiceFeedbin::Tagging final : public ServiceConnectorFolder {
    std::int64_t id = 0;
    std::int64_t feed_id = 0;
    std::string name;

    static Result<Tagging> from_json(const services::JSON& value);

    std::string extId() const override { return name; }
    std::string title() const override { return name; }
};

// One saved search; its external id is "id" in decimal.
struct ServiceFeedbin::Search final : public ServiceConnectorSearch {
    std::int64_t id = 0;
    std::string name;
    std::string query;

    static Result<Search> from_json(const services::JSON& value);

    std::string extId() const override { return std::to_string(id); }
    std::string title() const override { return name; }
};

} // namespace tarvel
