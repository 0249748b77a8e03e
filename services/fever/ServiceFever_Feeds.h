#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_IntOrString.h"

namespace tarvel::services::fever {

// The records of the "feeds" and "groups" answers, under the API's own keys. A missing required key fails the whole
// answer; a value of the wrong type under a text key does too. Values; any thread.

// One feed.
struct ServiceFever::Subscription {
    IntOrString id;
    std::optional<std::string> title;
    std::optional<std::string> url;      // the feed's address
    std::optional<std::string> site_url; // the site's address
    std::optional<IntOrString> is_spark;

    static Result<Subscription> from_json(const services::JSON& value);
};

// The feeds of one group: their ids joined with ",".
struct ServiceFever::GroupFeeds {
    IntOrString group_id;
    std::optional<std::string> feed_ids;

    static Result<GroupFeeds> from_json(const services::JSON& value);
};

struct ServiceFever::Feeds {
    std::optional<std::vector<Subscription>> feeds;
    std::optional<std::vector<GroupFeeds>> feeds_groups;
    IntOrString auth;

    static Result<Feeds> from_json(const services::JSON& value);
};

// One group.
struct ServiceFever::Tagging {
    IntOrString id;
    std::string title;

    static Result<Tagging> from_json(const services::JSON& value);
};

struct ServiceFever::Groups {
    std::optional<std::vector<Tagging>> groups;
    std::optional<std::vector<GroupFeeds>> feeds_groups;
    IntOrString auth;

    static Result<Groups> from_json(const services::JSON& value);
};

// The two answers the store step takes.
struct ServiceFever::SubscriptionAnswers {
    Feeds feeds;
    Groups groups;
};

} // namespace tarvel::services::fever
