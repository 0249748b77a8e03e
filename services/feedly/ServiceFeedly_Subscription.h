#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/feedly/ServiceFeedly.h"
#include "sync/ServiceConnectorStream.h"

namespace tarvel {

// The subscription side of the account, as "subscriptions", "collections" and "tags" answer it. Values; any thread.

// One subscribed feed; its id ("feed/<address>") is the feed's external id.
struct ServiceFeedly::Subscription {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> website;

    static Result<Subscription> from_json(const services::JSON& value);
};

// A subscription in the shape the subscription store reads: the address is the id after "feed/". Holds the record by
// reference; the caller's thread.
class ServiceFeedly::SubscriptionRecord final : public ServiceConnectorFeed {
public:
    explicit SubscriptionRecord(const Subscription& subscription) : m_subscription(subscription) {}
    std::string extId() const override { return m_subscription.id; }
    std::string title() const override { return m_subscription.title.value_or(""); }
    std::optional<std::string> link() const override { return m_subscription.website; }
    std::optional<std::string> url() const override;

private:
    const Subscription& m_subscription;
};

// One collection, the service's folder, with its member feeds.
struct ServiceFeedly::Tagging {
    struct Feed {
        std::string id;
        static Result<Feed> from_json(const services::JSON& value);
    };

    std::string id;
    std::optional<std::string> label;
    std::optional<std::vector<Feed>> feeds;

    // The label, even an empty one; else the id's last "/" piece ("user/U/category/News" gives "News").
    std::string title() const;

    static Result<Tagging> from_json(const services::JSON& value);
};

// One tag of the account's articles.
struct ServiceFeedly::Tag {
    std::string id;
    std::optional<std::string> label;

    std::string title() const; // as Tagging::title()

    static Result<Tag> from_json(const services::JSON& value);
};

} // namespace tarvel
