#include "feeds/CoreFeedParser.h"

#include <utility>

#include "platform/http/URLError.h"

namespace tarvel {

namespace {

constexpr std::string_view kJSONKind = "json";
constexpr std::string_view kXMLKind = "xml";

} // namespace

CoreFeedParser::CoreFeedParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                               platform::URL requestURL, std::string streamId, std::string parsedType)
    : CoreFeedParserXML(std::move(url), std::move(headers), std::move(since), std::move(requestURL)),
      m_streamId(std::move(streamId)), m_parsedType(std::move(parsedType)) {
}

std::shared_ptr<CoreFeedParser> CoreFeedParser::create(std::string url, std::optional<Headers> headers,
                                                       std::optional<std::string> since, std::string streamId,
                                                       std::string parsedType) {
    auto requestURL = platform::URL::lenient(url);
    if (!requestURL)
        return nullptr;
    return std::shared_ptr<CoreFeedParser>(new CoreFeedParser(std::move(url), std::move(headers), std::move(since),
                                                              std::move(*requestURL), std::move(streamId),
                                                              std::move(parsedType)));
}

void CoreFeedParser::parse() {
    if (!data()) {
        finish(false, std::nullopt);
        return;
    }
    // TODO(social-feeds): Reddit listings and Twitter timelines get their own readers, without a fallback.
    if (m_parsedType == kJSONKind) {
        m_fallback = std::string(kXMLKind);
        parseJSONFeed(*data());
    } else {
        m_fallback = std::string(kJSONKind);
        parseXML(*data());
    }
}

void CoreFeedParser::finish(bool success, std::optional<Error> error) {
    if (error && error->domain == platform::kURLErrorDomain) {
        CoreParser::finish(success, std::move(error));
        return;
    }
    if (!success && m_fallback && data()) {
        m_parsedType = std::move(*m_fallback);
        m_fallback.reset(); // read at most twice
        parseAs(m_parsedType);
        return;
    }
    CoreParser::finish(success, std::move(error));
}

void CoreFeedParser::parseAs(std::string_view kind) {
    if (kind == kJSONKind)
        parseJSONFeed(*data());
    else
        parseXML(*data());
}

void CoreFeedParser::parseXML(std::string_view document) {
    setFeed(Feed(url()));
    auto read = readXML(document);
    if (!read) {
        finish(false, std::move(read.error()));
        return;
    }
    feed().complete();
    finish(true, std::nullopt);
}

void CoreFeedParser::parseJSONFeed(std::string_view document) {
    setFeed(Feed(url()));
    auto decoded = Feed::decode(document);
    if (!decoded) {
        finish(false, std::move(decoded.error()));
        return;
    }
    auto record = std::move(*decoded);
    record.tarvel_url = url();
    // Whether ids are digests is the account's decision; a downloaded document must not switch it.
    record.setHashesExtId(false);
    if (record.items) {
        for (auto& entry : *record.items) {
            entry.tarvel_feed_url = record.tarvel_url;
            entry.title_html = entry.title;
            entry.complete();
        }
    }
    record.complete();
    setFeed(std::move(record));
    finish(true, std::nullopt);
}

} // namespace tarvel
