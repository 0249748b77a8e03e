#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/support/Result.h"

namespace tarvel::services::greader {

// One label (folder) of a subscription. Equal, and hashed, by "id" alone: a label the server spells with two
// names is one folder. Thread: any; a value.
struct Tagging {
    std::string id; // "user/-/label/<name>" or "user/<user id>/label/<name>"
    std::optional<std::string> label;
    std::optional<std::string> type; // carried, not interpreted

    // The folder's title: "label", else the last "/" piece of "id".
    std::string title() const;
    bool operator==(const Tagging& other) const { return id == other.id; }

    static Result<Tagging> read(const nlohmann::json& value, std::string path);
};

struct TaggingHash {
    std::size_t operator()(const Tagging& tagging) const { return std::hash<std::string>{}(tagging.id); }
};

// One subscription of "subscription/list"; the connector also makes one after a quick-add, without categories.
struct Subscription {
    std::string id; // the feed's stream id
    std::optional<std::string> title;
    std::optional<std::vector<Tagging>> categories;
    std::optional<std::string> url;     // the feed document
    std::optional<std::string> htmlUrl; // the site

    static Result<Subscription> read(const nlohmann::json& value, std::string path);
};

// The answer of "subscription/list". Absent "subscriptions" is none; one broken subscription fails the whole list,
// so that a sync never takes a partial list for the account's and deletes the rest.
struct SubscriptionList {
    std::vector<Subscription> subscriptions;

    static Result<SubscriptionList> decode(std::string_view data);
};

} // namespace tarvel::services::greader
