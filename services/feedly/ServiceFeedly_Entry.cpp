/*
 * Decodes the service's articles and its pages of articles or ids from JSON, and derives from a
 * decoded article what the store asks for. The from_json functions fill a fresh record through a
 * RecordDecoder and let finish() turn it into the result; Entry and the page records pass the
 * nested types' from_json on as element readers. The accessors below work on the decoded members
 * alone, so they can be asked in any order.
 */
#include "services/feedly/ServiceFeedly_Entry.h"

#include <memory>

#include "platform/html/HTMLContent.h"
#include "services/common/PreparedHTML.h"

namespace tarvel {

using namespace services;

namespace {

constexpr std::string_view kNoImage = "none";
// The leading slash makes the match cover a whole last piece: "user/U/tag/global.saved" matches,
// an id ending in "my-global.saved" does not.
constexpr std::string_view kSavedTagSuffix = "/global.saved";

std::optional<std::string> imageURL(const ServiceFeedly::Entry::Image& image) {
    // An empty url passes as an image address; only a missing one and "none" are turned away.
    if (!image.url || *image.url == kNoImage)
        return std::nullopt;
    return image.url;
}

} // namespace

Result<ServiceFeedly::Entry::Stream> ServiceFeedly::Entry::Stream::from_json(const JSON& value) {
    Stream record;
    RecordDecoder members(value);
    members.set(record.streamId, optionalString(value, "streamId"))
        .set(record.title, optionalString(value, "title"))
        .set(record.htmlUrl, optionalString(value, "htmlUrl"));
    return members.finish(std::move(record));
}

Result<ServiceFeedly::Entry::Link> ServiceFeedly::Entry::Link::from_json(const JSON& value) {
    Link record;
    RecordDecoder members(value);
    members.set(record.href, optionalString(value, "href")).set(record.type, optionalString(value, "type"));
    return members.finish(std::move(record));
}

Result<ServiceFeedly::Entry::Image> ServiceFeedly::Entry::Image::from_json(const JSON& value) {
    Image record;
    RecordDecoder members(value);
    members.set(record.url, optionalString(value, "url"));
    return members.finish(std::move(record));
}

Result<ServiceFeedly::Entry::HTML> ServiceFeedly::Entry::HTML::from_json(const JSON& value) {
    HTML record;
    RecordDecoder members(value);
    members.set(record.content, optionalString(value, "content"));
    return members.finish(std::move(record));
}

Result<ServiceFeedly::Entry::Tag> ServiceFeedly::Entry::Tag::from_json(const JSON& value) {
    Tag record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id")).set(record.label, optionalString(value, "label"));
    return members.finish(std::move(record));
}

// A default crawled of 0 would read as an article of 1970 in published(), so it is read as
// required, like the id and the unread flag.
Result<ServiceFeedly::Entry> ServiceFeedly::Entry::from_json(const JSON& value) {
    Entry record;
    RecordDecoder members(value);
    members.set(record.id, requireString(value, "id"))
        .set(record.title, optionalString(value, "title"))
        .set(record.origin, optionalRecord(value, "origin", &Stream::from_json))
        .set(record.alternate, optionalList(value, "alternate", &Link::from_json))
        .set(record.content, optionalRecord(value, "content", &HTML::from_json))
        .set(record.summary, optionalRecord(value, "summary", &HTML::from_json))
        .set(record.author, optionalString(value, "author"))
        .set(record.crawled, requireInt64(value, "crawled"))
        .set(record.visual, optionalRecord(value, "visual", &Image::from_json))
        .set(record.thumbnails, optionalList(value, "thumbnail", &Image::from_json))
        .set(record.unread, requireBool(value, "unread"))
        .set(record.tags, optionalList(value, "tags", &Tag::from_json));
    // Works on the same decoder and record, so it must run before finish() moves the record away.
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

bool ServiceFeedly::Entry::isStarred() const {
    if (!tags)
        return false;
    for (const auto& tag : *tags)
        if (tag.id.ends_with(kSavedTagSuffix))
            return true;
    return false;
}

std::string ServiceFeedly::Entry::feedExtId() const {
    return origin && origin->streamId ? *origin->streamId : std::string();
}

std::optional<std::string> ServiceFeedly::Entry::link() const {
    if (!alternate || alternate->empty())
        return std::nullopt;
    // An alternate without a type compares unequal to "text/html", and one without an href is
    // passed over even when its type fits.
    for (const auto& candidate : *alternate)
        if (candidate.type == "text/html" && candidate.href)
            return candidate.href;
    // The list is known to be non-empty here, but its first href may still be missing, which gives
    // nullopt.
    return alternate->front().href;
}

std::optional<std::string> ServiceFeedly::Entry::contentHTML() const {
    // A content object without text counts as no content, so the summary gets its turn.
    if (content && content->content)
        return content->content;
    return summary ? summary->content : std::nullopt;
}

std::optional<std::string> ServiceFeedly::Entry::thumbnail() const {
    // Only the first thumbnail is looked at. With thumbnails "none" and "b" and the visual "c",
    // the result is "c".
    if (thumbnails && !thumbnails->empty())
        if (auto first = imageURL(thumbnails->front()))
            return first;
    return visual ? imageURL(*visual) : std::nullopt;
}

Result<ServiceFeedly::EntriesIds> ServiceFeedly::EntriesIds::from_json(const JSON& value) {
    EntriesIds record;
    RecordDecoder members(value);
    // An absent continuation marks the last page for requestIds(), which also skips its handler
    // when ids is absent.
    members.set(record.continuation, optionalString(value, "continuation"))
        .set(record.ids, optionalList(value, "ids", stringValue));
    return members.finish(std::move(record));
}

Result<ServiceFeedly::EntriesStream> ServiceFeedly::EntriesStream::from_json(const JSON& value) {
    EntriesStream record;
    RecordDecoder members(value);
    // requestEntries() reads absent items as an empty page, and takes updated only from a page
    // without a continuation.
    members.set(record.continuation, optionalString(value, "continuation"))
        .set(record.updated, optionalInt64(value, "updated"))
        .set(record.items, optionalList(value, "items", &Entry::from_json));
    return members.finish(std::move(record));
}

} // namespace tarvel
