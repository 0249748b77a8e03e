#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {

// One feed item of "feed_items/get"; "feed_item_id" in decimal is the article's external id. "read" and "starred"
// must be Booleans for the answer to decode, but the stored states come from the run's id lists. "html_title" and
// "html_content" are never sent by the service: the article path fills them, and a record that carries them reads
// them in HTMLContent's keyed form. A value once prepared; any thread.
class ServiceFeedWrangler::Entry final : public ServiceConnectorItem {
public:
    std::int64_t feed_item_id = 0;
    std::int64_t feed_id = 0;
    double published_at = 0; // seconds since 1970
    bool starred = false;
    bool read = false;
    std::optional<std::string> title;
    std::optional<std::string> url;
    std::optional<std::string> author;
    std::optional<std::string> body;

    static tarvel::Result<Entry> from_json(const services::JSON& value);

    std::string itemExtId() const override { return std::to_string(feed_item_id); }
    std::string feedExtId() const override { return std::to_string(feed_id); }
    // "published_at", but never later than the time of asking: an item dated ahead would stay on top of every list.
    double published() const override;
    std::optional<std::string> link() const override { return url; }
    std::optional<std::string> titleHTML() const override { return title; }
    std::optional<std::string> authorHTML() const override { return author; }
    std::optional<std::string> contentHTML() const override { return body; }
    // The first image of the parsed body.
    std::optional<std::string> thumbnail() const override;
};

// The answer of "feed_items/get", the items in the service's order; no "feed_items" is no items.
struct ServiceFeedWrangler::EntryList {
    std::optional<std::vector<Entry>> feed_items;

    static tarvel::Result<EntryList> from_json(const services::JSON& value);
    ServiceConnectorItems items() const;
};

} // namespace tarvel
