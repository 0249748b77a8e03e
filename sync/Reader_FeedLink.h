#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/support/Result.h"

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

    // The JSON form the add-subscription search hands around, its keys in this order: "title", "href", "type" (""
    // when unknown), "link", "existing", "initialTitle", the optional ones left out when absent. Decoding needs the
    // first three as strings and "existing" as a bool, ignores other keys and reads a null optional as absent.
    nlohmann::ordered_json encode() const;
    static Result<FeedLink> decode(const nlohmann::json& object);
};

// A discovery's answer, given once: the address probed last in its host-and-path form (or the text as typed), the
// feeds found, and an error only when nothing was found.
using FeedLinksCompletion =
    std::function<void(std::string text, std::optional<std::vector<FeedLink>> links, std::optional<Error> error)>;

// An account type that finds the feeds behind a typed text itself (the Reddit and Twitter connectors); discovery
// hands such a text to the first account of that type. Thread: main.
class FeedLinkFinding {
public:
    virtual ~FeedLinkFinding() = default;
    virtual void feedLinks(std::string text, FeedLinksCompletion completion) = 0;
};

} // namespace Reader
} // namespace tarvel
