#pragma once

#include <optional>
#include <string>

#include "feeds/CoreParser_Feed.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel {

// A parsed entry in the shape the store reads every fetched article in. The ids depend only on the entry's feed
// and its own key (id, else url, else date_published), so the same entry fetched again is the same article; with
// hashesExtId both parts are MD5 digests. Thread: the caller's; immutable once made.
class FeedEntryItem final : public ServiceConnectorItem {
public:
    // Reads the ids and the date once, on the parser's thread, so the store step repeats none of it. The feed part
    // is `feedExtId`, the subscription's stored id, when given (a feed that moved keeps its articles' ids), else
    // the key of the entry's feed address.
    explicit FeedEntryItem(CoreParser::Feed::Entry entry, std::optional<std::string> feedExtId = std::nullopt);

    const CoreParser::Feed::Entry& entry() const { return m_entry; }

    std::string itemExtId() const override { return m_itemExtId; }
    std::string feedExtId() const override { return m_feedExtId; }
    // The first of date_published, date_modified and timestamp that gives a date, never later than when the entry
    // was read; that time when none does or the date lies before 1 s after 1970.
    double published() const override { return m_published; }
    std::optional<std::string> link() const override;
    std::optional<std::string> titleHTML() const override { return m_entry.title_html; }
    std::optional<std::string> titleText() const override { return m_entry.title; }
    std::optional<std::string> authorText() const override;
    std::optional<std::string> contentHTML() const override;
    std::optional<std::string> contentText() const override;
    // The entry's image, else once prepared the first image of its content: the article then has its thumbnail
    // when it is first written.
    std::optional<std::string> thumbnail() const override;

private:
    CoreParser::Feed::Entry m_entry;
    std::string m_feedExtId;
    std::string m_itemExtId;
    double m_published = 0;
};

// The feed key of an address: without scheme and a leading "www.", or its MD5 digest when hashed.
std::string feedExtIdOfURL(const std::string& url, bool hashesExtId);

} // namespace tarvel
