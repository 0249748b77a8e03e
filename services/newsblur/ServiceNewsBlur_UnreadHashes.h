#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/common/JSONDecoding.h"
#include "services/newsblur/ServiceNewsBlur.h"

namespace tarvel {

// The answer of "reader/unread_story_hashes": the unread story hashes grouped by feed, the feeds in the answer's
// order (read as ordered JSON, since a sorted object would reorder them). A value; any thread.
struct ServiceNewsBlur::UnreadHashes {
    using FeedHashes = std::pair<std::string, std::vector<std::string>>; // feed id as text, its hashes as sent
    std::optional<std::vector<FeedHashes>> unread_feed_story_hashes;
    bool authenticated = false;

    // Every feed's hashes, feed after feed, duplicates kept; none without the member.
    std::vector<std::string> flattenStoryHashes() const;

    static Result<UnreadHashes> from_json(const nlohmann::ordered_json& value);
    static Result<UnreadHashes> decode(std::string_view body);
};

// The answer of "reader/starred_story_hashes".
struct ServiceNewsBlur::StarredHashes {
    std::optional<std::vector<std::string>> starred_story_hashes;
    bool authenticated = false;

    static Result<StarredHashes> from_json(const services::JSON& value);
};

} // namespace tarvel
