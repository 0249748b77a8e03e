/*
 * Turns Reddit's JSON answers into records and writes the records back as JSON. decodeBody()
 * enters at Listing for the feed route, at About for the search and at Me for the sign-in; from
 * there each from_json() calls those of the records it contains. Field results go into a local
 * record through a RecordDecoder, whose finish() yields the record or the error. Encoding follows
 * the same nesting through to_json(), with put() and encoded() choosing by the field's type. The
 * two directions are written separately, so a new key has to be added to both.
 */
#include "services/reddit/ServiceReddit_Listing.h"

#include <utility>

#include "platform/html/HTMLContent.h"
#include "platform/text/URLString.h"
#include "services/common/PreparedHTML.h"

namespace tarvel {

using namespace services;

namespace {

// The overloads for single values stand above the list and map templates on purpose. Calls inside
// those templates find only what is declared before them, since argument-dependent lookup does not
// reach into an unnamed namespace.
JSON encoded(const std::string& value) {
    return value;
}
JSON encoded(std::int64_t value) {
    return value;
}
template <typename Record> JSON encoded(const Record& record) {
    return record.to_json();
}
// Chosen over the record template above because it is the more specialised one. The pointer is
// followed unchecked, so a list must not hold null; decode() fills its lists from make_shared.
template <typename Record> JSON encoded(const std::shared_ptr<const Record>& record) {
    return record->to_json();
}
// Recurses by element type: a list of sources becomes an array of objects. An empty list is
// written as [], which keeps it apart from an absent one, whose key put() leaves out.
template <typename Element> JSON encoded(const std::vector<Element>& list) {
    auto out = JSON::array();
    for (const auto& element : list)
        out.push_back(encoded(element));
    return out;
}
// std::map iterates in key order, so the order of the keys in the answer is lost. For a gallery
// that does no harm, as gallery_data holds the order.
template <typename Element> JSON encoded(const std::map<std::string, Element>& map) {
    auto out = JSON::object();
    for (const auto& [key, element] : map)
        out[key] = encoded(element);
    return out;
}

// Absent fields are left out rather than written as null.
template <typename T> void put(JSON& out, const char* key, const std::optional<T>& value) {
    if (value)
        out[key] = encoded(*value);
}
// HTML content marks absence with a null pointer instead of an empty optional and is written by
// encode() instead of to_json(), hence an overload of its own.
void put(JSON& out, const char* key, const std::shared_ptr<const HTMLContent>& value) {
    if (value)
        out[key] = value->encode();
}

} // namespace

// Has no trailing slash: callers append paths that begin with one, and homePage() tests for this
// origin followed by "/user/".
std::string redditSiteOrigin() {
    return "https://" + std::string(kRedditWebDomain);
}

// The pattern of the decoders below: `record` is local, each set() takes a field and the result of
// reading its key, and finish() comes last. The record is moved into finish(), so nothing may be
// set after it.
Result<ServiceReddit::Source> ServiceReddit::Source::from_json(const JSON& value) {
    Source record;
    RecordDecoder members(value);
    members.set(record.url, requireString(value, "url")).set(record.width, optionalInt64(value, "width"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Source::to_json() const {
    // The nested braces make an object with one key, not an array of two strings: the JSON library
    // reads a list of pairs that start with a string as an object.
    JSON out{{"url", url}};
    put(out, "width", width);
    return out;
}

Result<ServiceReddit::Embed> ServiceReddit::Embed::from_json(const JSON& value) {
    Embed record;
    RecordDecoder members(value);
    members.set(record.content, optionalString(value, "content"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Embed::to_json() const {
    // Starts from an explicit object because a default JSON value is null. An embed without
    // content is thus written as {}, the form the service itself sends.
    auto out = JSON::object();
    put(out, "content", content);
    return out;
}

Result<ServiceReddit::Preview::Video> ServiceReddit::Preview::Video::from_json(const JSON& value) {
    Video record;
    RecordDecoder members(value);
    members.set(record.source, requireRecord(value, "source", &Source::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Preview::Video::to_json() const {
    return JSON{{"source", source.to_json()}};
}

Result<ServiceReddit::Preview::Variants> ServiceReddit::Preview::Variants::from_json(const JSON& value) {
    Variants record;
    RecordDecoder members(value);
    members.set(record.mp4, optionalRecord(value, "mp4", &Video::from_json))
        .set(record.gif, optionalRecord(value, "gif", &Video::from_json));
    return members.finish(std::move(record));
}

// With neither rendition present this gives {}, which matters because an image requires its
// variants when it is decoded.
JSON ServiceReddit::Preview::Variants::to_json() const {
    auto out = JSON::object();
    put(out, "mp4", mp4);
    put(out, "gif", gif);
    return out;
}

Result<ServiceReddit::Preview::Image> ServiceReddit::Preview::Image::from_json(const JSON& value) {
    Image record;
    RecordDecoder members(value);
    // `source` and `variants` must be there while `resolutions` may be missing, so a user of the
    // record can rely on the full-size source but has to check the list.
    members.set(record.source, requireRecord(value, "source", &Source::from_json))
        .set(record.resolutions, optionalList(value, "resolutions", &Source::from_json))
        .set(record.variants, requireRecord(value, "variants", &Variants::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Preview::Image::to_json() const {
    JSON out{{"source", source.to_json()}};
    put(out, "resolutions", resolutions);
    // Written even when it is empty, since from_json() demands the key.
    out["variants"] = variants.to_json();
    return out;
}

Result<ServiceReddit::Preview> ServiceReddit::Preview::from_json(const JSON& value) {
    Preview record;
    RecordDecoder members(value);
    members.set(record.images, requireList(value, "images", &Image::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Preview::to_json() const {
    // An empty list still gives "images": [], because the key is required on reading.
    return JSON{{"images", encoded(images)}};
}

Result<ServiceReddit::MediaData> ServiceReddit::MediaData::from_json(const JSON& value) {
    MediaData record;
    RecordDecoder members(value);
    members.set(record.hls_url, optionalString(value, "hls_url")).set(record.width, optionalInt64(value, "width"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::MediaData::to_json() const {
    auto out = JSON::object();
    put(out, "hls_url", hls_url);
    put(out, "width", width);
    return out;
}

Result<ServiceReddit::Media> ServiceReddit::Media::from_json(const JSON& value) {
    Media record;
    RecordDecoder members(value);
    // A post whose media is not a hosted video decodes to a record with reddit_video empty, not to
    // an error.
    members.set(record.reddit_video, optionalRecord(value, "reddit_video", &MediaData::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Media::to_json() const {
    auto out = JSON::object();
    put(out, "reddit_video", reddit_video);
    return out;
}

Result<ServiceReddit::GalleryData::Item> ServiceReddit::GalleryData::Item::from_json(const JSON& value) {
    Item record;
    RecordDecoder members(value);
    members.set(record.media_id, optionalString(value, "media_id"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::GalleryData::Item::to_json() const {
    auto out = JSON::object();
    put(out, "media_id", media_id);
    return out;
}

Result<ServiceReddit::GalleryData> ServiceReddit::GalleryData::from_json(const JSON& value) {
    GalleryData record;
    RecordDecoder members(value);
    // The list itself is optional, and so is each item's media_id: check both before looking an
    // item up in media_metadata.
    members.set(record.items, optionalList(value, "items", &Item::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::GalleryData::to_json() const {
    auto out = JSON::object();
    put(out, "items", items);
    return out;
}

Result<ServiceReddit::MediaMetaData::S> ServiceReddit::MediaMetaData::S::from_json(const JSON& value) {
    S record;
    RecordDecoder members(value);
    members.set(record.u, optionalString(value, "u")).set(record.x, optionalInt64(value, "x"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::MediaMetaData::S::to_json() const {
    auto out = JSON::object();
    put(out, "u", u);
    put(out, "x", x);
    return out;
}

Result<ServiceReddit::MediaMetaData> ServiceReddit::MediaMetaData::from_json(const JSON& value) {
    MediaMetaData record;
    // Every key here is optional, so a medium the service could not process, which comes without
    // its full-size entry, still decodes and does not cost the post its other media.
    RecordDecoder members(value);
    members.set(record.id, optionalString(value, "id"))
        .set(record.e, optionalString(value, "e"))
        .set(record.m, optionalString(value, "m"))
        .set(record.s, optionalRecord(value, "s", &S::from_json))
        .set(record.p, optionalList(value, "p", &S::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::MediaMetaData::to_json() const {
    auto out = JSON::object();
    put(out, "id", id);
    put(out, "e", e);
    put(out, "m", m);
    put(out, "s", s);
    put(out, "p", p);
    return out;
}

Result<std::shared_ptr<const ServiceReddit::LinkData>> ServiceReddit::LinkData::from_json(const JSON& value) {
    // The post itself is depth 0; each step to a crosspost parent adds one.
    return decode(value, 0);
}

// Decodes one post and, through its crosspost_parent_list, the posts above it. The parents go
// through decode() with depth + 1 and not through from_json(), which would start again at 0 and
// never reach the limit.
Result<std::shared_ptr<const ServiceReddit::LinkData>> ServiceReddit::LinkData::decode(const JSON& value, int depth) {
    // Kept mutable while it is being filled and handed out as a pointer to const at the end, so
    // the shared post cannot be changed through it.
    auto record = std::make_shared<LinkData>();
    // The optional readers give an optional around the pointer, which the record does not use.
    // These two locals take the results and are flattened further down.
    std::optional<std::shared_ptr<const HTMLContent>> title;
    std::optional<std::shared_ptr<const HTMLContent>> content;
    RecordDecoder members(value);
    // Eight keys are required: name, id, created, subreddit, title, permalink, author and
    // subreddit_name_prefixed. The others may be missing, so code that uses them must handle an
    // empty optional or a null pointer.
    members.set(record->tarvel_feed_url, optionalString(value, "tarvel_feed_url"))
        .set(title, optionalRecord(value, "html_title", htmlContentValue))
        .set(content, optionalRecord(value, "html_content", htmlContentValue))
        .set(record->name, requireString(value, "name"))
        .set(record->id, requireString(value, "id"))
        .set(record->created, requireNumber(value, "created"))
        .set(record->subreddit, requireString(value, "subreddit"))
        .set(record->selftext, optionalString(value, "selftext"))
        .set(record->selftext_html, optionalString(value, "selftext_html"))
        .set(record->title, requireString(value, "title"))
        .set(record->permalink, requireString(value, "permalink"))
        .set(record->secure_media_embed, optionalRecord(value, "secure_media_embed", &Embed::from_json))
        .set(record->preview, optionalRecord(value, "preview", &Preview::from_json))
        .set(record->author, requireString(value, "author"))
        .set(record->subreddit_name_prefixed, requireString(value, "subreddit_name_prefixed"))
        .set(record->url, optionalString(value, "url"))
        .set(record->url_overridden_by_dest, optionalString(value, "url_overridden_by_dest"))
        .set(record->secure_media, optionalRecord(value, "secure_media", &Media::from_json))
        .set(record->media_metadata, optionalMap(value, "media_metadata", &MediaMetaData::from_json))
        .set(record->gallery_data, optionalRecord(value, "gallery_data", &GalleryData::from_json))
        .set(record->crosspost_parent, optionalString(value, "crosspost_parent"));
    // With the limit at 8, a post and eight generations of parents decode, depths 0 to 8. If the
    // post at depth 8 has parents of its own, a failed result is set in place of the list, so the
    // refusal comes out of finish() like the error of any other field. Without parents that post
    // takes the ordinary branch, which has nothing to descend into.
    if (depth == kMaximumCrosspostDepth && presentValue(value, "crosspost_parent_list"))
        members.set(record->crosspost_parent_list,
                    Result<std::vector<std::shared_ptr<const LinkData>>>(
                        fail(decodingError("crosspost_parent_list", "crossposts nested too deeply"))));
    else
        members.set(record->crosspost_parent_list,
                    optionalList(value, "crosspost_parent_list",
                                 [depth](const JSON& parent) { return decode(parent, depth + 1); }));
    // An absent key and a missing content both end as null, so readers of the record have a single
    // test to make.
    record->html_title = title.value_or(nullptr);
    record->html_content = content.value_or(nullptr);
    return members.finish(std::shared_ptr<const LinkData>(std::move(record)));
}

// Writes required keys directly and optional ones through put(). Parents are written by the same
// method, reached through encoded(), so the recursion is as deep as the crosspost chain, which
// decode() has bounded.
JSON ServiceReddit::LinkData::to_json() const {
    auto out = JSON::object();
    put(out, "tarvel_feed_url", tarvel_feed_url);
    put(out, "html_title", html_title);
    put(out, "html_content", html_content);
    out["name"] = name;
    out["id"] = id;
    out["created"] = created;
    out["subreddit"] = subreddit;
    put(out, "selftext", selftext);
    put(out, "selftext_html", selftext_html);
    out["title"] = title;
    out["permalink"] = permalink;
    put(out, "secure_media_embed", secure_media_embed);
    put(out, "preview", preview);
    out["author"] = author;
    out["subreddit_name_prefixed"] = subreddit_name_prefixed;
    put(out, "url", url);
    put(out, "url_overridden_by_dest", url_overridden_by_dest);
    put(out, "secure_media", secure_media);
    put(out, "media_metadata", media_metadata);
    put(out, "gallery_data", gallery_data);
    put(out, "crosspost_parent", crosspost_parent);
    put(out, "crosspost_parent_list", crosspost_parent_list);
    return out;
}

Result<ServiceReddit::Link> ServiceReddit::Link::from_json(const JSON& value) {
    Link record;
    RecordDecoder members(value);
    members.set(record.kind, requireString(value, "kind"))
        .set(record.data, requireRecord(value, "data", &LinkData::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Link::to_json() const {
    // Needs `data` to be set, as from_json() leaves it; a default-made Link holds null here.
    return JSON{{"kind", kind}, {"data", data->to_json()}};
}

Result<ServiceReddit::ListingData> ServiceReddit::ListingData::from_json(const JSON& value) {
    ListingData record;
    RecordDecoder members(value);
    // A page without posts must still send "children": []. The cursors may be missing, as they are
    // at either end of a listing.
    members.set(record.children, requireList(value, "children", &Link::from_json))
        .set(record.after, optionalString(value, "after"))
        .set(record.before, optionalString(value, "before"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::ListingData::to_json() const {
    JSON out{{"children", encoded(children)}};
    put(out, "after", after);
    put(out, "before", before);
    return out;
}

Result<ServiceReddit::Listing> ServiceReddit::Listing::from_json(const JSON& value) {
    Listing record;
    RecordDecoder members(value);
    // tarvel_url is the one optional key at this level; `kind` is required but not compared with
    // an expected value.
    members.set(record.tarvel_url, optionalString(value, "tarvel_url"))
        .set(record.kind, requireString(value, "kind"))
        .set(record.data, requireRecord(value, "data", &ListingData::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Listing::to_json() const {
    auto out = JSON::object();
    put(out, "tarvel_url", tarvel_url);
    out["kind"] = kind;
    out["data"] = data.to_json();
    return out;
}

Result<ServiceReddit::AboutData> ServiceReddit::AboutData::from_json(const JSON& value) {
    AboutData record;
    RecordDecoder members(value);
    // Both are optional, so an about page with neither still decodes and feedLinks() falls back on
    // the path for the title.
    members.set(record.title, optionalString(value, "title")).set(record.name, optionalString(value, "name"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::AboutData::to_json() const {
    auto out = JSON::object();
    put(out, "title", title);
    put(out, "name", name);
    return out;
}

Result<ServiceReddit::About> ServiceReddit::About::from_json(const JSON& value) {
    About record;
    RecordDecoder members(value);
    // An answer without `data` fails here, and the search then reports no feeds.
    members.set(record.data, requireRecord(value, "data", &AboutData::from_json));
    return members.finish(std::move(record));
}

JSON ServiceReddit::About::to_json() const {
    return JSON{{"data", data.to_json()}};
}

Result<ServiceReddit::Me> ServiceReddit::Me::from_json(const JSON& value) {
    Me record;
    RecordDecoder members(value);
    // Both are required, so a sign-in cannot succeed with a profile that lacks one:
    // fillAccountData() takes the account's id and user name from them.
    members.set(record.id, requireString(value, "id")).set(record.name, requireString(value, "name"));
    return members.finish(std::move(record));
}

JSON ServiceReddit::Me::to_json() const {
    return JSON{{"id", id}, {"name", name}};
}

} // namespace tarvel
