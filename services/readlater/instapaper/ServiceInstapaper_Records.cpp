/*
 * Decodes Instapaper's JSON answers into records and adapts the bookmarks to the form the shared
 * sync code takes. Each from_json passes its keys through one RecordDecoder, whose finish yields
 * the filled record or the failure. The list decoder calls the bookmark decoder for its elements,
 * and items() then hands the bookmarks on as shared connector items.
 */
#include "services/readlater/instapaper/ServiceInstapaper_Records.h"

#include <memory>
#include <utility>

#include "platform/html/HTMLContent.h"
#include "platform/text/URLString.h"
#include "services/common/PreparedHTML.h"

namespace tarvel::services::instapaper {

Result<ServiceInstapaper::Bookmark> ServiceInstapaper::Bookmark::from_json(const JSON& value) {
    Bookmark record;
    RecordDecoder members(value);
    members.set(record.hash, requireString(value, "hash"))
        .set(record.description, requireString(value, "description"))
        .set(record.bookmark_id, requireInt64(value, "bookmark_id"))
        .set(record.private_source, requireString(value, "private_source"))
        .set(record.title, requireString(value, "title"))
        .set(record.url, requireString(value, "url"))
        .set(record.starred, requireString(value, "starred"))
        .set(record.time, requireNumber(value, "time"))
        .set(record.type, requireString(value, "type"))
        .set(record.r_htmlContent, optionalString(value, "r_htmlContent"));
    // Adds to the same decoder, so it has to run before finish settles the result.
    decodePreparedHTML(members, value, record);
    return members.finish(std::move(record));
}

std::string ServiceInstapaper::Bookmark::feedExtId() const {
    return removingSchemeAndWWW(urlSchemeAndHost(url));
}

// Until html_content is set there is no thumbnail. The first image alone is considered, so if its
// main address is empty the result is none, even when later images have one.
std::optional<std::string> ServiceInstapaper::Bookmark::thumbnail() const {
    if (!html_content || html_content->images().empty())
        return std::nullopt;
    const auto& main = html_content->images().front().main;
    return main.empty() ? std::nullopt : std::optional(main);
}

Result<ServiceInstapaper::BookmarkList> ServiceInstapaper::BookmarkList::from_json(const JSON& value) {
    BookmarkList record;
    RecordDecoder members(value);
    members.set(record.bookmarks, optionalList(value, "bookmarks", &Bookmark::from_json))
        .set(record.delete_ids, optionalList(value, "delete_ids", &int64Value));
    return members.finish(std::move(record));
}

// Copies each bookmark into a shared object and leaves the list intact; an answer without the key
// gives an empty result.
ServiceConnectorItems ServiceInstapaper::BookmarkList::items() const {
    ServiceConnectorItems out;
    if (!bookmarks)
        return out;
    out.reserve(bookmarks->size());
    for (const auto& bookmark : *bookmarks)
        out.push_back(std::make_shared<Bookmark>(bookmark));
    return out;
}

Result<ServiceInstapaper::Tagging> ServiceInstapaper::Tagging::from_json(const JSON& value) {
    Tagging record;
    RecordDecoder members(value);
    members.set(record.folder_id, requireInt64(value, "folder_id"))
        .set(record.title_, requireString(value, "title"))
        .set(record.display_title, requireString(value, "display_title"))
        .set(record.type, requireString(value, "type"));
    return members.finish(std::move(record));
}

// No key is required, so an object that is no error can decode too, with error_code unset; a
// caller has to check the code before treating the element as an error.
Result<ServiceInstapaper::Err> ServiceInstapaper::Err::from_json(const JSON& value) {
    Err record;
    RecordDecoder members(value);
    members.set(record.error_code, optionalInt64(value, "error_code"))
        .set(record.message, optionalString(value, "message"))
        .set(record.type, optionalString(value, "type"));
    return members.finish(std::move(record));
}

std::optional<ServiceInstapaper::Err> ServiceInstapaper::Err::first(std::string_view body) {
    auto errors = decodeListBody(body, &Err::from_json);
    if (!errors || errors->empty())
        return std::nullopt;
    return std::move(errors->front());
}

Result<ServiceInstapaper::UserInfo> ServiceInstapaper::UserInfo::from_json(const JSON& value) {
    UserInfo record;
    RecordDecoder members(value);
    members.set(record.user_id, optionalInt64(value, "user_id"));
    return members.finish(std::move(record));
}

} // namespace tarvel::services::instapaper
