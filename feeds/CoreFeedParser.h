#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/CoreFeedParserXML.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"

namespace tarvel {

// The parser the local account makes for each subscription: reads the fetched document as the kind stored for the
// feed and, when that fails, once more as the other kind. parsedType() ends as the kind read last, which the account
// stores so the next refresh starts with the kind that worked. Thread: as CoreParser; parseDocument on any thread.
class CoreFeedParser final : public CoreFeedParserXML {
public:
    enum class DocumentKind { xml, json };
    struct Parsed {
        Feed feed;
        DocumentKind kind; // the kind that read it
    };

    // `feedExtId` is the subscription's stored external id, which the local account forms the feed's and its
    // articles' ids from whatever address the document is fetched at; none for a parser outside a subscription.
    static std::shared_ptr<CoreFeedParser> create(std::string url, std::optional<Headers> headers,
                                                  std::optional<std::string> since, std::string streamId,
                                                  DocumentKind parsedType,
                                                  std::optional<std::string> feedExtId = std::nullopt);

    // One document read without a fetch: as `kind` and, when that fails, once more as the other kind. After two
    // failures the answer is the error of the kind the document looks like (one that starts with "<" after white
    // space and a byte-order mark is XML), else the second kind's. `headers` are the answer's: a Content-Type charset
    // is the encoding of an XML document that is not UTF-8 and names none of its own. An address that an installed
    // SocialFeedRoute matches is read by that route alone.
    [[nodiscard]] static Result<Parsed> parseDocument(std::string_view bytes, const std::string& url,
                                                      const platform::ResponseHeaderFields& headers,
                                                      DocumentKind kind = DocumentKind::xml);
    // The document decoded as the feed record; the fetched address and the local account's own id scheme win over
    // what the document says.
    [[nodiscard]] static Result<Feed> parseJSONFeed(std::string_view document, const std::string& url);

    // The kind as a feed's stream keeps it under "type": "json" or "xml", byte for byte.
    static std::string_view storedName(DocumentKind kind);
    // A stored "type": "json" is JSON Feed; anything else, or none, is XML.
    static DocumentKind storedKind(const std::optional<std::string>& type);

    const std::string& streamId() const { return m_streamId; }                  // for the delegate only
    const std::optional<std::string>& feedExtId() const { return m_feedExtId; } // for the delegate only
    DocumentKind parsedType() const { return m_parsedType; }

    // Reads data() with parseDocument; after two failures parsedType() is the kind tried second.
    void parse() override;

private:
    CoreFeedParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                   platform::URL requestURL, std::string streamId, DocumentKind parsedType,
                   std::optional<std::string> feedExtId);

    std::string m_streamId;
    std::optional<std::string> m_feedExtId;
    DocumentKind m_parsedType;
};

} // namespace tarvel
