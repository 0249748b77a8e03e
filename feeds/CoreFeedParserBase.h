#pragma once

#include <optional>
#include <string>

#include "feeds/CoreParser.h"
#include "feeds/CoreParser_Feed.h"

namespace tarvel {

// A parser that holds a feed record as its result; the delegate reads feed() after the parser has finished.
// Thread: as CoreParser.
class CoreFeedParserBase : public CoreParser {
public:
    const Feed& feed() const { return m_feed; }
    Feed& feed() { return m_feed; }
    void setFeed(Feed feed) { m_feed = std::move(feed); }

protected:
    CoreFeedParserBase(std::string url, std::optional<Headers> headers, std::optional<std::string> since,
                       platform::URL requestURL);

private:
    Feed m_feed;
};

} // namespace tarvel
