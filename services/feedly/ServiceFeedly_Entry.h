#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/common/JSONDecoding.h"
#include "services/feedly/ServiceFeedly.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {

// One article as "streams/contents" and "entries/.mget" answer it, and the shape the store reads it in. The members
// bear their JSON keys' names, except `thumbnails` ("thumbnail"), whose name is the article's image address here.
// "html_title" and "html_content" are never sent by the service: the article path fills them, and a record that
// carries them reads them in HTMLContent's keyed form. A value once prepared; any thread.
class ServiceFeedly::Entry final : public ServiceConnectorItem {
public:
    struct Stream {
        std::optional<std::string> streamId;
        std::optional<std::string> title;
        std::optional<std::string> htmlUrl; // the site, never the article's link
        static Result<Stream> from_json(const services::JSON& value);
    };
    struct Link {
        std::optional<std::string> href;
        std::optional<std::string> type;
        static Result<Link> from_json(const services::JSON& value);
    };
    struct Image {
        std::optional<std::string> url; // "none" stands for no image
        static Result<Image> from_json(const services::JSON& value);
    };
    struct HTML {
        std::optional<std::string> content;
        static Result<HTML> from_json(const services::JSON& value);
    };
    struct Tag {
        std::string id;
        std::optional<std::string> label;
        static Result<Tag> from_json(const services::JSON& value);
    };

    std::string id;
    std::optional<std::string> title;
    std::optional<Stream> origin;
    std::optional<std::vector<Link>> alternate;
    std::optional<HTML> content;
    std::optional<HTML> summary;
    std::optional<std::string> author;
    std::int64_t crawled = 0; // milliseconds since 1970
    std::optional<Image> visual;
    std::optional<std::vector<Image>> thumbnails;
    bool unread = false;
    std::optional<std::vector<Tag>> tags;

    static Result<Entry> from_json(const services::JSON& value);

    // Saved at the service: a tag whose id ends in "/global.saved".
    bool isStarred() const;

    std::string itemExtId() const override { return id; }
    std::string feedExtId() const override; // origin's streamId, "" without one
    double published() const override { return static_cast<double>(crawled) / 1000.0; }
    // The first "text/html" alternate with an href, else the first alternate's href.
    std::optional<std::string> link() const override;
    std::optional<std::string> titleHTML() const override { return title; }
    std::optional<std::string> authorHTML() const override { return author; }
    // The content's text when there is one, even an empty one; else the summary's.
    std::optional<std::string> contentHTML() const override;
    // The first thumbnail's url, else the visual's; "none" counts as none.
    std::optional<std::string> thumbnail() const override;
};

// One page of "streams/ids".
struct ServiceFeedly::EntriesIds {
    std::optional<std::string> continuation;
    std::optional<std::vector<std::string>> ids;

    static Result<EntriesIds> from_json(const services::JSON& value);
};

// One page of "streams/contents"; "updated" of a run's last page is where the next run starts.
struct ServiceFeedly::EntriesStream {
    std::optional<std::string> continuation;
    std::optional<std::int64_t> updated;
    std::optional<std::vector<Entry>> items;

    static Result<EntriesStream> from_json(const services::JSON& value);
};

} // namespace tarvel
