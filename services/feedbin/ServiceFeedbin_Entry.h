#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "services/common/JSONDecoding.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {

// One article as the entry pages and "entries.json" answer it, and the shape the store reads it in. The members bear
// their JSON keys' names, except `publishedText` ("published"), since published() is the item role's. "html_title" and
// "html_content" are never sent by the service: the article path fills them, and a record that carries them reads them
// in HTMLContent's keyed form. A value once prepared; any thread.
class ServiceFeedbin::Entry final : public ServiceConnectorItem {
public:
    struct Images {
        // A further version of the image, which the service keeps on its own servers.
        struct Image {
            std::optional<std::string> cdn_url;
            std::optional<double> width;
            std::optional<double> height;
            static Result<Image> from_json(const services::JSON& value);
        };

        std::optional<std::string> original_url;
        std::optional<Image> size_1;
        static Result<Images> from_json(const services::JSON& value);
    };

    std::int64_t id = 0;
    std::int64_t feed_id = 0;
    std::optional<std::string> title;
    std::optional<std::string> url;
    std::optional<std::string> author;
    std::optional<std::string> content;
    std::optional<std::string> summary;
    std::string publishedText; // the entry date format (ServiceFeedbin::parseEntryDate)
    std::string created_at;    // likewise; the sync's "since" is the largest one stored
    std::optional<Images> images;

    static Result<Entry> from_json(const services::JSON& value);

    // "published" in seconds since 1970; a text the format does not match reads as the time of the call, since an
    // article must have a date and the service's own was lost.
    double publishedDate() const;

    std::string itemExtId() const override { return std::to_string(id); }
    std::string feedExtId() const override { return std::to_string(feed_id); }
    double published() const override { return publishedDate(); }
    std::optional<std::string> link() const override { return url; }
    std::optional<std::string> titleHTML() const override { return title; }
    std::optional<std::string> authorHTML() const override { return author; }
    std::optional<std::string> contentHTML() const override { return content; }
    std::optional<std::string> thumbnail() const override;
};

} // namespace tarvel
