#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/feedly/ServiceFeedly.h"

namespace tarvel {

// The subscription side of the account, as "subscriptions", "collections" and "tags" answer it. Values; any thread.

// One subscribed feed; its id ("feed/<address>") is the feed's external id.
struct ServiceFeedly::Subscription {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> website;

    static Result<Subscription> from_json(const services::JSON& value);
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
