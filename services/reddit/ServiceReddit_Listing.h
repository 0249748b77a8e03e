#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/CoreParser_Feed.h"
#include "services/common/JSONDecoding.h"
#include "services/reddit/ServiceReddit.h"

namespace tarvel {

class HTMLContent;

// Reddit's answers (requested as raw JSON, so texts come without entity escapes) as strict records: a listing page of
// posts, the about page of a community or user, the signed-in user's profile. The members bear their JSON keys'
// names; decoding follows services::RecordDecoder's rules, and to_json() writes the same keys with absent fields left
// out. Plain values, any thread.

// A rendition: an address and its width in pixels.
struct ServiceReddit::Source {
    std::string url;
    std::optional<std::int64_t> width;

    static Result<Source> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

struct ServiceReddit::Embed {
    std::optional<std::string> content; // the player's markup; the service sends {} for a post without one

    static Result<Embed> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

struct ServiceReddit::Preview {
    struct Video {
        Source source;

        static Result<Video> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };
    struct Variants {
        std::optional<Video> mp4;
        std::optional<Video> gif;

        static Result<Variants> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };
    struct Image {
        Source source; // full size
        std::optional<std::vector<Source>> resolutions;
        Variants variants; // required, though often {}

        static Result<Image> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    std::vector<Image> images;

    static Result<Preview> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

struct ServiceReddit::MediaData {
    std::optional<std::string> hls_url;
    std::optional<std::int64_t> width;

    static Result<MediaData> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// A hosted video.
struct ServiceReddit::Media {
    std::optional<MediaData> reddit_video;

    static Result<Media> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// The order of a gallery post's media.
struct ServiceReddit::GalleryData {
    struct Item {
        std::optional<std::string> media_id; // key into media_metadata

        static Result<Item> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    std::optional<std::vector<Item>> items;

    static Result<GalleryData> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// One medium of a gallery post.
struct ServiceReddit::MediaMetaData {
    struct S {
        std::optional<std::string> u;  // address
        std::optional<std::int64_t> x; // width in pixels

        static Result<S> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    std::optional<std::string> id;
    std::optional<std::string> e;
    std::optional<std::string> m; // MIME type
    std::optional<S> s;           // full size; absent when the service failed to process the medium
    std::optional<std::vector<S>> p;

    static Result<MediaMetaData> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// One post. Shared by reference: a crosspost holds its parents, posts of the same record.
class ServiceReddit::LinkData final {
public:
    // Crosspost parents nest one level in the service's answers; a deeper chain is refused so that a hostile answer
    // cannot exhaust the parsing thread's stack.
    static constexpr int kMaximumCrosspostDepth = 8;

    std::optional<std::string> tarvel_feed_url;
    std::shared_ptr<const HTMLContent> html_title; // null when absent
    std::shared_ptr<const HTMLContent> html_content;
    std::string name; // full name: kind prefix and id
    std::string id;
    double created = 0; // seconds since 1970
    std::string subreddit;
    std::optional<std::string> selftext;
    std::optional<std::string> selftext_html; // markup
    std::string title;
    std::string permalink; // site-relative, beginning with "/"
    std::optional<Embed> secure_media_embed;
    std::optional<Preview> preview;
    std::string author; // without "u/"
    std::string subreddit_name_prefixed;
    std::optional<std::string> url;
    std::optional<std::string> url_overridden_by_dest;
    std::optional<Media> secure_media;
    std::optional<std::map<std::string, MediaMetaData>> media_metadata;
    std::optional<GalleryData> gallery_data;
    std::optional<std::string> crosspost_parent;
    std::optional<std::vector<std::shared_ptr<const LinkData>>> crosspost_parent_list;

    static Result<std::shared_ptr<const LinkData>> from_json(const services::JSON& value);
    services::JSON to_json() const;

    // The feed entry of the post: its article content, link, image, date and author.
    CoreParser::Feed::Entry feedEntry(std::string_view feedURL) const;
    // The article HTML. `crosspost` renders the post as the parent of a crosspost (a heading, no " by " part, a
    // blockquote around it all); `headerOnly` stops after the author line.
    std::string html(bool crosspost, bool headerOnly) const;
    // The entries of crosspost_parent_list named by crosspost_parent, in list order.
    std::vector<std::shared_ptr<const LinkData>> crosspostParent() const;

private:
    static Result<std::shared_ptr<const LinkData>> decode(const services::JSON& value, int depth);
};

// One child of a listing, taken as a post whatever its kind.
struct ServiceReddit::Link {
    std::string kind;
    std::shared_ptr<const LinkData> data;

    static Result<Link> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

struct ServiceReddit::ListingData {
    std::vector<Link> children;
    std::optional<std::string> after; // paging cursors, decoded and not followed
    std::optional<std::string> before;

    static Result<ListingData> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// One page of a listing.
struct ServiceReddit::Listing {
    std::optional<std::string> tarvel_url;
    std::string kind;
    ListingData data;

    static Result<Listing> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

struct ServiceReddit::AboutData {
    std::optional<std::string> title; // a community's
    std::optional<std::string> name;

    static Result<AboutData> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// The about page of a community or a user.
struct ServiceReddit::About {
    AboutData data;

    static Result<About> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

// The signed-in user's profile.
struct ServiceReddit::Me {
    std::string id;
    std::string name;

    static Result<Me> from_json(const services::JSON& value);
    services::JSON to_json() const;
};

} // namespace tarvel
