#include "feeds/FeedRecord.h"

#include "feeds/FeedEntryItem.h"
#include "platform/text/TextScanner.h"

namespace tarvel {

std::string FeedRecord::extId() const {
    return m_feed.tarvel_url ? feedExtIdOfURL(*m_feed.tarvel_url, m_feed.hashesExtId) : std::string();
}

std::optional<std::string> FeedRecord::url() const {
    if (m_feed.feed_url)
        return std::string(platform::TextScanner::trimmingWhitespace(*m_feed.feed_url));
    return m_feed.tarvel_url;
}

} // namespace tarvel
