/*
 * Wraps a parsed feed entry and settles its identity and publication time once, at construction.
 * The remaining accessors choose among the entry's optional fields on each call, falling back from
 * the preferred field to the next usable one.
 */
#include "feeds/FeedEntryItem.h"

#include <algorithm>

#include "feeds/StringHelpers.h"
#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/ArbitraryDateParser.h"
#include "platform/text/TextScanner.h"
#include "platform/text/URLString.h"

namespace tarvel {
namespace {

bool isBlank(const std::optional<std::string>& text) {
    return !text || platform::TextScanner::trimmingWhitespace(*text).empty();
}

bool isEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

// The first non-empty of id, URL and published date text, taken untrimmed. The item's id is built
// from it, so a different order would give known entries new ids.
std::string entryKey(const CoreParser::Feed::Entry& entry) {
    if (!isEmpty(entry.id))
        return *entry.id;
    if (!isEmpty(entry.url))
        return *entry.url;
    if (!isEmpty(entry.date_published))
        return *entry.date_published;
    return {};
}

// No time stays empty, so the caller can try its next source. A time below 1, such as 0, becomes
// now, and a future one is cut back to now.
std::optional<double> clamped(std::optional<double> time) {
    if (!time)
        return std::nullopt;
    const double current = platform::secondsSince1970();
    return *time < 1.0 ? current : std::min(*time, current);
}

double publishedTime(const CoreParser::Feed::Entry& entry) {
    const auto& parser = sharedDateParser();
    // Text that doesn't parse falls through to the next source, but a date that parses to 0 ends
    // the search with the current time.
    for (const auto* text : {&entry.date_published, &entry.date_modified}) {
        if (*text) {
            if (auto date = clamped(parser.dateFromString(**text)))
                return *date;
        }
    }
    if (auto date = clamped(entry.timestamp))
        return *date;
    return platform::secondsSince1970();
}

} // namespace

std::string feedExtIdOfURL(const std::string& url, bool hashesExtId) {
    auto key = removingSchemeAndWWW(url);
    return hashesExtId ? md5(key) : key;
}

FeedEntryItem::FeedEntryItem(CoreParser::Feed::Entry entry, std::optional<std::string> feedExtId)
    : m_entry(std::move(entry)) {
    // A given feed id is used as it is, even when the entry hashes its ids. It must be set before
    // the item id, which starts with it: feed "example.com/rss" and key "42" give
    // "example.com/rss/42" unhashed.
    if (feedExtId)
        m_feedExtId = std::move(*feedExtId);
    else if (m_entry.tarvel_feed_url)
        m_feedExtId = feedExtIdOfURL(*m_entry.tarvel_feed_url, m_entry.hashesExtId);
    const auto key = entryKey(m_entry);
    m_itemExtId = m_feedExtId + "/" + (m_entry.hashesExtId ? md5(key) : key);
    m_published = publishedTime(m_entry);
}

std::optional<std::string> FeedEntryItem::thumbnail() const {
    if (!isEmpty(m_entry.image) || !html_content || html_content->images().empty())
        return m_entry.image;
    return html_content->images().front().main;
}

std::optional<std::string> FeedEntryItem::link() const {
    // A URL of nothing but whitespace gives an empty string, not nullopt.
    if (!m_entry.url)
        return std::nullopt;
    return std::string(platform::TextScanner::trimmingWhitespace(*m_entry.url));
}

std::optional<std::string> FeedEntryItem::authorText() const {
    return m_entry.author ? m_entry.author->name : std::nullopt;
}

// Whitespace alone counts as missing here, so the summary takes over; the chosen text is returned
// untrimmed.
std::optional<std::string> FeedEntryItem::contentHTML() const {
    if (!isBlank(m_entry.content_html))
        return m_entry.content_html;
    if (!isBlank(m_entry.summary_html))
        return m_entry.summary_html;
    return std::nullopt;
}

std::optional<std::string> FeedEntryItem::contentText() const {
    if (!isBlank(m_entry.content_text))
        return m_entry.content_text;
    if (!isBlank(m_entry.summary))
        return m_entry.summary;
    return std::nullopt;
}

} // namespace tarvel
