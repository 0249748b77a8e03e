#include "feeds/FeedRecord.h"

#include "feeds/FeedEntryItem.h"

namespace tarvel {

std::string FeedRecord::extId() const {
    if (m_extId)
        return *m_extId;
    return m_feed.tarvel_url ? feedExtIdOfURL(*m_feed.tarvel_url, m_feed.hashesExtId) : std::string();
}

} // namespace tarvel
