#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/cloud/Record.h"

namespace tarvel::ext {

// The two records one saved link becomes: its site's RLStream and its own RLItem, named and filled the way the
// program's read-later account reads them. The single save and the batch save both build them here, so that what
// the extensions write cannot drift apart from the program's readers.
struct LinkRecords {
    std::string streamName; // the digest of the host without a leading "www."
    cloud::Record stream;
    cloud::Record item;
};

// Why a link is not saved.
enum class LinkRefusal { tooLong, notHTTP, noHost };

// The link as the read-later list keeps it: the scheme "http" or "https" in any case, written in lower case; a host
// with letters outside ASCII in its ASCII form (IDNA); bytes outside ASCII, blanks and control characters after the
// host percent-encoded. A link already so written comes back unchanged, so its record keeps its name. The refusal
// for one longer than ReadLaterWriter::kMaximumURLBytes (before or after), of another scheme, or without a host.
tl::expected<std::string, LinkRefusal> normalizedLink(std::string_view link);
// The first http(s) link inside a text another program shared ("Look at this: https://x.org/a, nice"): from its
// scheme, in any case, at the start of a word, to the next blank or quote, without the punctuation that closes a
// sentence; none when there is none.
std::optional<std::string> firstLinkIn(std::string_view text);
// The words a script reads for a refusal ("not http or https").
std::string_view refusalText(LinkRefusal refusal);

// None for a link normalizedLink refuses; the records carry the normalised link. The item is dated now and carries
// "tags" only with a tag.
std::optional<LinkRecords> makeLinkRecords(std::string_view link, const cloud::ZoneId& zone,
                                           const std::optional<std::string>& tag = std::nullopt);

// The same item, with what its site's stream is made of instead of the stream itself: a batch of many links on few
// sites makes each site's stream once (makeStreamRecord).
struct LinkItem {
    std::string streamName;
    std::string site; // the host without a leading "www."
    bool https = false;
    cloud::Record item;
};
// Stream names by site, for a batch that digests each of its sites once.
using StreamNames = std::map<std::string, std::string, std::less<>>;
std::optional<LinkItem> makeLinkItem(std::string_view link, const cloud::ZoneId& zone,
                                     const std::optional<std::string>& tag = std::nullopt,
                                     StreamNames* streamNames = nullptr);
cloud::Record makeStreamRecord(std::string streamName, std::string_view site, bool https, const cloud::ZoneId& zone);

} // namespace tarvel::ext
