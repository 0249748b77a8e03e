/*
 * Turns the table's counts and the delegate's heights into a Cache of positions, and answers from
 * it where headers, footers and the scroll offset belong. loadHeights builds the cache for reload,
 * reloadHeights and updateGeometry. The last two first take an anchor row from the old geometry
 * and afterwards turn it back into an offset with anchoredY, so the anchor must be read before
 * heights, insets or width are replaced. The stored bounds and insets are copies, and
 * rectForHeader and anchor work from these, not from the live table.
 */
#include "corekit/tables/CoreTableViewLayout.h"

#include <algorithm>
#include <chrono>
#include <numeric>

#include "corekit/tables/CoreTableView.h"
#include "corekit/tables/CoreTableViewLayout_Cache.h"
#include "corekit/tables/CoreTableViewLayout_Updater.h"
#include "platform/dispatch/Clock.h"

namespace tarvel::corekit::tables {

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(platform::Clock::current().now().time_since_epoch()).count();
}

// A row's band in the cache; a section's own position (row -1) is its header's band.
double rowTop(CoreTableViewLayout::Cache& cache, IndexPath indexPath) {
    if (isSectionIndexPath(indexPath))
        return cache.headerRect(indexPathSection(indexPath)).minY();
    return cache.rowY(indexPath);
}
double rowBottom(CoreTableViewLayout::Cache& cache, IndexPath indexPath) {
    if (isSectionIndexPath(indexPath))
        return cache.headerRect(indexPathSection(indexPath)).maxY();
    return cache.rowMaxY(indexPath);
}

// Asks quietly, unlike the cache's own row queries, which log and assert on a missing row;
// anchoredY needs this because its row may be gone after the heights are loaded again.
bool cacheHasRow(const CoreTableViewLayout::Cache& cache, IndexPath indexPath) {
    const std::int64_t section = indexPathSection(indexPath);
    const std::int64_t row = indexPathRow(indexPath);
    return section >= 0 && section < cache.numberOfSections() && row >= 0 &&
           row < cache.sections()[static_cast<std::size_t>(section)]->numberOfRows();
}

} // namespace

CoreTableViewLayout::CoreTableViewLayout(std::weak_ptr<CoreTableView> tableView)
    : t(nowSeconds()), last_t(t), cache(Cache::create()), m_tableView(std::move(tableView)) {
}

CoreTableViewLayout::~CoreTableViewLayout() = default;

std::shared_ptr<CoreTableViewDelegate> CoreTableViewLayout::tableDelegate() const {
    auto table = tableView();
    return table ? std::dynamic_pointer_cast<CoreTableViewDelegate>(table->delegate()) : nullptr;
}

std::shared_ptr<CoreTableViewCell> CoreTableViewLayout::cellForRow(IndexPath indexPath) const {
    auto table = tableView();
    auto source = table ? table->dataSource() : nullptr;
    return source ? source->cellForRowAt(*table, indexPath) : nullptr;
}

std::shared_ptr<ui::View> CoreTableViewLayout::headerViewForSection(std::int64_t section) const {
    auto delegate = tableDelegate();
    return delegate ? delegate->viewForHeaderInSection(*tableView(), section).value_or(nullptr) : nullptr;
}

std::shared_ptr<ui::View> CoreTableViewLayout::footerViewForSection(std::int64_t section) const {
    auto delegate = tableDelegate();
    return delegate ? delegate->viewForFooterInSection(*tableView(), section).value_or(nullptr) : nullptr;
}

std::vector<IndexPath> CoreTableViewLayout::indexPathsForRows(const ui::Rect& rect) const {
    return cache->indexPathsForRows(rect);
}

ui::Rect CoreTableViewLayout::rectForHeader(std::int64_t section, bool pinned, bool& isPinned) {
    isPinned = false;
    const ui::Rect r = cache->headerRect(section, bounds.width());
    // A section the cache does not have (the cache has logged it) is never pinned.
    if (!pinned || section < 0 || section >= cache->numberOfSections())
        return r;
    // The pin line is the top of the visible area in content coordinates: with the bounds at 200,
    // a top inset of 50 and no spacing or padding it is 250. A header whose top is exactly there
    // is not pinned yet.
    const double pinLine = contentInset.top - cache->spacingTop() + bounds.minY() + cache->paddingTop();
    if (r.minY() >= pinLine)
        return r;
    double y = pinLine;
    const double limit =
        cache->sectionMaxY(section) - cache->sections()[static_cast<std::size_t>(section)]->footerHeight();
    // The end of the section pushes the header up: with the pin line at 250, a header 30 high and
    // a limit of 270, y becomes 240, so the header ends where the footer starts.
    if (limit < y + r.height())
        y = limit - r.height();
    isPinned = true;
    sectionForPinnedHeader = section;
    return ui::Rect(r.minX(), y, r.width(), r.height());
}

ui::Rect CoreTableViewLayout::rectForFooter(std::int64_t section) {
    return cache->footerRect(section, bounds.width());
}

void CoreTableViewLayout::prepareReload() {
    // The views are pooled first, while the registry still knows them; after resetViewMaps they
    // could no longer be found through it.
    enqueueAllViews();
    resetViewMaps();
    cache = Cache::create();
    if (auto table = tableView()) {
        bounds = table->bounds();
        contentInset = table->adjustedContentInset();
        // Matches what updateGeometry assumes when it is given no track inset, so such a call does
        // not see a change.
        trackInset = {};
    }
}

// Builds the new cache beside the current one and swaps it in at the end, so a delegate that reads
// positions back from this layout during its height calls still gets the old geometry.
void CoreTableViewLayout::loadHeights() {
    auto table = tableView();
    if (!table)
        return;
    auto delegate = tableDelegate();
    if (delegate)
        delegate->tableViewWillRequestRowHeights(*table);

    // A method that answers nothing once does not respond, and is not asked again.
    bool rowsAnswer = delegate != nullptr, headersAnswer = rowsAnswer, footersAnswer = rowsAnswer;
    // Without a delegate the flags start false, so call() is never reached and the fallback is
    // used. If the delegate answers for rows 0 to 2 and then nothing, row 3 and the rows after it
    // get the fallback, in later sections too, while rows 0 to 2 keep their answers.
    const auto ask = [](bool& answers, auto&& call, double fallback) {
        if (answers) {
            if (const std::optional<double> height = call())
                return *height;
            answers = false;
        }
        return fallback;
    };
    const auto headerHeight = [&](std::int64_t s) {
        return ask(
            headersAnswer, [&] { return delegate->heightForHeaderInSection(*table, s); }, table->sectionHeaderHeight());
    };
    const auto footerHeight = [&](std::int64_t s) {
        return ask(
            footersAnswer, [&] { return delegate->heightForFooterInSection(*table, s); }, table->sectionFooterHeight());
    };

    const std::int64_t n = table->numberOfSections();
    auto fresh = Cache::create();
    fresh->setPaddingTop(paddingTop);
    fresh->setSpacingTop(table->spacingTop());
    std::vector<std::shared_ptr<Cache::Section>> sections;
    double total = 0;

    std::optional<std::vector<std::vector<double>>> bulk;
    if (delegate) {
        // A negative section count is taken as zero, since the cast to an unsigned size would make
        // it huge.
        std::vector<std::int64_t> all(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        std::iota(all.begin(), all.end(), 0);
        bulk = delegate->heightForRowsIn(*table, all);
    }
    if (bulk) {
        // The answer decides the sections and their rows, whatever the snapshot says.
        std::int64_t s = 0;
        for (auto& heights : *bulk) {
            const auto rows = static_cast<std::int64_t>(heights.size());
            const double header = headerHeight(s);
            const double footer = footerHeight(s);
            auto section = Cache::Section::create(rows, fresh, std::move(heights), header, footer);
            total += section->height();
            sections.push_back(std::move(section));
            ++s;
        }
        fresh->setSections(std::move(sections));
        fresh->invalidateSectionPositions();
    } else {
        for (std::int64_t s = 0; s < n; ++s)
            sections.push_back(Cache::Section::create(table->numberOfRowsInSection(s)));
        fresh->setSections(sections);
        fresh->invalidateSectionPositions();
        for (std::int64_t s = 0; s < n; ++s) {
            auto& section = *sections[static_cast<std::size_t>(s)];
            section.setHeaderHeight(headerHeight(s));
            std::vector<double> heights(static_cast<std::size_t>(section.numberOfRows()), table->rowHeight());
            for (std::size_t row = 0; row < heights.size(); ++row)
                heights[row] = ask(
                    rowsAnswer,
                    [&] { return delegate->heightForRowAt(*table, makeIndexPath(s, static_cast<std::int64_t>(row))); },
                    table->rowHeight());
            section.setRowHeight(std::move(heights));
            section.setFooterHeight(footerHeight(s));
        }
        for (auto& section : sections) {
            // The sections join the cache only now, so the setters above had no owner to
            // invalidate. From here on a height change reaches the cache and drops its section
            // tops.
            section->setCache(fresh);
            total += section->height();
        }
    }
    cache = std::move(fresh);
    // Published after the swap, so whatever reacts to the new content size finds the matching
    // cache.
    table->setContentSize({table->contentSize().width, total + cache->paddingTop()});
}

void CoreTableViewLayout::reload(bool scrollToTop) {
    auto table = tableView();
    if (!table)
        return;
    prepareReload();
    loadHeights();
    layoutVisibleViews(false);
    const double y = scrollToTop ? -contentInset.top : bounds.minY();
    const ui::Rect b = table->bounds();
    // Clamped after loadHeights has set the new content size, since a kept offset can lie past the
    // end of a shorter list.
    const double clamped = table->constrainBoundsRect(ui::Rect(0, y, b.width(), b.height())).minY();
    table->scrollAnimator()->cancel();
    table->setContentOffsetY(clamped);
}

std::optional<CoreTableViewLayout::Anchor> CoreTableViewLayout::anchor() const {
    const double spacingTop = cache->spacingTop();
    const double topLine = bounds.minY() + contentInset.top - spacingTop;
    if (bounds.minY() <= spacingTop - contentInset.top)
        return std::nullopt; // at its top: it stays there
    const std::vector<IndexPath> rows = cache->indexPathsForRows(bounds);
    std::optional<Anchor> found;
    // Walks up from the lowest visible row and keeps the last one whose top is not above the line.
    // With the line at 100 and row tops at 60, 110 and 160 it passes 160, takes 110 and stops at
    // 60, giving an offset of 10.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const double top = cache->rowY(*it);
        if (top < topLine)
            break;
        found = Anchor{*it, top - topLine};
    }
    // A row taller than the view covering the top line keeps the part it shows, not the table's top.
    if (!found && !rows.empty())
        found = Anchor{rows.back(), cache->rowY(rows.back()) - topLine};
    return found;
}

double CoreTableViewLayout::anchoredY(const std::optional<Anchor>& anchor, const CoreTableView& table) const {
    // Heights from a bulk answer may have dropped the anchor's row: the table then shows its top.
    if (!anchor || !cacheHasRow(*cache, anchor->indexPath))
        return -contentInset.top;
    // Reverses anchor(): if a row kept at offset 10 now starts at 150, with a top inset of 20 and
    // no spacing, y is 150 - 10 - 20 = 120. The inset is the current one, so after an inset change
    // the row keeps its distance from the new top line.
    const double y = cache->rowY(anchor->indexPath) - anchor->offset - contentInset.top + cache->spacingTop();
    const ui::Rect b = table.bounds();
    return table.constrainBoundsRect(ui::Rect(0, y, b.width(), b.height())).minY();
}

ui::Point CoreTableViewLayout::reloadHeights(bool preservingPosition) {
    auto table = tableView();
    if (!table)
        return {0, 0};
    const auto kept = anchor();
    loadHeights();
    double y = anchoredY(kept, *table);
    if (preservingPosition) {
        const ui::Rect b = table->bounds();
        // With an unchanged offset nothing scrolls, so the views are laid out for the new heights
        // here.
        if (y == b.minY()) {
            layoutVisibleViews(false);
        } else {
            // anchoredY does not clamp its answer when there is no anchor.
            y = table->constrainBoundsRect(ui::Rect(0, y, b.width(), b.height())).minY();
            table->scrollAnimator()->cancel();
            table->setContentOffsetY(y);
        }
    }
    return {bounds.minX(), y};
}

std::optional<ui::Point> CoreTableViewLayout::updateGeometry(std::optional<ui::EdgeInsets> newContentInset,
                                                             std::optional<ui::EdgeInsets> newTrackInset, bool force,
                                                             ui::Size size) {
    auto table = tableView();
    if (!table)
        return std::nullopt;
    const ui::EdgeInsets inset = newContentInset.value_or(table->adjustedContentInset());
    const ui::EdgeInsets track = newTrackInset.value_or(ui::EdgeInsets{});
    // The cached spacing is the one the heights were last loaded with, so comparing it with the
    // table's notices a change.
    if (!force && bounds.width() == size.width && contentInset.left == inset.left &&
        contentInset.right == inset.right && trackInset.left == track.left && trackInset.right == track.right &&
        cache->spacingTop() == table->spacingTop())
        return std::nullopt;
    const auto kept = anchor();
    contentInset = inset;
    trackInset = track;
    bounds.size = size;
    loadHeights();
    // Only answered, not applied: scrolling the table there is left to the caller.
    return ui::Point{bounds.minX(), anchoredY(kept, *table)};
}

ui::Rect CoreTableViewLayout::boundsToShow(const std::vector<IndexPath>& indexPaths,
                                           const CoreTableViewScrollToVisibleBehaviour& behaviour) const {
    auto table = tableView();
    if (!table)
        return {};
    using Kind = CoreTableViewScrollToVisibleBehaviour::Kind;
    const ui::Rect b = table->bounds();
    Cache& c = *cache;
    const double spacingTop = c.spacingTop();
    double y = b.minY();
    // Stepping back from row 0 leads to the last row of the previous section, or to the section
    // position if that section is empty, which is why the edges are read through rowTop and
    // rowBottom. With nothing before it, the row itself is used.
    const auto first = [&] {
        IndexPath r = indexPaths.front();
        if (behaviour.previousRow)
            r = c.indexPath(r, false).value_or(r);
        return r;
    };
    if (behaviour.kind == Kind::none || indexPaths.empty()) {
        // stays
    } else if (indexPaths.front() == makeIndexPath(0, 0)) {
        // The first row only ever scrolls the list up to its very top.
        y = std::min(spacingTop - contentInset.top, b.minY());
    } else if (behaviour.kind == Kind::top) {
        y = rowTop(c, first()) - (contentInset.top + behaviour.margin - spacingTop);
    } else {
        const IndexPath from = first(), to = indexPaths.back();
        const double uTop = std::min(rowTop(c, from), rowTop(c, to));
        const double uBottom = std::max(rowBottom(c, from), rowBottom(c, to));
        // Leaves room for a pinned header, which would otherwise cover the first row. This is the
        // table's general header height, not the one loaded for the section.
        const double extra = table->sectionHeaderHeight() + c.paddingTop();
        const double top = uTop - (contentInset.top + behaviour.margin - spacingTop) - extra;
        // Makes top + height the lower edge the view must reach. Rows from 400 to 440 with a top
        // inset of 50, a margin of 10 and an extra of 30 give a top of 310 and a height of 140, so
        // 450, one margin below the rows. A view showing 0 to 300 then scrolls to 150.
        const double height =
            (uBottom - uTop) + (2 * behaviour.margin + contentInset.top + contentInset.bottom - spacingTop) + extra;
        // Rows taller than the view show their first: a folder's row stays above its children.
        if (b.maxY() < top + height)
            y = std::min(top + height - b.height(), top);
        // Checked last, so that when the range sticks out at both ends its top wins.
        if (top < b.minY())
            y = top;
    }
    return table->constrainBoundsRect(ui::Rect(b.minX(), y, b.width(), b.height()));
}

} // namespace tarvel::corekit::tables
