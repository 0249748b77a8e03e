#include "store/ArticleListSourceObject.h"

#include "store/Feed.h"
#include "store/Item.h"

namespace tarvel {

std::shared_ptr<ArticleListSourceObject> ArticleListSourceObject::make(const Item& item, bool groupedByFeed) {
    auto row = std::make_shared<ArticleListSourceObject>();
    row->id = item.id();
    row->read(item);
    if (groupedByFeed)
        row->fillFeedId(item);
    return row;
}

void ArticleListSourceObject::read(const Item& item) {
    m_thumbnail = item.thumbnail().value_or("");
    m_title = item.title();
    m_summary = item.summary();
    // The list's thread groups by the day without the lock; a refreshed article seldom moves to another day.
    if (auto day = std::to_string(item.publishedDay()); day != publishedDay)
        publishedDay = std::move(day);
}

void ArticleListSourceObject::update(const Item& item) {
    std::lock_guard lock(m_lock);
    read(item);
    m_cached.clear();
    ++m_revision;
    height.reset();
    width = 0;
}

void ArticleListSourceObject::fillFeedId(const Item& item) {
    if (!feedId.empty())
        return;
    if (const auto feed = item.feed())
        feedId = feed->id();
}

bool ArticleListSourceObject::prepareTextSizes(const Measure& measure, double padding, double lineHeight,
                                               bool hideTextPreviews) {
    std::string text;
    std::uint64_t revision = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_cached.empty() || !m_title || !m_summary)
            return false;
        const bool oneText = m_title->empty() || m_summary->empty();
        if (oneText || hideTextPreviews)
            padding -= lineHeight;
        text = m_title->empty() ? *m_summary : *m_title;
        revision = m_revision;
    }
    auto sizes = measure(text, padding);
    std::lock_guard lock(m_lock);
    if (revision != m_revision || !m_cached.empty())
        return false;
    m_cached = std::move(sizes);
    m_title.reset();
    m_summary.reset();
    return true;
}

std::string ArticleListSourceObject::thumbnail() const {
    std::lock_guard lock(m_lock);
    return m_thumbnail;
}

std::optional<std::string> ArticleListSourceObject::title() const {
    std::lock_guard lock(m_lock);
    return m_title;
}

std::optional<std::string> ArticleListSourceObject::summary() const {
    std::lock_guard lock(m_lock);
    return m_summary;
}

std::vector<ArticleListSourceObject::TextSize> ArticleListSourceObject::cachedSizes() const {
    std::lock_guard lock(m_lock);
    return m_cached;
}

bool ArticleListSourceObject::isMeasured() const {
    std::lock_guard lock(m_lock);
    return !m_cached.empty();
}

} // namespace tarvel
