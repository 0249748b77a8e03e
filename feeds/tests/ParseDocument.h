#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "feeds/CoreFeedParser.h"
#include "platform/http/HTTPURLResponse.h"

namespace tarvel::test {

// Counts the reports of a parser, from whichever thread finishes it.
class FinishRecorder final : public CoreParserDelegate {
public:
    std::atomic<int> calls{0};
    void parserDidFinish(CoreParser&) override { ++calls; }
};

inline constexpr const char* kFeedAddress = "https://example.com/feed";

// Reads the document as if the fetch had answered 200 with it, and checks the delegate heard of it once.
inline std::shared_ptr<CoreFeedParser> parseDocument(std::string document, std::string parsedType = "xml",
                                                     std::string url = kFeedAddress) {
    auto parser = CoreFeedParser::create(url, std::nullopt, std::nullopt, "stream", std::move(parsedType));
    auto recorder = std::make_shared<FinishRecorder>();
    parser->setDelegate(recorder);
    parser->didReceive(std::move(document), platform::HTTPURLResponse{*platform::URL::make(url), 200, {}},
                       std::nullopt);
    EXPECT_EQ(recorder->calls, 1);
    return parser;
}

} // namespace tarvel::test
