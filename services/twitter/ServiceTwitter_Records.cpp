#include "services/twitter/ServiceTwitter_Records.h"

namespace tarvel {

using namespace services;

namespace {

using v1_1 = ServiceTwitter::v1_1;

template <typename T> void put(JSON& out, const char* key, const std::optional<T>& value) {
    if (value)
        out[key] = *value;
}

template <typename T> void putList(JSON& out, const char* key, const std::optional<std::vector<T>>& list) {
    if (!list)
        return;
    auto& array = out[key] = JSON::array();
    for (const auto& element : *list)
        array.push_back(element.to_json());
}

Result<std::optional<std::vector<std::int64_t>>> optionalIntegers(const JSON& value, std::string_view key) {
    return optionalList(value, key, int64Value);
}

// Hashtags and cashtags share one shape.
template <typename Record> Result<Record> textEntity(const JSON& value) {
    Record record;
    RecordDecoder members(value);
    members.set(record.text, requireString(value, "text")).set(record.indices, optionalIntegers(value, "indices"));
    return members.finish(std::move(record));
}

template <typename Record> JSON encodeTextEntity(const Record& record) {
    JSON out = {{"text", record.text}};
    put(out, "indices", record.indices);
    return out;
}

} // namespace

Result<v1_1::User> v1_1::User::from_json(const JSON& value) {
    User record;
    RecordDecoder members(value);
    members.set(record.id_str, requireString(value, "id_str"))
        .set(record.name, requireString(value, "name"))
        .set(record.screen_name, requireString(value, "screen_name"))
        .set(record.profile_image_url_https, optionalString(value, "profile_image_url_https"))
        .set(record.isProtected, optionalBool(value, "protected"));
    return members.finish(std::move(record));
}

JSON v1_1::User::to_json() const {
    JSON out = {{"id_str", id_str}, {"name", name}, {"screen_name", screen_name}};
    put(out, "profile_image_url_https", profile_image_url_https);
    put(out, "protected", isProtected);
    return out;
}

Result<v1_1::Profile> v1_1::Profile::from_json(const JSON& value) {
    Profile record;
    RecordDecoder members(value);
    members.set(record.screen_name, requireString(value, "screen_name"))
        .set(record.id_str, requireString(value, "id_str"));
    return members.finish(std::move(record));
}

JSON v1_1::Profile::to_json() const {
    return {{"screen_name", screen_name}, {"id_str", id_str}};
}

Result<v1_1::QuotedPermaLink> v1_1::QuotedPermaLink::from_json(const JSON& value) {
    QuotedPermaLink record;
    RecordDecoder members(value);
    members.set(record.url, optionalString(value, "url"))
        .set(record.expanded, optionalString(value, "expanded"))
        .set(record.display, optionalString(value, "display"));
    return members.finish(std::move(record));
}

JSON v1_1::QuotedPermaLink::to_json() const {
    JSON out = JSON::object();
    put(out, "url", url);
    put(out, "expanded", expanded);
    put(out, "display", display);
    return out;
}

Result<v1_1::Hashtag> v1_1::Hashtag::from_json(const JSON& value) {
    return textEntity<Hashtag>(value);
}

JSON v1_1::Hashtag::to_json() const {
    return encodeTextEntity(*this);
}

Result<v1_1::Symbol> v1_1::Symbol::from_json(const JSON& value) {
    return textEntity<Symbol>(value);
}

JSON v1_1::Symbol::to_json() const {
    return encodeTextEntity(*this);
}

Result<v1_1::Link> v1_1::Link::from_json(const JSON& value) {
    Link record;
    RecordDecoder members(value);
    members.set(record.display_url, requireString(value, "display_url"))
        .set(record.expanded_url, requireString(value, "expanded_url"))
        .set(record.indices, optionalIntegers(value, "indices"))
        .set(record.url, requireString(value, "url"));
    return members.finish(std::move(record));
}

JSON v1_1::Link::to_json() const {
    JSON out = {{"display_url", display_url}, {"expanded_url", expanded_url}, {"url", url}};
    put(out, "indices", indices);
    return out;
}

Result<v1_1::UserMention> v1_1::UserMention::from_json(const JSON& value) {
    UserMention record;
    RecordDecoder members(value);
    members.set(record.id_str, requireString(value, "id_str"))
        .set(record.indices, optionalIntegers(value, "indices"))
        .set(record.name, requireString(value, "name"))
        .set(record.screen_name, requireString(value, "screen_name"));
    return members.finish(std::move(record));
}

JSON v1_1::UserMention::to_json() const {
    JSON out = {{"id_str", id_str}, {"name", name}, {"screen_name", screen_name}};
    put(out, "indices", indices);
    return out;
}

Result<v1_1::Media::Variant> v1_1::Media::Variant::from_json(const JSON& value) {
    Variant record;
    RecordDecoder members(value);
    members.set(record.bitrate, optionalInt64(value, "bitrate"))
        .set(record.content_type, optionalString(value, "content_type"))
        .set(record.url, optionalString(value, "url"));
    return members.finish(std::move(record));
}

JSON v1_1::Media::Variant::to_json() const {
    JSON out = JSON::object();
    put(out, "bitrate", bitrate);
    put(out, "content_type", content_type);
    put(out, "url", url);
    return out;
}

Result<v1_1::Media::VideoInfo> v1_1::Media::VideoInfo::from_json(const JSON& value) {
    VideoInfo record;
    RecordDecoder members(value);
    members.set(record.variants, optionalList(value, "variants", Variant::from_json));
    return members.finish(std::move(record));
}

JSON v1_1::Media::VideoInfo::to_json() const {
    JSON out = JSON::object();
    putList(out, "variants", variants);
    return out;
}

Result<v1_1::Media> v1_1::Media::from_json(const JSON& value) {
    Media record;
    RecordDecoder members(value);
    members.set(record.id_str, requireString(value, "id_str"))
        .set(record.display_url, requireString(value, "display_url"))
        .set(record.expanded_url, requireString(value, "expanded_url"))
        .set(record.media_url_https, requireString(value, "media_url_https"))
        .set(record.type, requireString(value, "type"))
        .set(record.indices, optionalIntegers(value, "indices"))
        .set(record.url, requireString(value, "url"))
        .set(record.video_info, optionalRecord(value, "video_info", VideoInfo::from_json));
    return members.finish(std::move(record));
}

JSON v1_1::Media::to_json() const {
    JSON out = {{"id_str", id_str},
                {"display_url", display_url},
                {"expanded_url", expanded_url},
                {"media_url_https", media_url_https},
                {"type", type},
                {"url", url}};
    put(out, "indices", indices);
    if (video_info)
        out["video_info"] = video_info->to_json();
    return out;
}

Result<v1_1::Poll> v1_1::Poll::from_json(const JSON&) {
    return Poll{};
}

JSON v1_1::Poll::to_json() const {
    return JSON::object();
}

Result<v1_1::Entities> v1_1::Entities::from_json(const JSON& value) {
    Entities record;
    RecordDecoder members(value);
    members.set(record.hashtags, optionalList(value, "hashtags", Hashtag::from_json))
        .set(record.urls, optionalList(value, "urls", Link::from_json))
        .set(record.media, optionalList(value, "media", Media::from_json))
        .set(record.user_mentions, optionalList(value, "user_mentions", UserMention::from_json))
        .set(record.symbols, optionalList(value, "symbols", Symbol::from_json))
        .set(record.polls, optionalList(value, "polls", Poll::from_json));
    return members.finish(std::move(record));
}

JSON v1_1::Entities::to_json() const {
    JSON out = JSON::object();
    putList(out, "hashtags", hashtags);
    putList(out, "urls", urls);
    putList(out, "media", media);
    putList(out, "user_mentions", user_mentions);
    putList(out, "symbols", symbols);
    putList(out, "polls", polls);
    return out;
}

Result<v1_1::TweetRef> v1_1::Tweet::from_json(const JSON& value) {
    return decode(value, 1);
}

Result<v1_1::TweetRef> v1_1::Tweet::decode(const JSON& value, int depth) {
    if (depth > kMaxDepth)
        return fail(decodingError("", "tweets nested too deep"));
    const auto nested = [depth](const JSON& inner) { return decode(inner, depth + 1); };
    auto record = std::make_shared<Tweet>();
    std::optional<TweetRef> quoted;
    std::optional<TweetRef> retweeted;
    RecordDecoder members(value);
    members.set(record->created_at, requireString(value, "created_at"))
        .set(record->id_str, requireString(value, "id_str"))
        .set(record->text, optionalString(value, "text"))
        .set(record->full_text, optionalString(value, "full_text"))
        .set(record->display_text_range, optionalIntegers(value, "display_text_range"))
        .set(record->user, requireRecord(value, "user", User::from_json))
        .set(record->entities, optionalRecord(value, "entities", Entities::from_json))
        .set(record->extended_entities, optionalRecord(value, "extended_entities", Entities::from_json))
        .set(record->in_reply_to_user_id_str, optionalString(value, "in_reply_to_user_id_str"))
        .set(quoted, optionalRecord(value, "quoted_status", nested))
        .set(record->quoted_status_permalink,
             optionalRecord(value, "quoted_status_permalink", QuotedPermaLink::from_json))
        .set(retweeted, optionalRecord(value, "retweeted_status", nested));
    record->quoted_status = quoted.value_or(nullptr);
    record->retweeted_status = retweeted.value_or(nullptr);
    return members.finish(TweetRef(std::move(record)));
}

JSON v1_1::Tweet::to_json() const {
    JSON out = {{"created_at", created_at}, {"id_str", id_str}, {"user", user.to_json()}};
    put(out, "text", text);
    put(out, "full_text", full_text);
    put(out, "display_text_range", display_text_range);
    if (entities)
        out["entities"] = entities->to_json();
    if (extended_entities)
        out["extended_entities"] = extended_entities->to_json();
    put(out, "in_reply_to_user_id_str", in_reply_to_user_id_str);
    if (quoted_status)
        out["quoted_status"] = quoted_status->to_json();
    if (quoted_status_permalink)
        out["quoted_status_permalink"] = quoted_status_permalink->to_json();
    if (retweeted_status)
        out["retweeted_status"] = retweeted_status->to_json();
    return out;
}

Result<v1_1::Search> v1_1::Search::from_json(const JSON& value) {
    Search record;
    RecordDecoder members(value);
    members.set(record.statuses, requireList(value, "statuses", Tweet::from_json));
    return members.finish(std::move(record));
}

JSON v1_1::Search::to_json() const {
    JSON statusesJSON = JSON::array();
    for (const auto& tweet : statuses)
        statusesJSON.push_back(tweet->to_json());
    return {{"statuses", std::move(statusesJSON)}};
}

Result<std::vector<v1_1::TweetRef>> v1_1::decodeTweets(std::string_view body) {
    return decodeListBody(body, Tweet::from_json);
}

} // namespace tarvel
