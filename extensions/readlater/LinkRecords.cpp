#include "extensions/readlater/LinkRecords.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <glib.h>

#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/http/URL.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/MD5.h"
#include "platform/text/URLString.h"

namespace tarvel::ext {

namespace {

// The read-later placeholder the program downloads the page for.
constexpr std::string_view kPlaceholder = "<tarvel-read-later />";

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bytes outside printable ASCII and the blank as %XX; the rest, escapes already there included, as they are.
std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xf]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

struct Normalized {
    std::string link;
    std::string host; // as the URL parser gives it
};

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

char lowered(char c) {
    return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Written as the list keeps it already: a lower-case scheme and authority, then only printable ASCII.
bool isPlain(std::string_view link) {
    if (!link.starts_with("http://") && !link.starts_with("https://"))
        return false;
    const auto rest = link.substr(link.find("://") + 3);
    const auto authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    return std::none_of(authority.begin(), authority.end(), isUpper) &&
           std::all_of(link.begin(), link.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte > 0x20 && byte < 0x7f;
           });
}

tl::expected<Normalized, LinkRefusal> normalize(std::string_view link) {
    if (link.size() > ReadLaterWriter::kMaximumURLBytes)
        return tl::unexpected(LinkRefusal::tooLong);
    // Most links need nothing done: parsed once, as they are.
    if (isPlain(link)) {
        auto host = platform::URL::hostOf(link);
        if (!host || host->empty())
            return tl::unexpected(LinkRefusal::noHost);
        return Normalized{std::string(link), std::move(*host)};
    }
    const auto separator = link.find("://");
    if (separator == std::string_view::npos)
        return tl::unexpected(LinkRefusal::notHTTP);
    std::string scheme(link.substr(0, separator));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), lowered);
    if (scheme != "http" && scheme != "https")
        return tl::unexpected(LinkRefusal::notHTTP);
    const std::string_view rest = link.substr(separator + 3);
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, authorityEnd);
    // user@host:port; an address in brackets keeps its colons.
    const auto at = authority.rfind('@');
    const std::string_view user = at == std::string_view::npos ? std::string_view{} : authority.substr(0, at + 1);
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    std::string_view port;
    if (const auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']', colon) == host.npos) {
        port = host.substr(colon);
        host = host.substr(0, colon);
    }
    std::string asciiHost(host);
    if (!isASCII(host)) {
        char* converted = g_hostname_to_ascii(asciiHost.c_str());
        if (!converted)
            return tl::unexpected(LinkRefusal::noHost);
        asciiHost = converted;
        g_free(converted);
    }
    // Host names have no case: one page written two ways is one link.
    std::transform(asciiHost.begin(), asciiHost.end(), asciiHost.begin(), lowered);
    std::string normalized = scheme + "://" + percentEncoded(user) + asciiHost + std::string(port) +
                             percentEncoded(rest.substr(authorityEnd));
    if (normalized.size() > ReadLaterWriter::kMaximumURLBytes)
        return tl::unexpected(LinkRefusal::tooLong);
    auto parsedHost = platform::URL::hostOf(normalized);
    if (!parsedHost || parsedHost->empty())
        return tl::unexpected(LinkRefusal::noHost);
    return Normalized{std::move(normalized), std::move(*parsedHost)};
}

} // namespace

tl::expected<std::string, LinkRefusal> normalizedLink(std::string_view link) {
    auto normalized = normalize(link);
    if (!normalized)
        return tl::unexpected(normalized.error());
    return std::move(normalized->link);
}

std::optional<std::string> firstLinkIn(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (std::size_t at = lowered.find("http"); at != std::string::npos; at = lowered.find("http", at + 1)) {
        if (at > 0 && isLetter(lowered[at - 1]))
            continue; // inside a word
        const std::string_view rest = std::string_view(lowered).substr(at);
        if (!rest.starts_with("http://") && !rest.starts_with("https://"))
            continue;
        auto end = text.find_first_of(" \t\r\n\v\f\"'<>`", at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view link = text.substr(at, end - at);
        // The sentence's own punctuation, and a closing parenthesis the link did not open.
        while (!link.empty()) {
            const char last = link.back();
            if (std::string_view(".,;:!?").find(last) != std::string_view::npos ||
                (last == ')' && link.find('(') == std::string_view::npos))
                link.remove_suffix(1);
            else
                break;
        }
        const auto scheme = link.find("://");
        if (link.size() > scheme + 3)
            return std::string(link);
    }
    return std::nullopt;
}

std::string_view refusalText(LinkRefusal refusal) {
    switch (refusal) {
    case LinkRefusal::tooLong:
        return "skipped: longer than 8 KiB";
    case LinkRefusal::notHTTP:
        return "skipped: not http or https";
    case LinkRefusal::noHost:
        return "skipped: no host";
    }
    return "skipped";
}

std::optional<LinkItem> makeLinkItem(std::string_view given, const cloud::ZoneId& zone,
                                     const std::optional<std::string>& tag, StreamNames* streamNames) {
    const auto normalized = normalize(given);
    if (!normalized)
        return std::nullopt;
    const std::string_view link = normalized->link;

    LinkItem made{{}, removingSchemeAndWWW(normalized->host), false, cloud::Record("RLItem", {md5(link), zone})};
    if (!streamNames) {
        made.streamName = md5(made.site);
    } else if (const auto known = streamNames->find(made.site); known != streamNames->end()) {
        made.streamName = known->second;
    } else {
        made.streamName = md5(made.site);
        streamNames->emplace(made.site, made.streamName);
    }
    // Normalising fixed the scheme; parsing the link again for it would cost as much as the host did.
    made.https = link.starts_with("https://");

    // In key order, which the record takes fastest.
    cloud::Record& item = made.item;
    item.set("htmlContent", std::string(kPlaceholder));
    item.set("link", std::string(link));
    item.set("publishedDate", platform::secondsSince1970());
    item.set("starred", std::int64_t{0});
    item.set("stream", zone.name + "/Feed/" + made.streamName);
    if (tag)
        item.set("tags", std::vector<std::string>{*tag});
    item.set("unread", std::int64_t{1});
    return made;
}

cloud::Record makeStreamRecord(std::string streamName, std::string_view site, bool https, const cloud::ZoneId& zone) {
    cloud::Record stream("RLStream", {std::move(streamName), zone});
    stream.set("link", std::string(https ? "https://" : "http://").append(site));
    stream.set("title", std::string(site));
    return stream;
}

std::optional<LinkRecords> makeLinkRecords(std::string_view given, const cloud::ZoneId& zone,
                                           const std::optional<std::string>& tag) {
    auto made = makeLinkItem(given, zone, tag);
    if (!made)
        return std::nullopt;
    cloud::Record stream = makeStreamRecord(made->streamName, made->site, made->https, zone);
    return LinkRecords{std::move(made->streamName), std::move(stream), std::move(made->item)};
}

} // namespace tarvel::ext
