#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feeds/CoreFeedParserXML.h"

namespace tarvel {

// The parser the local account makes for each subscription: reads the fetched document as the kind stored for the
// feed ("json" for JSON Feed, anything else XML) and, when that fails for any reason but the network, once more as
// the other kind. parsedType() ends as the kind read last, which the account stores so the next refresh starts with
// the kind that worked. Thread: as CoreParser.
class CoreFeedParser final : public CoreFeedParserXML {
public:
    static std::shared_ptr<CoreFeedParser> create(std::string url, std::optional<Headers> headers,
                                                  std::optional<std::string> since, std::string streamId,
                                                  std::string parsedType);

    const std::string& streamId() const { return m_streamId; } // for the delegate only
    const std::string& parsedType() const { return m_parsedType; }
    const std::optional<std::string>& fallback() const { return m_fallback; }

    void parse() override;
    // A URL-domain error is reported as it is; another failure first tries the fallback kind, if one is left.
    void finish(bool success, std::optional<Error> error) override;

    void parseXML(std::string_view document);
    // The document decoded as the feed record; the fetched address and the local account's own id scheme win over
    // what the document says.
    void parseJSONFeed(std::string_view document);

private:
    CoreFeedParser(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                   platform::URL requestURL, std::string streamId, std::string parsedType);
    void parseAs(std::string_view kind);

    std::string m_streamId;
    std::string m_parsedType;
    std::optional<std::string> m_fallback;
};

} // namespace tarvel
