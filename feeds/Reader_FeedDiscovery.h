#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/Reader_FeedLink.h"

namespace tarvel::Reader {

// Where the user says a feed comes from when adding a subscription.
enum class FeedSource { rss, reddit, twitter, youtube, mastodon };

// "RSS", "Reddit", "Twitter", "YouTube", "Mastodon"; any other text, in any other letter case, is none.
std::optional<FeedSource> feedSource(std::string_view rawValue);
std::string_view rawValue(FeedSource source);

// The feeds behind what the user typed: Reddit and Twitter texts go to the first account of that type; for the
// other sources each candidate address is asked, one at a time, whether it is a JSON feed or a page whose feed
// links the article page lists. The completion runs once, on main once a request was made. Thread: main.
void discoverFeeds(std::string_view urlString, FeedSource source, FeedLinksCompletion completion);

// The addresses a text stands for, in the order they are listed; they are probed from the last to the first.
std::vector<std::string> feedCandidates(std::string_view urlString, FeedSource source);

// Probes the candidates from the end of the list, adding to `found`. Thread: main.
void probe(std::vector<std::string> candidates, std::vector<FeedLink> found, FeedLinksCompletion completion);

// The usable entries of "tarvel.feeds("'s value: a list of objects of strings, each with "title", "href", "type"
// and "link", whose type names RSS, Atom or a JSON feed. None when the value is of another shape.
std::optional<std::vector<FeedLink>> feedLinks(const std::optional<nlohmann::json>& scriptResult);

} // namespace tarvel::Reader
