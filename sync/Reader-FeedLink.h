#pragma once

#include <optional>
#include <string>

namespace tarvel {

// Feed discovery's vocabulary; a namespace, so that discovery can add its operations beside the record.
namespace Reader {

// One feed found by discovery, as the subscribe operations receive it: services subscribe to `href`.
struct FeedLink {
    std::string title;
    std::string href;                        // the feed's address
    std::optional<std::string> type;         // the media type discovery found
    std::optional<std::string> link;         // the site's address
    bool existing = false;                   // the account already has it; set by the search page
    std::optional<std::string> initialTitle; // a title the user chose before subscribing

    bool operator==(const FeedLink&) const = default;
};

} // namespace Reader
} // namespace tarvel
