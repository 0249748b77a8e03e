#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feeds/CoreParser_Feed.h"
#include "services/common/JSONDecoding.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitterEntityVersion1_1.h"

namespace tarvel {

// The answers of the Twitter API 1.1, decoded strictly: each field from the key of its exact name (no case folding),
// ids only in their text form, dates kept as sent; a required key missing, null or of another type fails its record
// and everything holding it, up to the whole answer, and so does an optional key of another type. to_json() writes
// the same keys, absent fields left out. Values, apart from tweets, which are shared and never changed once
// decoded. Thread: any; rendering writes the avatar cache under its lock.
struct ServiceTwitter::v1_1 {
    struct User {
        std::string id_str;
        std::string name;
        std::string screen_name;
        std::optional<std::string> profile_image_url_https;
        std::optional<bool> isProtected; // "protected"; absent means the answer did not say

        static Result<User> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    // The answer of the credentials check: the account that signs in.
    struct Profile {
        std::string screen_name;
        std::string id_str;

        static Result<Profile> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    struct QuotedPermaLink {
        std::optional<std::string> url; // the short link
        std::optional<std::string> expanded;
        std::optional<std::string> display;

        static Result<QuotedPermaLink> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    struct Hashtag final : ServiceTwitterEntityVersion1_1 {
        std::string text;

        std::string html() const override;
        services::JSON to_json() const override;
        static Result<Hashtag> from_json(const services::JSON& value);
    };

    // A cashtag, shaped like a hashtag.
    struct Symbol final : ServiceTwitterEntityVersion1_1 {
        std::string text;

        std::string html() const override;
        services::JSON to_json() const override;
        static Result<Symbol> from_json(const services::JSON& value);
    };

    struct Link final : ServiceTwitterEntityVersion1_1 {
        std::string display_url;
        std::string expanded_url;
        std::string url;

        std::string html() const override;
        services::JSON to_json() const override;
        static Result<Link> from_json(const services::JSON& value);
    };

    struct UserMention final : ServiceTwitterEntityVersion1_1 {
        std::string id_str;
        std::string name;
        std::string screen_name;

        std::string html() const override;
        services::JSON to_json() const override;
        static Result<UserMention> from_json(const services::JSON& value);
    };

    struct Media final : ServiceTwitterEntityVersion1_1 {
        struct Variant {
            std::optional<std::int64_t> bitrate;
            std::optional<std::string> content_type;
            std::optional<std::string> url;

            static Result<Variant> from_json(const services::JSON& value);
            services::JSON to_json() const;
        };
        struct VideoInfo {
            std::optional<std::vector<Variant>> variants;

            static Result<VideoInfo> from_json(const services::JSON& value);
            services::JSON to_json() const;
        };

        std::string id_str;
        std::string display_url;
        std::string expanded_url;
        std::string media_url_https;
        std::string type; // "photo", "video", "animated_gif"
        std::string url;
        std::optional<VideoInfo> video_info;

        // A video or GIF plays its variant of the highest bit rate; anything else, or one without a usable
        // variant, is shown as its picture.
        std::string html() const override;
        services::JSON to_json() const override;
        static Result<Media> from_json(const services::JSON& value);
    };

    // Decoded but never shown: a poll reads nothing, so a list of them carries only its length.
    struct Poll final : ServiceTwitterEntityVersion1_1 {
        std::string html() const override { return {}; }
        services::JSON to_json() const override;
        static Result<Poll> from_json(const services::JSON& value);
    };

    struct Entities {
        std::optional<std::vector<Hashtag>> hashtags;
        std::optional<std::vector<Link>> urls;
        std::optional<std::vector<Media>> media;
        std::optional<std::vector<UserMention>> user_mentions;
        std::optional<std::vector<Symbol>> symbols;
        std::optional<std::vector<Poll>> polls;

        static Result<Entities> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    class Tweet;
    using TweetRef = std::shared_ptr<const Tweet>;

    // The answer of the search: its tweets.
    struct Search {
        std::vector<TweetRef> statuses;

        static Result<Search> from_json(const services::JSON& value);
        services::JSON to_json() const;
    };

    // A body that is a JSON array of tweets (the timelines).
    static Result<std::vector<TweetRef>> decodeTweets(std::string_view body);
};

// One tweet, holding its quoted and retweeted tweets: a tree, each nested tweet held by one parent.
class ServiceTwitter::v1_1::Tweet final {
public:
    // Deeper chains of quoted and retweeted tweets are refused (the service nests two), so that neither decoding
    // nor rendering, both recursive, can exhaust a parser thread's stack.
    static constexpr int kMaxDepth = 8;

    std::string created_at;
    std::string id_str;
    std::optional<std::string> text;
    std::optional<std::string> full_text;
    std::optional<std::vector<std::int64_t>> display_text_range;
    User user;
    std::optional<Entities> entities;
    std::optional<Entities> extended_entities;
    std::optional<std::string> in_reply_to_user_id_str;
    TweetRef quoted_status;
    std::optional<QuotedPermaLink> quoted_status_permalink;
    TweetRef retweeted_status;

    static Result<TweetRef> from_json(const services::JSON& value);
    services::JSON to_json() const;

    // The article of the tweet, none for a reply that begins with a mention (a retweet is always kept). Records the
    // avatars of its author and, for a retweet, of the retweeted author in ServiceTwitter::avatarCache().
    std::optional<CoreParser::Feed::Entry> feedEntry(std::string_view feedURL) const;
    // Retweet banner, body and quoted tweet.
    std::string html() const;
    // Author line, then the text with its entities, the quoted tweet's link and the media.
    std::string bodyHTML() const;
    // The entities of `entities` that have a position: hashtags, links, media, mentions, symbols, polls.
    std::vector<const ServiceTwitterEntityVersion1_1*> allEntities() const;

private:
    static Result<TweetRef> decode(const services::JSON& value, int depth);
    std::string authorLine() const;
};

} // namespace tarvel
