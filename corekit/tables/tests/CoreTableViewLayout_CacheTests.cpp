/*
 * Checks the layout's position cache, which holds each section's header, row and footer heights
 * and works out tops and bottoms from them. The helpers build a cache from plain height lists, and
 * the tests ask it for rows in a rectangle, for positions and for the previous row. Since the
 * cache keeps computed positions, several tests query first, change a height or ask out of order,
 * and then query again. The last test covers indexes outside the arrays.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreTableViewLayout_Cache.h"

namespace tarvel::corekit::tables {
namespace {

using Cache = CoreTableViewLayout::Cache;

// The heights of one section; a default one has no header, rows or footer and so takes up no
// space.
struct SectionSpec {
    double header = 0;
    std::vector<double> rows;
    double footer = 0;
};

std::shared_ptr<Cache> makeCache(double paddingTop, const std::vector<SectionSpec>& specs) {
    auto cache = Cache::create();
    cache->setPaddingTop(paddingTop);
    std::vector<std::shared_ptr<Cache::Section>> sections;
    // Each section is made with the cache it belongs to, and its row count is taken from the list
    // of heights, so the two always agree here.
    for (const auto& spec : specs)
        sections.push_back(Cache::Section::create(static_cast<std::int64_t>(spec.rows.size()), cache, spec.rows,
                                                  spec.header, spec.footer));
    cache->setSections(std::move(sections));
    // Comes after the sections are in place, so that the first query works out the tops from this
    // list.
    cache->invalidateSectionPositions();
    return cache;
}

// Section 0 at 10: header 10...30, five 10-pt rows 30...80, footer 80...85. Section 1 is empty at 85. Section 2 at
// 85: header 85...95, twelve 20-pt rows from 95 (row k at 95 + 20k) to 335.
std::shared_ptr<Cache> threeSections() {
    // The empty braces are section 1 with zero height. It shares its top, 85, with section 2,
    // which makes lookups at that point worth testing.
    return makeCache(10, {{20, std::vector<double>(5, 10), 5}, {}, {10, std::vector<double>(12, 20), 0}});
}

std::vector<IndexPath> rowsIn(Cache& cache, double minY, double maxY) {
    return cache.indexPathsForRows(ui::Rect(123, minY, 7, maxY - minY)); // x and width are ignored
}

TEST(CoreTableViewLayoutCache, FindsTheRowsOverlappingARectangle) {
    auto cache = threeSections();
    struct Case {
        std::string name;
        double minY, maxY;
        std::vector<IndexPath> rows;
    };
    // A row counts only if it overlaps the range by more than an edge. For 50 to 60, row 1 ends at
    // 50 and row 3 starts at 60, so only row 2 is found. For 75 to 100, the last row of section 0
    // (70 to 80) and the first of section 2 (95 to 115) are found, and the empty section between
    // them does not end the walk.
    const Case cases[] = {
        {"above paddingTop", 0, 5, {}},
        {"from above paddingTop into row 0", 0, 35, {makeIndexPath(0, 0)}},
        {"ending at row 0's top", 0, 30, {}},
        {"inside section 0's header", 12, 28, {}},
        {"inside section 0's footer", 81, 84, {}},
        {"inside section 2's header", 86, 94, {}},
        {"below the last row", 340, 400, {}},
        {"row 1's bottom to row 3's top", 50, 60, {makeIndexPath(0, 2)}},
        {"row 3's bottom to row 5's top in a long section", 175, 195, {makeIndexPath(2, 4)}},
        {"across the empty section", 75, 100, {makeIndexPath(0, 4), makeIndexPath(2, 0)}},
        {"the last rows", 300, 1000, {makeIndexPath(2, 10), makeIndexPath(2, 11)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowsIn(*cache, c.minY, c.maxY), c.rows);
    }
    EXPECT_TRUE(rowsIn(*makeCache(10, {}), 0, 1000).empty());
}

TEST(CoreTableViewLayoutCache, ShortAndSearchedSectionsGiveTheSameRows) {
    // Nine rows are scanned from the top, ten are searched; the answers agree.
    for (int count : {9, 10}) {
        SCOPED_TRACE(count);
        auto cache = makeCache(0, {{0, std::vector<double>(static_cast<std::size_t>(count), 44), 0}});
        // With 44-point rows, row 2 spans 88 to 132 and row 4 spans 176 to 220, so both are cut by
        // the range and both belong to the answer.
        EXPECT_EQ(rowsIn(*cache, 100, 200),
                  (std::vector<IndexPath>{makeIndexPath(0, 2), makeIndexPath(0, 3), makeIndexPath(0, 4)}));
        // One point at the top of row 8, which begins at 352. That is the last row of nine but not
        // of ten, so both ways of finding it are tried near their end.
        EXPECT_EQ(rowsIn(*cache, 44 * 8, 44 * 8 + 1), (std::vector<IndexPath>{makeIndexPath(0, 8)}));
    }
}

TEST(CoreTableViewLayoutCache, PlacesSectionsRowsHeadersAndFooters) {
    auto cache = threeSections();
    EXPECT_EQ(cache->sectionY(0), 10); // before any top is computed
    // Asks for a later section and then goes back to earlier ones, as stored tops must serve
    // queries in either order.
    EXPECT_EQ(cache->sectionY(2), 85);
    EXPECT_EQ(cache->sectionY(0), 10);
    EXPECT_EQ(cache->sectionY(1), 85);
    EXPECT_EQ(cache->sectionMaxY(0), 85);
    EXPECT_EQ(cache->sectionMaxY(2), 335);
    EXPECT_EQ(cache->rowY(makeIndexPath(0, 0)), 30);
    EXPECT_EQ(cache->rowY(makeIndexPath(2, 11)), 315);
    EXPECT_EQ(cache->rowMaxY(makeIndexPath(2, 11)), 335);
    EXPECT_EQ(cache->rowY(makeIndexPath(2, 3)), 155); // an earlier row, after a later one was computed
    // Without a width the rectangle has width 0; only its position and height mean anything.
    EXPECT_EQ(cache->headerRect(2), ui::Rect(0, 85, 0, 10));
    EXPECT_EQ(cache->headerRect(0, 320), ui::Rect(0, 10, 320, 20));
    EXPECT_EQ(cache->footerRect(0, 320), ui::Rect(0, 80, 320, 5));
}

TEST(CoreTableViewLayoutCache, NewHeightsMoveEveryLaterSectionAndRow) {
    auto cache = threeSections();
    // These two queries make the cache store positions, so that a stale one would show up after
    // the heights change.
    ASSERT_EQ(cache->sectionY(2), 85);
    ASSERT_EQ(cache->rowY(makeIndexPath(0, 4)), 70);

    cache->sections()[0]->setRowHeight(std::vector<double>(5, 20)); // section 0: 20 + 100 + 5
    // Section 0 now takes 20 + 100 + 5 = 125 points from its top at 10. Section 1 is empty, so
    // section 2 starts at 135 as well.
    EXPECT_EQ(cache->sectionY(1), 135);
    EXPECT_EQ(cache->sectionY(2), 135);
    EXPECT_EQ(cache->rowY(makeIndexPath(2, 0)), 145);
    EXPECT_EQ(cache->rowY(makeIndexPath(0, 4)), 110);
    EXPECT_EQ(rowsIn(*cache, 140, 150), (std::vector<IndexPath>{makeIndexPath(2, 0)}));

    // A taller header moves the rows below it as well as the later sections.
    cache->sections()[0]->setHeaderHeight(40);
    // The header ends at 10 + 40 = 50 and four 20-point rows come before this one.
    EXPECT_EQ(cache->rowY(makeIndexPath(0, 4)), 130);
    EXPECT_EQ(cache->sectionY(2), 155);
    cache->sections()[2]->setFooterHeight(30);
    EXPECT_EQ(cache->sectionMaxY(2), 155 + 10 + 240 + 30);
    EXPECT_EQ(cache->footerRect(2), ui::Rect(0, 155 + 250, 0, 30));
}

TEST(CoreTableViewLayoutCache, StepsBackToThePreviousRowOrHeader) {
    auto cache = threeSections();
    struct Case {
        IndexPath before;
        bool includingHeader;
        std::optional<IndexPath> answer;
    };
    // Going back from a section's first row gives its header key if headers are wanted, otherwise
    // the last row of the section before. If that section has no rows, its own key is given
    // instead, and a further step from that key leads on to row 4 of section 0. Nothing comes
    // before the first row unless headers are wanted, and nothing before the first header.
    const Case cases[] = {
        {makeIndexPath(2, 3), false, makeIndexPath(2, 2)}, {makeIndexPath(2, 0), true, sectionIndexPath(2)},
        {makeIndexPath(2, 0), false, sectionIndexPath(1)}, // the previous section has no rows
        {sectionIndexPath(1), false, makeIndexPath(0, 4)}, {makeIndexPath(0, 0), false, std::nullopt},
        {makeIndexPath(0, 0), true, sectionIndexPath(0)},  {sectionIndexPath(0), true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << indexPathSection(c.before) << "," << indexPathRow(c.before) << " "
                                        << c.includingHeader);
        EXPECT_EQ(cache->indexPath(c.before, c.includingHeader), c.answer);
    }
}

// The bulk heights of a delegate can give fewer sections or rows than the count snapshot the table asks with.
TEST(CoreTableViewLayoutCacheDeathTest, QueriesOutsideTheArraysAnswerNothingAndNeverReadPastThem) {
    auto cache = makeCache(10, {{0, {44, 44}, 0}, {0, {44}, 0}});
    // Starts with a value that no query here should return, so that the check for 0 below proves
    // that an answer was written.
    [[maybe_unused]] double y = -1;
    // In a debug build the statement runs in a child process that must die with this message, so
    // its assignment never reaches this process. With NDEBUG it simply runs here, which is why the
    // returned values are checked only in that case.
    EXPECT_DEBUG_DEATH(y = cache->sectionY(2), "outside its sections and rows");
    EXPECT_DEBUG_DEATH(y = cache->sectionMaxY(-1), "outside its sections and rows");
    EXPECT_DEBUG_DEATH(y = cache->rowY(makeIndexPath(1, 1)), "outside its sections and rows");
    EXPECT_DEBUG_DEATH(y = cache->rowMaxY(makeIndexPath(5, 0)), "outside its sections and rows");
    // A section's own key reads as row -1, which is no row and must be refused like an index past
    // the end.
    EXPECT_DEBUG_DEATH(y = cache->rowY(sectionIndexPath(0)), "outside its sections and rows");
    EXPECT_DEBUG_DEATH(y = cache->sections()[0]->rowY(2), "outside its sections and rows");
    [[maybe_unused]] ui::Rect rect(1, 1, 1, 1);
    EXPECT_DEBUG_DEATH(rect = cache->headerRect(2, 100), "outside its sections and rows");
    [[maybe_unused]] std::optional<IndexPath> before = makeIndexPath(0, 0);
    EXPECT_DEBUG_DEATH(before = cache->indexPath(makeIndexPath(0, 7), false), "outside its sections and rows");
#ifdef NDEBUG
    // Out-of-range queries answer with zero, an empty rectangle or no index path when the
    // assertions are compiled out.
    EXPECT_EQ(y, 0);
    EXPECT_EQ(rect, ui::Rect());
    EXPECT_EQ(before, std::nullopt);
#endif
    // The cache is still whole afterwards.
    EXPECT_EQ(cache->rowMaxY(makeIndexPath(1, 0)), 10 + 88 + 44);
}

} // namespace
} // namespace tarvel::corekit::tables
