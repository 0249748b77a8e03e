/*
 * Keeps the positions of a table's sections and rows, working them out when asked and remembering
 * them until a height changes. A section stores its row tops relative to itself, and the cache's
 * section tops are added to them for an absolute position. A value of -1 marks a top not yet
 * computed. A height change marks the section's total as old and, through a weak pointer to the
 * owning cache, clears the section tops. Queries outside the sections or rows are logged and
 * answered with a zero, empty or null value.
 */
#include "corekit/tables/CoreTableViewLayout_Cache.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "platform/support/Log.h"

namespace tarvel::corekit::tables {

namespace {

// A caller asked past the arrays (the bulk heights of a delegate can disagree with the count snapshot).
void reportOutOfRange(const char* query, std::int64_t section, std::int64_t row) {
    logLine(std::string("CoreTableViewLayout::Cache: ") + query + " outside the cache (section " +
            std::to_string(section) + ", row " + std::to_string(row) + ")");
    // Stops a build with assertions; with NDEBUG only the log line remains and the callers go on
    // with their fallback answer.
    assert(!"table cache query outside its sections and rows");
}

// Binary search over `count` ascending tops, probing `firstProbe` first: the last index whose top is at or above
// minY, or 0 when every top is below it.
template <typename Top>
std::int64_t lastStartingAtOrAbove(double minY, std::int64_t count, std::int64_t firstProbe, Top top) {
    // Keeps lo at a top known to be at or above minY, or at 0, and hi at one below it, or at
    // count. With tops 0, 100, 200 and 300 and minY 250 it probes 0, 2 and 3 and returns 2. The
    // first probe is made unchecked, so count must be at least 1.
    std::int64_t lo = 0, hi = count, mid = firstProbe;
    while (true) {
        if (minY < top(mid))
            hi = mid;
        else
            lo = mid;
        mid = static_cast<std::int64_t>((lo + hi) * 0.5);
        if (lo == mid)
            return lo;
    }
}

} // namespace

void CoreTableViewLayout::Cache::invalidateSectionPositions() {
    // The tops are already cleared, so a run of height changes walks the sections once. sectionY
    // resets the flag when it stores tops again.
    if (m_sectionPositionsInvalidated)
        return;
    m_sectionPositionsInvalidated = true;
    for (const auto& section : m_sections)
        section->setY(-1);
}

bool CoreTableViewLayout::Cache::hasSection(std::int64_t section, const char* query) const {
    if (section >= 0 && section < numberOfSections())
        return true;
    reportOutOfRange(query, section, -1);
    return false;
}

CoreTableViewLayout::Cache::Section* CoreTableViewLayout::Cache::sectionForRow(IndexPath indexPath,
                                                                               const char* query) const {
    const std::int64_t section = indexPathSection(indexPath);
    const std::int64_t row = indexPathRow(indexPath);
    if (section >= 0 && section < numberOfSections()) {
        Section* found = m_sections[static_cast<std::size_t>(section)].get();
        if (row >= 0 && row < found->numberOfRows())
            return found;
    }
    reportOutOfRange(query, section, row);
    return nullptr;
}

double CoreTableViewLayout::Cache::sectionY(std::int64_t section) {
    if (!hasSection(section, "sectionY"))
        return 0;
    Section& wanted = *m_sections[static_cast<std::size_t>(section)];
    if (wanted.y() > -1)
        return wanted.y();
    // Needs no walk, as the first section starts right under the padding.
    if (section == 0)
        return m_paddingTop;
    // All tops at once: the walk costs what one section's would, and every later query is a read.
    double running = m_paddingTop;
    // With a padding of 10 and heights of 100, 50 and 80 the tops become 10, 110 and 160.
    for (const auto& each : m_sections) {
        if (each->y() < 0) {
            each->setY(running);
            // Tops exist again, so the flag has to drop: left set, it would make the next
            // invalidateSectionPositions return early and keep stale tops.
            if (running > -1)
                if (auto owner = each->cache())
                    owner->m_sectionPositionsInvalidated = false;
        }
        running += each->height();
    }
    return wanted.y();
}

double CoreTableViewLayout::Cache::sectionMaxY(std::int64_t section) {
    if (!hasSection(section, "sectionMaxY"))
        return 0;
    return sectionY(section) + m_sections[static_cast<std::size_t>(section)]->height();
}

double CoreTableViewLayout::Cache::rowY(IndexPath indexPath) {
    Section* section = sectionForRow(indexPath, "rowY");
    if (!section)
        return 0;
    return sectionY(indexPathSection(indexPath)) + section->rowY(indexPathRow(indexPath));
}

double CoreTableViewLayout::Cache::rowMaxY(IndexPath indexPath) {
    Section* section = sectionForRow(indexPath, "rowMaxY");
    if (!section)
        return 0;
    const std::int64_t row = indexPathRow(indexPath);
    // Grouped like the sums in Section::rowY and indexPathsForRows, so a row's bottom equals the
    // next row's top, with no rounding gap between them.
    return sectionY(indexPathSection(indexPath)) +
           (section->rowY(row) + section->rowHeight()[static_cast<std::size_t>(row)]);
}

ui::Rect CoreTableViewLayout::Cache::headerRect(std::int64_t section, std::optional<double> width) {
    if (!hasSection(section, "headerRect"))
        return {};
    return {0, sectionY(section), width.value_or(0), m_sections[static_cast<std::size_t>(section)]->headerHeight()};
}

ui::Rect CoreTableViewLayout::Cache::footerRect(std::int64_t section, std::optional<double> width) {
    if (!hasSection(section, "footerRect"))
        return {};
    Section& found = *m_sections[static_cast<std::size_t>(section)];
    return {0, sectionY(section) + found.height() - found.footerHeight(), width.value_or(0), found.footerHeight()};
}

// Both edges are exclusive: with rows 40 high from 0, a rectangle from 40 to 120 gives rows 1 and
// 2, but not row 0, which ends at 40, or row 3, which starts at 120.
std::vector<IndexPath> CoreTableViewLayout::Cache::indexPathsForRows(const ui::Rect& rect) {
    std::vector<IndexPath> rows;
    if (m_sections.empty())
        return rows;
    const double minY = rect.minY();
    const double maxY = rect.maxY();

    // The last section whose top is at or above minY (section 0 when minY is above them all).
    const std::int64_t lo =
        lastStartingAtOrAbove(minY, numberOfSections(), 0, [&](std::int64_t s) { return sectionY(s); });

    std::int64_t startRow = 0;
    {
        Section& first = *m_sections[static_cast<std::size_t>(lo)];
        const std::int64_t count = first.numberOfRows();
        // Short sections are scanned from the top: the overlap test below skips the rows above minY.
        if (count >= 10) {
            const double top = sectionY(lo);
            startRow =
                lastStartingAtOrAbove(minY, count, count / 2, [&](std::int64_t r) { return top + first.rowY(r); });
        }
    }

    for (std::int64_t s = lo; s < numberOfSections(); ++s) {
        Section& section = *m_sections[static_cast<std::size_t>(s)];
        const double top = sectionY(s);
        const std::int64_t count = section.numberOfRows();
        for (std::int64_t r = s == lo ? startRow : 0; r < count; ++r) {
            const double rowTop = section.rowY(r);
            // Tops ascend, so no later row or section can reach into the rectangle.
            if (top + rowTop >= maxY)
                return rows;
            if (minY < top + (rowTop + section.rowHeight()[static_cast<std::size_t>(r)]))
                rows.push_back(makeIndexPath(s, r));
        }
    }
    return rows;
}

// Steps back one position. With sections of 3, 0 and 2 rows and no headers asked for, the step
// from section 2's first row leads to the position of empty section 1, and the next one to row 2
// of section 0. The answer can therefore be a section position even when includingHeader is false.
std::optional<IndexPath> CoreTableViewLayout::Cache::indexPath(IndexPath before, bool includingHeader) {
    const std::int64_t section = indexPathSection(before);
    const std::int64_t row = indexPathRow(before);
    if (!hasSection(section, "indexPath(before:)"))
        return std::nullopt;
    if (row >= 0) {
        if (row >= m_sections[static_cast<std::size_t>(section)]->numberOfRows()) {
            reportOutOfRange("indexPath(before:)", section, row);
            return std::nullopt;
        }
        if (row > 0)
            return makeIndexPath(section, row - 1);
        if (includingHeader)
            return sectionIndexPath(section);
    }
    // Row 0 without its header, or the header position itself: the end of the previous section.
    if (section == 0)
        return std::nullopt;
    const std::int64_t previousRows = m_sections[static_cast<std::size_t>(section - 1)]->numberOfRows();
    return previousRows > 0 ? makeIndexPath(section - 1, previousRows - 1) : sectionIndexPath(section - 1);
}

std::shared_ptr<CoreTableViewLayout::Cache::Section>
CoreTableViewLayout::Cache::Section::create(std::int64_t numberOfRows, std::weak_ptr<Cache> cache,
                                            std::optional<std::vector<double>> rowHeights,
                                            std::optional<double> headerHeight, std::optional<double> footerHeight) {
    auto section = std::shared_ptr<Section>(new Section());
    section->m_cache = std::move(cache);
    // Given heights decide the number of rows; numberOfRows counts only without them, and the rows
    // then start at height 0.
    section->m_rowHeight =
        rowHeights ? std::move(*rowHeights)
                   : std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(0, numberOfRows)), 0);
    section->m_rowY.assign(section->m_rowHeight.size(), -1);
    section->m_headerHeight = headerHeight.value_or(0);
    section->m_footerHeight = footerHeight.value_or(0);
    return section;
}

double CoreTableViewLayout::Cache::Section::height() {
    if (!m_heightNeedsUpdate)
        return m_height;
    m_heightNeedsUpdate = false;
    double rows = 0;
    for (double each : m_rowHeight)
        rows += each;
    m_height = m_headerHeight + rows + m_footerHeight;
    return m_height;
}

void CoreTableViewLayout::Cache::Section::setHeaderHeight(double value) {
    m_headerHeight = value;
    // Every row top counts from the header's bottom.
    std::fill(m_rowY.begin(), m_rowY.end(), -1);
    m_rowYCount = 0;
    heightsDidChange();
}

void CoreTableViewLayout::Cache::Section::setFooterHeight(double value) {
    // The row tops stay valid, since the footer lies under the rows.
    m_footerHeight = value;
    heightsDidChange();
}

void CoreTableViewLayout::Cache::Section::setRowHeight(std::vector<double> heights) {
    m_rowHeight = std::move(heights);
    m_rowY.assign(m_rowHeight.size(), -1);
    m_rowYCount = 0;
    heightsDidChange();
}

void CoreTableViewLayout::Cache::Section::heightsDidChange() {
    m_heightNeedsUpdate = true;
    // Sections further down may have moved. A section without a cache just marks its own height.
    if (auto owner = m_cache.lock())
        owner->invalidateSectionPositions();
}

double CoreTableViewLayout::Cache::Section::rowY(std::int64_t row) {
    if (row < 0 || row >= numberOfRows()) {
        reportOutOfRange("Section::rowY", -1, row);
        return 0;
    }
    const auto r = static_cast<std::size_t>(row);
    if (m_rowY[r] > -1)
        return m_rowY[r];
    // Tops are filled forwards, so the first uncomputed one is at the count of computed ones.
    std::size_t start = m_rowYCount;
    if (start == 0) {
        m_rowY[0] = m_headerHeight;
        start = 1;
    }
    // With a header of 30 and rows of 40, 50 and 60, asking for row 2 first stores 30, 70 and 120,
    // and later queries up to that row are plain reads. The setters must reset the count together
    // with the marks; otherwise this sum could start from a -1.
    for (std::size_t j = start; j <= r; ++j)
        m_rowY[j] = m_rowY[j - 1] + m_rowHeight[j - 1];
    m_rowYCount = std::max(m_rowYCount, r + 1);
    return m_rowY[r];
}

} // namespace tarvel::corekit::tables
