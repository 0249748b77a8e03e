#include "feeds/CoreFeedParser.h"

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "feeds/SocialFeedRoute.h"
#include "platform/foundation/Localization.h"
#include "platform/support/Log.h"
#include "platform/text/HTMLEntities.h"

namespace tarvel {

namespace {

using DocumentKind = CoreFeedParser::DocumentKind;

constexpr std::string_view kJSONName = "json";
constexpr std::string_view kXMLName = "xml";

DocumentKind otherKind(DocumentKind kind) {
    return kind == DocumentKind::json ? DocumentKind::xml : DocumentKind::json;
}

// The kind the document looks like from its first character after white space and a byte-order mark; nothing when
// it looks like neither.
std::optional<DocumentKind> apparentKind(std::string_view bytes);

// A document in UTF-16 (by its byte-order mark, or the zero bytes of ASCII text) as UTF-8, for the JSON reader,
// which reads UTF-8 only; nothing for any other document. Unpaired surrogates become U+FFFD.
std::optional<std::string> utf8FromUTF16(std::string_view bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    bool bigEndian = false;
    std::size_t at = 0;
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        at = 2;
    } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
        bigEndian = true;
        at = 2;
    } else if (byte(0) == 0 && byte(1) != 0) {
        bigEndian = true;
    } else if (byte(0) == 0 || byte(1) != 0) {
        return std::nullopt;
    }
    if (bytes.size() >= 4 && !bigEndian && byte(2) == 0 && byte(3) == 0)
        return std::nullopt; // UTF-32
    const auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? (byte(i) << 8 | byte(i + 1)) : (byte(i + 1) << 8 | byte(i));
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    for (; at + 1 < bytes.size(); at += 2) {
        char32_t code = unit(at);
        if (code >= 0xD800 && code <= 0xDBFF && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        appendUTF8(out, code);
    }
    if (apparentKind(out) != DocumentKind::json)
        return std::nullopt; // XML in UTF-16 is libxml2's to read
    return out;
}

std::optional<DocumentKind> apparentKind(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    if (bytes[first] == '<')
        return DocumentKind::xml;
    if (bytes[first] == '{' || bytes[first] == '[')
        return DocumentKind::json;
    return std::nullopt;
}

} // namespace

CoreFeedParser::CoreFeedParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                               platform::URL requestURL, std::string streamId, DocumentKind parsedType,
                               std::optional<std::string> feedExtId)
    : CoreFeedParserXML(std::move(url), std::move(headers), std::move(since), std::move(requestURL)),
      m_streamId(std::move(streamId)), m_feedExtId(std::move(feedExtId)), m_parsedType(parsedType) {
}

std::shared_ptr<CoreFeedParser> CoreFeedParser::create(std::string url, std::optional<Headers> headers,
                                                       std::optional<std::string> since, std::string streamId,
                                                       DocumentKind parsedType, std::optional<std::string> feedExtId) {
    auto requestURL = platform::URL::lenient(url);
    if (!requestURL)
        return nullptr;
    return std::shared_ptr<CoreFeedParser>(new CoreFeedParser(std::move(url), std::move(headers), std::move(since),
                                                              std::move(*requestURL), std::move(streamId), parsedType,
                                                              std::move(feedExtId)));
}

std::string_view CoreFeedParser::storedName(DocumentKind kind) {
    return kind == DocumentKind::json ? kJSONName : kXMLName;
}

DocumentKind CoreFeedParser::storedKind(const std::optional<std::string>& type) {
    return type == kJSONName ? DocumentKind::json : DocumentKind::xml;
}

Result<CoreFeedParser::Parsed> CoreFeedParser::parseDocument(std::string_view bytes, const std::string& url,
                                                             const platform::ResponseHeaderFields& headers,
                                                             DocumentKind kind, std::string_view documentAddress) {
    // A Reddit listing or a Twitter timeline is read by its route alone, without a second kind.
    if (auto route = SocialFeedRoutes::route(url)) {
        auto feed = route->parse(bytes, url);
        if (!feed)
            return fail(std::move(feed.error()));
        return Parsed{std::move(*feed), kind};
    }
    const auto charset = platform::contentTypeCharset(headers).value_or("");
    const auto utf16JSON = utf8FromUTF16(bytes);
    if (utf16JSON) {
        // Read as the JSON it is; XML would only report its own error.
        auto feed = parseJSONFeed(*utf16JSON, url, documentAddress);
        if (!feed)
            return fail(std::move(feed.error()));
        return Parsed{std::move(*feed), DocumentKind::json};
    }
    auto read = [&](DocumentKind as) {
        return as == DocumentKind::json ? parseJSONFeed(bytes, url, documentAddress)
                                        : parseXML(bytes, url, charset, documentAddress);
    };
    auto first = read(kind);
    if (first)
        return Parsed{std::move(*first), kind};
    // An error page, or a feed that changed format: read at most twice.
    auto second = read(otherKind(kind));
    if (!second) // the error of the kind the document meant to be says what is wrong with it
        return fail(std::move(apparentKind(bytes) == kind ? first.error() : second.error()));
    return Parsed{std::move(*second), otherKind(kind)};
}

void CoreFeedParser::parse() {
    auto body = takeData();
    if (!body) {
        finish(false, std::nullopt);
        return;
    }
    Result<Parsed> parsed = fail(Error{});
    try {
        parsed = parseDocument(*body, url(), response() ? response()->headerFields : platform::ResponseHeaderFields{},
                               m_parsedType, response() ? response()->url.absoluteString() : std::string());
    } catch (const std::bad_alloc&) { // one document too large for this machine ends its feed, not the program
        parsed =
            fail(Error{.message = platform::fillingPlaceholder(
                           platform::localizedString("There is not enough memory to read the document at %@."), url()),
                       .detail = "std::bad_alloc while parsing"});
    }
    body.reset(); // the result holds what is kept; it may wait long for the writer
    if (!parsed) {
        if (!SocialFeedRoutes::route(url())) // a route's answers have no second kind to start from next time
            m_parsedType = otherKind(m_parsedType);
        finish(false, std::move(parsed.error()));
        return;
    }
    m_parsedType = parsed->kind;
    setFeed(std::move(parsed->feed));
    finish(true, std::nullopt);
}

Result<CoreParser::Feed> CoreFeedParser::parseJSONFeed(std::string_view document, const std::string& url,
                                                       std::string_view documentAddress) {
    Feed::DecodeReport report;
    auto decoded = Feed::decode(document, &report);
    if (!decoded)
        return fail(std::move(decoded.error()));
    // Well-formed JSON with none of a feed's fields (an API's answer, an RSS channel written as JSON) is some other
    // document, whose refresh must fail and say so. A feed without items is still a feed.
    const auto& read = *decoded;
    if (!read.items && !read.title && !read.home_page_url && !read.feed_url && !read.description && !read.next_url &&
        !read.icon && !read.favicon && !read.author && !read.links && !read.title_html && !read.generator)
        return fail(Error{.message = platform::fillingPlaceholder(
                              platform::localizedString("The document at %@ is not a feed."), url),
                          .detail = "not a feed: a JSON document without a feed's fields"});
    if (report.droppedItems > 0)
        logLine("JSON Feed " + url + ": " + std::to_string(report.droppedItems) + " items older than the newest " +
                std::to_string(Feed::kMaximumEntries) + " dropped");
    if (report.skippedItems > 0 || report.droppedFields > 0)
        logLine("JSON Feed " + url + ": " + std::to_string(report.skippedItems) + " items and " +
                std::to_string(report.droppedFields) +
                " feed fields could not be read and were left out, first: " + report.firstFault.value_or(""));
    auto record = std::move(*decoded);
    record.tarvel_url = url;
    // Whether ids are digests is the account's decision; a downloaded document must not switch it.
    record.setHashesExtId(false);
    if (record.items) {
        for (auto& entry : *record.items) {
            entry.tarvel_feed_url = record.tarvel_url;
            entry.title_html = entry.title;
            entry.complete();
        }
    }
    record.complete(documentAddress);
    return record;
}

} // namespace tarvel
