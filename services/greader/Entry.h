#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/support/Result.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::services::greader {

// One article of "stream/items/contents" in the shape the store reads every fetched article in. The two options
// are the connector's (convertsItemIdsFromHex, usesPublishedDate), set on every entry right after decoding; servers
// never send them. Thread: the decoding thread; immutable once prepared, then read on the writer.
class Entry final : public ServiceConnectorItem {
public:
    struct Stream {
        std::optional<std::string> streamId; // the feed's stream id, as a subscription's "id"
        std::optional<std::string> title;
        std::optional<std::string> htmlUrl;
    };
    struct Link {
        std::optional<std::string> href;
        std::optional<std::string> type;
    };
    struct HTML {
        std::optional<std::string> content;
    };

    std::string id; // the long id; its last "/" piece is the item's own
    std::optional<std::string> title;
    std::optional<Stream> origin;
    std::optional<std::vector<Link>> alternate;
    std::optional<HTML> content;
    std::optional<HTML> summary;
    std::optional<std::string> author;
    std::optional<std::string> timestampUsec; // microseconds since 1970 as decimal text
    std::optional<double> publishedSeconds;   // the key "published": seconds since 1970
    std::optional<bool> convertFromHexId;     // "tarvel_convertFromHexId"
    std::optional<bool> usePublished;         // "tarvel_usePublished"
    // When the entry was decoded: its date when the server gives none, the same on every read.
    double decodedAt = 0;

    // "html_title" and "html_content" of the keyed form land in the base's two prepared fields.
    static Result<Entry> read(const nlohmann::json& value, std::string path);

    std::string itemExtId() const override;
    std::string feedExtId() const override; // "" without an origin stream id
    double published() const override;
    // The first "text/html" alternate with an href, else the first alternate's href.
    std::optional<std::string> link() const override;
    std::optional<std::string> titleHTML() const override { return title; }
    std::optional<std::string> authorHTML() const override { return author; }
    // "content", else "summary".
    std::optional<std::string> contentHTML() const override;
    // The first image of the prepared content.
    std::optional<std::string> thumbnail() const override;
};

} // namespace tarvel::services::greader
