#include "extensions/readlater/LinkRecords.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/http/URL.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/MD5.h"
#include "platform/text/URLString.h"

namespace tarvel::ext {

namespace {

// The read-later placeholder the program downloads the page for.
constexpr std::string_view kPlaceholder = "<tarvel-read-later />";

} // namespace

std::optional<LinkRecords> makeLinkRecords(std::string_view link, const cloud::ZoneId& zone,
                                           const std::optional<std::string>& tag) {
    // The prefix is tested on the text as given, so "HTTP://" is refused even where parsing would lower its scheme.
    if (link.size() > ReadLaterWriter::kMaximumURLBytes ||
        !(link.starts_with("http://") || link.starts_with("https://")))
        return std::nullopt;
    const auto parsed = platform::URL::make(link);
    if (!parsed || parsed->host().empty())
        return std::nullopt;

    const std::string site = removingSchemeAndWWW(parsed->host());
    std::string streamName = md5(site);
    cloud::Record stream("RLStream", {streamName, zone});
    // The prefix test fixed the scheme; parsing the link again for it would cost as much as the host did.
    const std::string_view scheme = link.starts_with("https://") ? "https" : "http";
    stream.set("link", std::string(scheme) + "://" + site);
    stream.set("title", site);

    cloud::Record item("RLItem", {md5(link), zone});
    item.set("link", std::string(link));
    item.set("publishedDate", platform::secondsSince1970());
    item.set("stream", zone.name + "/Feed/" + streamName);
    item.set("unread", std::int64_t{1});
    item.set("starred", std::int64_t{0});
    item.set("htmlContent", std::string(kPlaceholder));
    if (tag)
        item.set("tags", std::vector<std::string>{*tag});
    return LinkRecords{std::move(streamName), std::move(stream), std::move(item)};
}

} // namespace tarvel::ext
