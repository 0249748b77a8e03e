#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {

// One story as "reader/river_stories" and "reader/starred_stories" answer it, and the shape the store reads it in;
// its hash is the article's external id. "html_title" and "html_content" are never sent by the service: the
// article path fills them, and a record that carries them reads them in HTMLContent's keyed form. A value once
// prepared; any thread.
class ServiceNewsBlur::Entry final : public ServiceConnectorItem {
public:
    std::string story_hash;
    std::int64_t story_feed_id = 0;
    std::optional<std::string> story_title;
    std::optional<std::string> story_content;
    std::optional<std::string> story_authors;
    std::optional<std::string> story_timestamp; // seconds since 1970 in decimal, sent as text
    std::optional<std::string> story_permalink;

    static Result<Entry> from_json(const services::JSON& value);

    // The seconds of a timestamp that is a finite decimal number in the C locale, the whole text and nothing
    // around it; none otherwise. Hexadecimal, infinite and NaN forms are refused: such a date would break every
    // date-ordered list and comparison.
    static std::optional<double> timestampSeconds(std::string_view text);

    std::string itemExtId() const override { return story_hash; }
    std::string feedExtId() const override { return std::to_string(story_feed_id); }
    // The timestamp's seconds, else the time of asking.
    double published() const override;
    std::optional<std::string> link() const override { return story_permalink; }
    std::optional<std::string> titleHTML() const override { return story_title; }
    std::optional<std::string> authorHTML() const override { return story_authors; }
    std::optional<std::string> contentHTML() const override { return story_content; }
    // The first image of the parsed body.
    std::optional<std::string> thumbnail() const override;
};

// The answer of the two story requests, the stories in the service's order.
struct ServiceNewsBlur::EntryList {
    bool authenticated = false;
    std::optional<std::vector<Entry>> stories;

    static Result<EntryList> from_json(const services::JSON& value);
    // The stories as the article path takes them; none without "stories".
    ServiceConnectorItems items() const;
};

} // namespace tarvel
