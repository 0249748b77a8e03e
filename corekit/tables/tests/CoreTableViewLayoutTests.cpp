/*
 * Checks the layout that turns a delegate's heights into content size, row positions and scroll
 * offsets. The test controller supplies the heights and logs each height question, and a reload
 * sends them through the layout into its cache. Scroll tests then move the table, change heights
 * and compare the new offset. The table shows 320 by 400 points with insets of 30 at the top and
 * 10 at the bottom, so the top line lies at offset + 30 and the resting top is offset -30.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/CoreTableViewLayout.h"
#include "corekit/tables/tests/TableTestSupport.h"

namespace tarvel::corekit::tables {
namespace {

using Behaviour = CoreTableViewScrollToVisibleBehaviour;

// Equal heights put row k of a section at k times the height below its header, so the expected
// positions can be worked out by hand.
std::vector<double> rowsOf(std::size_t count, double height) {
    return std::vector<double>(count, height);
}

class CoreTableViewLayoutTest : public test::TableTest {};

TEST_F(CoreTableViewLayoutTest, BulkHeightsAreAskedOnceForEverySectionAndDecideTheSections) {
    controller->rows = {rowsOf(3, 44), rowsOf(2, 44), rowsOf(1, 44)};
    controller->header = 20;
    // Fewer sections and rows than the counts above promise. The layout has to follow the arrays
    // here, or it would look up heights that do not exist.
    controller->bulk = std::vector<std::vector<double>>{{10, 20, 30}, {40}};
    layout().paddingTop = 5;
    reload();

    EXPECT_EQ(controller->log, (std::vector<std::string>{"will", "bulk 0 1 2", "header 0", "header 1"}))
        << "no per-row question";
    auto& cache = *layout().cache;
    ASSERT_EQ(cache.numberOfSections(), 2) << "the answer's two arrays, not the snapshot's three sections";
    EXPECT_EQ(cache.sections()[1]->numberOfRows(), 1);
    // Padding 5, section 0 with its header and 10 + 20 + 30, section 1 with its header and 40: 145
    // in all.
    EXPECT_EQ(table->contentSize().height, 5 + (20 + 60) + (20 + 40));
    EXPECT_EQ(cache.rowY(makeIndexPath(1, 0)), 5 + 80 + 20);
    bool pinned = true;
    EXPECT_EQ(layout().rectForHeader(1, false, pinned), ui::Rect(0, 85, 320, 20));
    EXPECT_EQ(layout().indexPathsForRows(ui::Rect(0, 0, 320, 1000)).size(), 4u) << "queries stay in the two sections";
}

TEST_F(CoreTableViewLayoutTest, PerRowHeightsAreAskedInTableOrderAfterTheNotice) {
    controller->rows = {{30, 40}, {50}};
    controller->header = 8;
    controller->footer = 2;
    reload();
    // The notice comes first, then each section from top to bottom as header, rows, footer. The
    // whole list is compared, so an extra or repeated question fails too.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"will", "header 0", "row 0.0", "row 0.1", "footer 0",
                                                         "header 1", "row 1.0", "footer 1"}));
    EXPECT_EQ(table->contentSize().height, (8 + 70 + 2) + (8 + 50 + 2));
    EXPECT_EQ(layout().cache->rowY(makeIndexPath(1, 0)), 80 + 8);
}

TEST_F(CoreTableViewLayoutTest, WithoutHeightMethodsTheTableDefaultsCount) {
    // The zeros only give the row count. With per-row heights switched off, the table's own 25 is
    // used for each of the four rows.
    controller->rows = {rowsOf(4, 0)};
    controller->perRowHeights = false;
    table->setRowHeight(25);
    table->setSectionHeaderHeight(12);
    table->setSectionFooterHeight(3);
    reload();
    EXPECT_EQ(table->contentSize().height, 12 + 100 + 3);

    // No sections at all: the padding alone.
    controller->rows.clear();
    layout().paddingTop = 17;
    reload();
    EXPECT_EQ(layout().cache->numberOfSections(), 0);
    EXPECT_EQ(table->contentSize().height, 17);
}

TEST_F(CoreTableViewLayoutTest, AReloadGoesToTheTopOrKeepsTheOffsetClampedToTheNewContent) {
    controller->rows = {rowsOf(100, 44)};
    reload();
    EXPECT_EQ(y(), -30) << "the top inset shows above the first row";
    scrollTo(1000);
    reload(false);
    EXPECT_EQ(y(), 1000);
    controller->rows = {rowsOf(20, 44)};
    reload(false);
    // Twenty rows make 880 points; with the bottom inset of 10 and a view of 400 the last valid
    // offset is 490, so the old 1000 is cut down to it.
    EXPECT_EQ(y(), 880 + 10 - 400) << "the end of the shorter content";
    reload(true);
    EXPECT_EQ(y(), -30);
}

TEST_F(CoreTableViewLayoutTest, AHeightChangeAboveKeepsTheFirstStartingRowInPlace) {
    controller->rows = {rowsOf(100, 44)};
    reload();
    scrollTo(200); // top line 230: row 6 (264) is the first to start below it, 34 points down
    // Row 2 lies above the top line and grows by 56, which moves row 6 from 264 to 320. The offset
    // must grow by the same 56, to 256, to keep the visible rows still.
    controller->rows[0][2] = 100;
    const ui::Point answered = layout().reloadHeights(true);
    EXPECT_EQ(answered.y, 264 + 56 - 34 - 30);
    EXPECT_EQ(y(), answered.y);
    EXPECT_EQ(layout().cache->rowY(makeIndexPath(0, 6)) - (y() + 30), 34);

    // Computed only: the offset stays where it is.
    controller->rows[0][2] = 44;
    // The layout works from its own copy of the bounds, so it is brought up to the table's present
    // offset first. Row 6 then starts 34 below the top line again, and shrinking row 2 back gives
    // 264 - 34 - 30 = 200.
    layout().bounds = table->bounds();
    const ui::Point computed = layout().reloadHeights(false);
    EXPECT_EQ(computed.y, 200);
    // With false the new offset is only returned and the table is not scrolled.
    EXPECT_EQ(y(), answered.y);
}

TEST_F(CoreTableViewLayoutTest, ARowTallerThanTheViewKeepsThePartItShows) {
    controller->rows = {{44, 44, 44, 1000, 44, 44}};
    reload();
    // No row starts inside the view, as the next one is at 1132. The anchor is then the covering
    // row and the depth into it, 430 - 132 = 298; after row 0 grows, 188 + 298 - 30 = 456.
    scrollTo(400); // row 3 (132 ..< 1132) covers the top line at 430
    controller->rows[0][0] = 100;
    layout().reloadHeights(true);
    EXPECT_EQ(y(), 456) << "the top line stays 298 points into row 3, not back at the top";
}

TEST_F(CoreTableViewLayoutTest, AtItsTopTheTableStaysAtItsTop) {
    controller->rows = {rowsOf(30, 44)};
    reload();
    // Row 0 grows by 46, yet a table resting at its top must not be scrolled to make up for it.
    controller->rows[0][0] = 90;
    layout().reloadHeights(true);
    EXPECT_EQ(y(), -30);
}

TEST_F(CoreTableViewLayoutTest, AnAnchorRowTheNewHeightsDroppedShowsTheTop) {
    controller->rows = {rowsOf(10, 44), rowsOf(10, 44), rowsOf(10, 44)};
    reload();
    // The top line is at 1030 and sections are 440 tall, so section 2 starts at 880. The single
    // section given next has no such row, and with no anchor left the layout goes to the top.
    scrollTo(1000); // the anchor lies in section 2
    controller->bulk = std::vector<std::vector<double>>{rowsOf(10, 44)};
    layout().reloadHeights(true);
    EXPECT_EQ(layout().cache->numberOfSections(), 1);
    EXPECT_EQ(y(), -30);
}

TEST_F(CoreTableViewLayoutTest, OnlyAWidthSideInsetOrSpacingChangeReMeasures) {
    controller->rows = {rowsOf(100, 44)};
    reload();
    scrollTo(200);
    const auto asked = controller->log.size();
    // An empty answer means that the heights still hold. The log size taken before shows that the
    // delegate was not asked again.
    EXPECT_FALSE(layout().updateGeometry(std::nullopt, std::nullopt, false, {320, 600})) << "height only";
    EXPECT_FALSE(layout().updateGeometry(ui::EdgeInsets{50, 0, 10, 0}, std::nullopt, false, {320, 400}))
        << "top inset only";
    EXPECT_EQ(controller->log.size(), asked) << "nothing re-measured";

    controller->rows[0][2] = 100;
    const auto wider = layout().updateGeometry(std::nullopt, std::nullopt, false, {480, 400});
    ASSERT_TRUE(wider);
    EXPECT_GT(controller->log.size(), asked);
    EXPECT_EQ(wider->y, 264 + 56 - 34 - 30) << "the anchor row keeps its distance";
    // The caller gets 256 as the answer but the table still stands at 200; only the layout's own
    // bounds have taken the new width.
    EXPECT_EQ(y(), 200) << "the offset is the caller's to apply";
    EXPECT_EQ(layout().bounds.width(), 480);
    // The size is the one already in force, so only the force flag can cause this answer.
    EXPECT_TRUE(layout().updateGeometry(std::nullopt, std::nullopt, true, {480, 400})) << "forced";
}

TEST_F(CoreTableViewLayoutTest, APinnedHeaderStaysOnThePinLineUntilItsSectionEndPushesItUp) {
    controller->rows = {rowsOf(20, 44), rowsOf(20, 44)};
    controller->header = 20;
    controller->footer = 10; // section 0: 0 ..< 910
    reload();
    struct Case {
        const char* name;
        double y;
        std::int64_t section;
        bool pinned;
        ui::Rect frame;
        bool isPinned;
    };
    // The pin line is offset + 30. At offset 870 it is at 900, but section 0 ends at 910 with a
    // 10-point footer, so its 20-point header can go no lower than 880. Section 1 starts at 910,
    // still below the line, and keeps its natural place.
    const Case cases[] = {
        {"on the pin line", 100, 0, true, ui::Rect(0, 130, 320, 20), true},
        {"pushed up by the section's end", 870, 0, true, ui::Rect(0, 910 - 10 - 20, 320, 20), true},
        {"below the pin line", 870, 1, true, ui::Rect(0, 910, 320, 20), false},
        {"not asked to pin", 870, 0, false, ui::Rect(0, 0, 320, 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(c.y);
        // Cleared before each case, so a section left by the case before cannot pass for this
        // one's answer. The layout records a section here only when its header is pinned.
        layout().sectionForPinnedHeader = -1;
        // Starts as the opposite of the expected value, so the check fails if the call leaves it
        // unwritten.
        bool isPinned = !c.isPinned;
        EXPECT_EQ(layout().rectForHeader(c.section, c.pinned, isPinned), c.frame);
        EXPECT_EQ(isPinned, c.isPinned);
        EXPECT_EQ(layout().sectionForPinnedHeader, c.isPinned ? c.section : -1);
    }
    EXPECT_EQ(layout().rectForFooter(0), ui::Rect(0, 900, 320, 10));
}

TEST_F(CoreTableViewLayoutTest, BoundsToShowScrollsAsLittleAsTheBehaviourAsks) {
    // Three sections of a 20-point header and twenty 44-point rows: section s starts at 900 s.
    controller->rows = {rowsOf(20, 44), rowsOf(20, 44), rowsOf(20, 44)};
    table->setSectionHeaderHeight(20);
    reload();
    const auto visible = Behaviour::visible(10, false);
    struct Case {
        const char* name;
        double from;
        std::vector<IndexPath> rows;
        Behaviour behaviour;
        double y;
    };
    // Row 5 of section 0 starts at 20 + 5 * 44 = 240. Scrolling up to it takes off the margin of
    // 10, the inset of 30 and 20 for a header that may cover it, which gives 180. The top
    // behaviour takes off no header height: row 3 of section 1 at 1052 gives 1052 - 5 - 30 = 1017.
    // The first row is special and goes to the table's resting top, so that its header shows too.
    const Case cases[] = {
        {"already visible with its margins", 500, {makeIndexPath(0, 13)}, visible, 500},
        {"below: its bottom + margin + bottom inset", 500, {makeIndexPath(0, 19)}, visible, 900 + 10 + 10 - 400},
        {"above: margin, top inset and header allowance", 500, {makeIndexPath(0, 5)}, visible, 240 - 10 - 30 - 20},
        {"a span taller than the view shows its top",
         500,
         {makeIndexPath(0, 2), makeIndexPath(0, 18)},
         visible,
         108 - 60},
        {"a span taller than the view below it shows its top, not its end",
         0,
         {makeIndexPath(0, 5), makeIndexPath(0, 18)},
         visible,
         240 - 10 - 30 - 20},
        {"the first row while scrolled down", 500, {makeIndexPath(0, 0)}, Behaviour::top(0, false), -30},
        {"the first row at the top", -30, {makeIndexPath(0, 0)}, visible, -30},
        {"top", 500, {makeIndexPath(1, 3)}, Behaviour::top(5, false), 920 + 132 - 35},
        {"top with the row before a section's first", 500, {makeIndexPath(1, 0)}, Behaviour::top(0, true), 856 - 30},
        {"near the end: clamped", 500, {makeIndexPath(2, 19)}, Behaviour::top(0, false), 2700 + 10 - 400},
        {"none", 500, {makeIndexPath(2, 19)}, Behaviour::none(), 500},
        {"no rows", 500, {}, visible, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scrollTo(c.from);
        // Only computes the bounds; the size stays that of the table and the offset alone differs
        // from case to case.
        const ui::Rect shown = layout().boundsToShow(c.rows, c.behaviour);
        EXPECT_EQ(shown, ui::Rect(0, c.y, 320, 400));
    }
}

TEST_F(CoreTableViewLayoutTest, WithoutItsTableTheLayoutAnswersNothing) {
    controller->rows = {rowsOf(5, 44)};
    reload();
    // Built on an empty weak pointer, the same state as after its table has gone. The queries must
    // give empty answers instead of reaching for the table.
    auto orphan = std::make_unique<CoreTableViewLayout>(std::weak_ptr<CoreTableView>());
    EXPECT_EQ(orphan->boundsToShow({makeIndexPath(0, 1)}, Behaviour::visible(0, false)), ui::Rect());
    EXPECT_FALSE(orphan->updateGeometry(std::nullopt, std::nullopt, true, {100, 100}));
    EXPECT_EQ(orphan->reloadHeights(true), ui::Point(0, 0));
    EXPECT_FALSE(orphan->tableDelegate());
    EXPECT_FALSE(orphan->cellForRow(makeIndexPath(0, 0)));
}

} // namespace
} // namespace tarvel::corekit::tables
