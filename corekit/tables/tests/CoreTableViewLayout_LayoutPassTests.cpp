/*
 * Checks a single layout pass of the table: which rows and headers it places for the current
 * bounds, what it takes from and gives to the reuse pool, and where it puts pinned headers and
 * stretched rows. The tests set row counts on the controller, reload without animation, then
 * change the offset, frame or bounds and read the layout's registries. Those registries tell which
 * views are placed; the view tree does not, since a pooled view is only hidden and stays in the
 * table.
 */
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {
namespace {

// Three sections of 30 rows of 44 points under a 20-point header: section s starts at 1340 × s, its row r at
// 1340 × s + 20 + 44 × r.
class CoreTableViewLayoutPass : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        controller->rows = {30, 30, 30};
    }
    void reload() { table->reloadData(false, 0); }

    // Reads the registry and checks on the way that each registered cell is visible, so a caller
    // comparing index paths also learns of a row that was registered but left hidden.
    std::set<IndexPath> placedRows() {
        std::set<IndexPath> rows;
        for (const auto& [ip, cell] : layout().cellForIndexPath()) {
            EXPECT_FALSE(cell->isHidden()) << "placed rows show";
            rows.insert(ip);
        }
        return rows;
    }
    static std::set<IndexPath> rowsOf(std::int64_t section, std::int64_t first, std::int64_t last) {
        std::set<IndexPath> rows;
        for (std::int64_t r = first; r <= last; ++r)
            rows.insert(makeIndexPath(section, r));
        return rows;
    }
    std::set<std::int64_t> placedHeaders() {
        std::set<std::int64_t> sections;
        for (const auto& [s, view] : layout().headerViewForSection())
            sections.insert(s);
        return sections;
    }
    // Starts a spring that moves the view by dy from where it is.
    static void nudge(const std::shared_ptr<ui::View>& view, double dy) {
        anim::AnimatableViewAnimator animator(view);
        animator.stiffness = 100;
        animator.setFrame(view->frame().offsetBy(0, dy));
    }
    static bool moving(const std::shared_ptr<ui::View>& view) {
        return anim::AnimatableViewAnimator::Checker(view).isAnimating();
    }
};

TEST_F(CoreTableViewLayoutPass, ExactlyTheViewsMeetingTheBoundsArePlacedAndOneScrolledRowReusesOneCell) {
    reload();
    EXPECT_EQ(placedRows(), rowsOf(0, 0, 10)) << "row 10 starts at 460, row 11 at 504";
    EXPECT_EQ(placedHeaders(), std::set<std::int64_t>{0});
    EXPECT_EQ(controller->cellsMade, 11);
    EXPECT_EQ(cellAt(makeIndexPath(0, 3))->frame(), ui::Rect(0, 20 + 3 * 44, 320, 44));
    expectConsistent();

    // Rows are placed before the ones that left are pooled, so the first step makes one view and pools one.
    table->setContentOffsetY(20); // rows 0...10 in 20..500
    // The bounds are 64..544. Row 0 spans 20..64 and only touches the top edge, which does not
    // count as meeting it. Row 11 starts at 504 and comes in while the pool is still empty, hence
    // the twelfth cell.
    table->setContentOffsetY(64); // row 0 leaves, row 11 comes
    EXPECT_EQ(placedRows(), rowsOf(0, 1, 11));
    ASSERT_EQ(controller->cellsMade, 12);
    ASSERT_EQ(pooledCells(), 1u);
    const auto leaving = cellAt(makeIndexPath(0, 1));
    table->setContentOffsetY(108); // row 1 leaves, row 12 takes the pooled view
    EXPECT_EQ(placedRows(), rowsOf(0, 2, 12));
    EXPECT_EQ(controller->cellsMade, 12) << "no new row view";
    EXPECT_EQ(pooledCells(), 1u) << "row 1's view took its place in the pool";
    EXPECT_TRUE(leaving->isHidden());
    EXPECT_EQ(cellAt(makeIndexPath(0, 12))->frame(), ui::Rect(0, 20 + 12 * 44, 320, 44));
    expectConsistent();

    // The offset is 1932, the top of row 13 in section 1, and the bounds end at 2412: row 23
    // starts at 2372 and is in, row 24 would start at 2416 and is out.
    table->setContentOffsetY(1340 + 20 + 13 * 44); // far into section 1: rows 13...23
    EXPECT_EQ(placedRows(), rowsOf(1, 13, 23));
    EXPECT_EQ(placedHeaders(), std::set<std::int64_t>{1}) << "pinned; section 0's header went to the pool";
    expectConsistent();
}

TEST_F(CoreTableViewLayoutPass, HeadersShowForEmptySectionsOnlyWhenTheyFollowTheLastVisibleRow) {
    controller->rows = {0};
    reload();
    ASSERT_EQ(placedHeaders(), std::set<std::int64_t>{0}) << "a table without rows shows its one header";
    EXPECT_EQ(headerOf(0)->frame(), ui::Rect(0, 0, 320, 20));

    // Sections at 0, 152 (empty, 20 high) and 172: all inside the bounds, but the empty one has no visible row and
    // is not the section after the last one.
    controller->rows = {3, 0, 3};
    reload();
    EXPECT_EQ(placedHeaders(), (std::set<std::int64_t>{0, 2}));
    expectConsistent();
}

TEST_F(CoreTableViewLayoutPass, TheTopHeaderPinsUntilItsSectionsEndPushesItUp) {
    reload();
    table->setContentOffsetY(600);
    auto header = headerOf(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().minY(), 600);
    EXPECT_TRUE(header->isPinned());
    EXPECT_EQ(layout().sectionForPinnedHeader, 0);

    // Kept at the top edge, the 20-point header would reach 1350, 10 past its section's end, so it
    // is lifted to 1320. Header 1 is already in sight at its natural place below.
    table->setContentOffsetY(1330); // section 0 ends at 1340
    EXPECT_EQ(headerOf(0), header);
    EXPECT_EQ(header->frame().minY(), 1340 - 20) << "its bottom stays at the section's end";
    ASSERT_TRUE(headerOf(1));
    EXPECT_EQ(headerOf(1)->frame().minY(), 1340);
    EXPECT_FALSE(headerOf(1)->isPinned());

    table->setContentOffsetY(1345);
    EXPECT_EQ(placedHeaders(), std::set<std::int64_t>{1});
    EXPECT_EQ(headerOf(1)->frame().minY(), 1345);
    EXPECT_TRUE(headerOf(1)->isPinned());
    expectConsistent();
}

TEST_F(CoreTableViewLayoutPass, APulledListSpreadsItsRowsOnThePixelGrid) {
    controller->rows = {60};
    controller->headerHeight = 0;
    controller->rowHeight = 50;
    table->setFrame(ui::Rect(0, 0, 320, 1200));
    reload();
    ASSERT_EQ(table->screenScale(), 1);
    table->setBounds(ui::Rect(0, -100, 320, 1200)); // pulled 100 points past the top

    struct PullCase {
        std::int64_t row;
        double y; // content y 50 × row, moved by 100 k / (100 + k) with k = 0.15 y, floored
    };
    // Row 1 has k = 7.5 and moves by 750 / 107.5 = 6.98, floored to 6. Row 19 has k = 142.5, moves
    // by 58.76 and lands on 950 + 58. Row 20 has k = 150 and moves by exactly 60. The pixel grid
    // is whole points here because the screen scale is 1.
    for (const PullCase c : {PullCase{0, 0}, PullCase{1, 50 + 6}, PullCase{19, 1008}, PullCase{20, 1060}}) {
        auto cell = cellAt(makeIndexPath(0, c.row));
        ASSERT_TRUE(cell) << c.row;
        EXPECT_EQ(cell->frame().minY(), c.y) << "row " << c.row;
    }
}

TEST_F(CoreTableViewLayoutPass, AWidthChangeStopsTheRunningSpringsBeforePlacing) {
    reload();
    auto cell = cellAt(makeIndexPath(0, 2));
    nudge(cell, 30);
    frames(2);
    ASSERT_TRUE(moving(cell));

    table->setFrame(ui::Rect(0, 0, 300, 480));
    EXPECT_FALSE(moving(cell));
    EXPECT_EQ(cell->layer()->frame(), ui::Rect(0, 20 + 2 * 44, 300, 44)) << "in place at the new width";
}

TEST_F(CoreTableViewLayoutPass, ARowLeavingWhileItsSpringRunsIsReaimedAtItsPlaceNotPooled) {
    reload();
    auto cell = cellAt(makeIndexPath(0, 0));
    nudge(cell, 200);
    frames(3);
    ASSERT_TRUE(moving(cell));

    // The bounds jump to 700..1180, so all eleven old rows are out of sight. Rows 1 to 10 rest and
    // are pooled; row 0 stays registered, because pooling would hide it in the middle of its run.
    table->setContentOffsetY(700);
    EXPECT_EQ(cellAt(makeIndexPath(0, 0)), cell) << "still registered";
    EXPECT_FALSE(cell->isHidden());
    EXPECT_EQ(pooledCells(), 10u) << "only the resting rows went to the pool";
    settle();
    EXPECT_EQ(cell->layer()->frame().minY(), 20) << "the spring was re-aimed at the row's place";

    table->setContentOffsetY(701); // now at rest, it goes
    EXPECT_FALSE(cellAt(makeIndexPath(0, 0)));
    EXPECT_TRUE(cell->isHidden());
    expectConsistent();
}

TEST_F(CoreTableViewLayoutPass, AFadeLeftBelowFullAlphaIsRestoredWhenPlaced) {
    reload();
    auto cell = cellAt(makeIndexPath(0, 4));
    cell->setAlpha(0.3);
    // One point brings no row in or out, so the pass has to restore the alpha of a cell that was
    // already placed, not only of one fresh from the pool.
    table->setContentOffsetY(1);
    EXPECT_EQ(cell->alpha(), 1);
}

TEST_F(CoreTableViewLayoutPass, NothingIsTouchedWhileAnUpdateRunsOrOnceTheTableIsGone) {
    reload();
    const auto before = placedRows();
    // The flag is set by hand to act as a running update. lastUpdateBounds must keep the old
    // offset as well, so that the skipped pass leaves no trace of 900.
    layout().isUpdating = true;
    table->setContentOffsetY(900);
    EXPECT_EQ(placedRows(), before);
    EXPECT_EQ(layout().lastUpdateBounds.minY(), 0);
    layout().isUpdating = false;

    // The layout holds its table weakly, so a pass may find it expired; an empty pointer gives
    // that state without destroying the fixture's table.
    CoreTableViewLayout orphan{std::weak_ptr<CoreTableView>()};
    orphan.layoutVisibleViews(true);
    EXPECT_TRUE(orphan.cellForIndexPath().empty());
}

} // namespace
} // namespace tarvel::corekit::tables
