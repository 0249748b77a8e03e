#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/intents/Response.h"

namespace tarvel::intents {

// One saved article as the intents hand it around: the query gives it, the content and open intents take it back
// by its identifier, the RLItem record name.
struct ReadLaterItem {
    std::string identifier;
    std::string displayString; // the title the query chose; the content intent's answer puts the HTML here
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::optional<bool> unread;
    std::optional<bool> starred;
    std::optional<bool> archived; // neither starred nor unread

    // Every member that is set, under its own name.
    nlohmann::ordered_json toJSON() const;
    bool operator==(const ReadLaterItem&) const = default;
};

// The articles a command line names by identifier; none when one of the words is an option (begins with "-").
std::optional<std::vector<ReadLaterItem>> readLaterItemsNamed(const std::vector<std::string>& identifiers);
// The check of an intent's articles: one is taken, several ask to choose, none asks for one.
std::vector<Resolution> resolveReadLaterItems(const std::vector<ReadLaterItem>& items);

} // namespace tarvel::intents
