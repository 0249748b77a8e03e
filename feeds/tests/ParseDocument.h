#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "feeds/CoreFeedParser.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/support/Result.h"

namespace tarvel::test {

// Counts the reports of a parser, from whichever thread finishes it.
class FinishRecorder final : public CoreParserDelegate {
public:
    std::atomic<int> calls{0};
    void parserDidFinish(CoreParser&) override { ++calls; }
};

inline constexpr const char* kFeedAddress = "https://example.com/feed";

// The document as the fetch path reads an answer with these headers.
inline Result<CoreFeedParser::Parsed>
parseDocument(std::string_view document, CoreFeedParser::DocumentKind kind = CoreFeedParser::DocumentKind::xml,
              const std::string& url = kFeedAddress, const platform::ResponseHeaderFields& headers = {}) {
    return CoreFeedParser::parseDocument(document, url, headers, kind);
}

} // namespace tarvel::test
