#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/Record.h"

namespace tarvel {
class Item;
class Stream;
} // namespace tarvel

namespace tarvel::services {

// The read-later list's record form in the zone "ReadLater/default", shared by every writer: this account and the
// extensions, which create records with only some of the fields and never read one before saving it. Record names are
// MD5 digests, so one host is one site and one link one article, whoever saved it. Readers give each field only when
// it has its type: the records come from other processes and devices, and a badly written field reads as absent
// rather than as a wrong local value. Thread: any; the writers read the objects on their connection's thread.

// One site that saved articles come from.
struct RLStream {
    static constexpr std::string_view kType = "RLStream";

    std::optional<std::string> link;  // scheme, "://" and the host key
    std::optional<std::string> title; // the host key, the source site's title, or the user's name for it
    std::optional<std::string> url;   // the site's feed address, written by this account only

    // The host without everything up to the first "://" and without a leading "www.": "www." and bare hosts meet.
    static std::string hostKey(std::string_view host);
    // The record name of a host key: its digest, also the external id of the site's local feed.
    static std::string recordName(std::string_view hostKey);

    // The record of a site's row: "title", and "link" and "url" when the row and its feed have them.
    static cloud::Record record(const Stream& stream, const cloud::ZoneId& zone);
    static RLStream read(const cloud::Record& record);

    bool operator==(const RLStream&) const = default;
};

// One saved article.
struct RLItem {
    static constexpr std::string_view kType = "RLItem";
    // "htmlContent" of an article whose page nobody has downloaded yet.
    static constexpr std::string_view kPlaceholder = "<tarvel-read-later />";

    std::optional<std::string> link;
    std::optional<double> publishedDate; // seconds since 1970: when it was saved
    std::optional<std::string> stream;   // the site's feed id: the zone's name, "/Feed/" and the RLStream name
    std::optional<std::int64_t> unread;  // 1 unread, 0 read
    std::optional<std::int64_t> starred; // 1 starred, 0 not
    std::optional<std::string> htmlContent;
    std::optional<std::vector<std::string>> tags; // the tag names, in no order
    std::optional<std::string> title;
    std::optional<std::string> fullTitle;       // of the downloaded readable page
    std::optional<std::string> fullHtmlContent; // of the downloaded readable page
    std::optional<std::string> author;
    std::optional<std::string> thumbnail;

    // The record name of a link: its digest, also the external id of the local article.
    static std::string recordName(std::string_view link);
    // The id "stream" holds for a site of the zone's account.
    static std::string streamValue(const cloud::ZoneId& zone, std::string_view siteName);

    // The full record of an article as this account saves it: all twelve fields, those the article lacks left out
    // ("author" is always there); "unread" and "starred" as the article shows, a pending local change included.
    static cloud::Record record(const Item& item, const cloud::ZoneId& zone);
    // The tags of an article as "tags" holds them.
    static std::vector<std::string> tagNames(const Item& item);
    static RLItem read(const cloud::Record& record);

    // The site's record name when "stream" names a site of this zone, else none: the record cannot be placed.
    std::optional<std::string> siteName(const cloud::ZoneId& zone) const;

    bool operator==(const RLItem&) const = default;
};

} // namespace tarvel::services
