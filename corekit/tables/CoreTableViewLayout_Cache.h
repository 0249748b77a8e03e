#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/CoreTableViewTypes.h"
#include "platform/ui/Geometry.h"

namespace tarvel::corekit::tables {

// The vertical geometry of one table in content coordinates: per section its top, header and footer bands and row
// heights, with section tops, section heights and row tops derived lazily and kept until a height changes. Each
// section starts where the previous one ends, section 0 at paddingTop; rows follow the header without gaps.
// A query for a section or row outside the arrays is a caller's bug: it asserts in a debug build and otherwise
// answers 0 (an empty rectangle, no index path) and logs one line; it never reads past the arrays. The getters
// write while reading. Thread: main.
class CoreTableViewLayout::Cache final : public std::enable_shared_from_this<Cache> {
public:
    class Section;

    static std::shared_ptr<Cache> create() { return std::shared_ptr<Cache>(new Cache()); }

    // The table's spacingTop when the heights were loaded; the geometry here never uses it.
    double spacingTop() const { return m_spacingTop; }
    void setSpacingTop(double value) { m_spacingTop = value; }
    double paddingTop() const { return m_paddingTop; }
    void setPaddingTop(double value) { m_paddingTop = value; }

    const std::vector<std::shared_ptr<Section>>& sections() const { return m_sections; }
    void setSections(std::vector<std::shared_ptr<Section>> sections) { m_sections = std::move(sections); }
    std::int64_t numberOfSections() const { return static_cast<std::int64_t>(m_sections.size()); }

    bool sectionPositionsInvalidated() const { return m_sectionPositionsInvalidated; }
    // Forgets every section top, once: a second call before a top is recomputed does nothing.
    void invalidateSectionPositions();

    double sectionY(std::int64_t section);
    double sectionMaxY(std::int64_t section);
    double rowY(IndexPath indexPath);
    double rowMaxY(IndexPath indexPath);
    // Width 0 without one.
    ui::Rect headerRect(std::int64_t section, std::optional<double> width = std::nullopt);
    ui::Rect footerRect(std::int64_t section, std::optional<double> width = std::nullopt);

    // The rows whose vertical extent overlaps the rectangle's (top < maxY and bottom > minY), ascending; headers
    // and footers are never returned. A binary search finds the first section, another the first row in sections of
    // 10 rows or more, and the scan stops at the first row below the rectangle.
    std::vector<IndexPath> indexPathsForRows(const ui::Rect& rect);

    // The position before a row: the row above; for row 0 the section's header position (row -1) when asked, else
    // the last row of the previous section (its header position when it has no rows). None before section 0.
    std::optional<IndexPath> indexPath(IndexPath before, bool includingHeader);

private:
    friend class Section;
    Cache() = default;
    bool hasSection(std::int64_t section, const char* query) const;
    Section* sectionForRow(IndexPath indexPath, const char* query) const;

    double m_spacingTop = 0;
    double m_paddingTop = 0;
    std::vector<std::shared_ptr<Section>> m_sections;
    bool m_sectionPositionsInvalidated = false;
};

// One section of a cache. Assigning the header, footer or row heights marks its height stale and invalidates the
// owner's section positions; assigning the row heights also forgets the row tops.
class CoreTableViewLayout::Cache::Section final {
public:
    // Without row heights the section has numberOfRows rows of height 0; given ones are taken as they are, and the
    // row tops follow their count, so the two arrays always have the same length. Does not invalidate the owner.
    static std::shared_ptr<Section> create(std::int64_t numberOfRows, std::weak_ptr<Cache> cache = {},
                                           std::optional<std::vector<double>> rowHeights = std::nullopt,
                                           std::optional<double> headerHeight = std::nullopt,
                                           std::optional<double> footerHeight = std::nullopt);

    std::shared_ptr<Cache> cache() const { return m_cache.lock(); }
    void setCache(std::weak_ptr<Cache> cache) { m_cache = std::move(cache); }

    // Header, rows and footer, summed on first use after a change.
    double height();
    bool heightNeedsUpdate() const { return m_heightNeedsUpdate; }
    // The section's top; -1 (or less) while not computed.
    double y() const { return m_y; }
    void setY(double value) { m_y = value; }

    double headerHeight() const { return m_headerHeight; }
    void setHeaderHeight(double value);
    double footerHeight() const { return m_footerHeight; }
    void setFooterHeight(double value);
    const std::vector<double>& rowHeight() const { return m_rowHeight; }
    void setRowHeight(std::vector<double> heights);
    std::int64_t numberOfRows() const { return static_cast<std::int64_t>(m_rowHeight.size()); }

    // A row's top relative to the section's top, computed forwards up to that row.
    double rowY(std::int64_t row);

private:
    Section() = default;
    void heightsDidChange();

    std::weak_ptr<Cache> m_cache;
    double m_height = 0;
    bool m_heightNeedsUpdate = true;
    double m_y = -1;
    double m_headerHeight = 0;
    double m_footerHeight = 0;
    std::vector<double> m_rowHeight;
    std::vector<double> m_rowY;  // -1 while not computed
    std::size_t m_rowYCount = 0; // tops are computed forwards: m_rowY[0 ..< m_rowYCount]
};

} // namespace tarvel::corekit::tables
