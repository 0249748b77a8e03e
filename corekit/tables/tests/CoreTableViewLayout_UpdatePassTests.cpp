/*
 * Checks how the table plays a batch of row changes: insertions, deletions and moves collected in
 * Store::Changes and applied to a table that is already laid out. A typical test takes hold of
 * cells first, since index paths may name other rows afterwards, then applies the batch, reads
 * where the views start, steps a few frames to see them move, and settles to read the end state.
 * Positions and alpha are read as shown, not as targets. The offset matters too, because an update
 * may move the list to keep the visible rows in place.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator_Configuration.h"
#include "corekit/tables/ColumnVisibility.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "corekit/tables/CoreTableViewLayout_ViewGeometry.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {
namespace {

using geometry::shownFrame;

double shownY(const ui::View& view) {
    return shownFrame(view).minY();
}
double shownAlpha(const ui::View& view) {
    return view.layer()->alpha();
}

// 44-point rows without headers in a 320 × 480 table: row i lies at 44·i, rows 0 to 10 are visible at the top.
class UpdatePassTest : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        controller->rows = {20};
        controller->headerless = {0};
        table->reloadData(false, 0);
    }
    void apply(Store::Changes changes, std::int64_t rows) {
        // The controller must already answer with the new count when the batch is applied, so it
        // is set first; rows is the count after the change. The batch is taken by value, so a
        // caller keeps its own.
        controller->rows = {rows};
        changes.apply(*table);
    }
    std::size_t indexInTable(const std::shared_ptr<ui::View>& view) {
        const auto& views = table->contentView()->subviews();
        // A lower index means further behind, which is how the tests check what covers what. A
        // view that is not in the table gets the number of subviews.
        return static_cast<std::size_t>(std::find(views.begin(), views.end(), view) - views.begin());
    }
    static IndexPath row(std::int64_t r) { return makeIndexPath(0, r); }
    void scrollTo(double offset) {
        table->setContentOffsetY(offset);
        layout().layoutVisibleViews(false);
    }
    double y() const { return table->bounds().minY(); }
    // Ticks until no view of the table moves or fades, placed or not.
    void settleAll() {
        const auto moving = [&] {
            // Goes through the content view instead of the registry, because a deleted row has
            // left the registry while it still fades.
            for (const auto& view : table->contentView()->subviews())
                if (anim::AnimatableViewAnimator::Checker(view).isAnimating())
                    return true;
            return false;
        };
        // The limit turns a spring that never rests into failing checks afterwards instead of an
        // endless loop.
        for (int i = 0; i < 2000 && moving(); ++i)
            frames(1);
    }
};

TEST_F(UpdatePassTest, AnInsertedRowComesOutFromHalfBehindTheRowAboveWhileFadingIn) {
    auto below = cellAt(row(3));
    Store::Changes changes;
    changes.insertRows = {row(3)};
    apply(changes, 21);

    auto fresh = cellAt(row(3));
    ASSERT_TRUE(fresh);
    ASSERT_NE(fresh, below);
    EXPECT_EQ(shownY(*fresh), 132 - 22) << "the old bottom of row 2 less half its height";
    EXPECT_EQ(shownAlpha(*fresh), 0);
    EXPECT_LT(indexInTable(fresh), indexInTable(below)) << "behind the kept rows";
    EXPECT_EQ(cellAt(row(4)), below);
    EXPECT_EQ(shownY(*below), 132) << "a kept row starts where it was";

    frames(4);
    EXPECT_GT(shownY(*fresh), 110);
    EXPECT_LT(shownY(*fresh), 132);
    EXPECT_GT(shownAlpha(*fresh), 0);
    EXPECT_LT(shownAlpha(*fresh), 1);
    EXPECT_GT(shownY(*below), 132);

    settleAll();
    EXPECT_EQ(shownY(*fresh), 132);
    EXPECT_EQ(shownAlpha(*fresh), 1);
    EXPECT_EQ(shownY(*below), 176);
    expectConsistent();
}

TEST_F(UpdatePassTest, RowsInsertedAtTheTopDropInFromAboveEachFurtherUp) {
    Store::Changes changes;
    changes.insertRows = {row(0), row(1), row(2)};
    apply(changes, 23);
    // A list at its top does not follow its old first row, so the inserted rows are seen arriving.
    ASSERT_EQ(y(), 0);

    // Row 2 ends at 0 and so starts at -44. Each row above starts 71.192 further up, more than a
    // row's height: row 1 at -115.192, row 0 at -186.384. The gaps between them close as they drop
    // to 0, 44 and 88.
    const double step = 44 * 1.618;
    EXPECT_EQ(shownFrame(*cellAt(row(2))).maxY(), 0) << "the lowest just above the top edge";
    EXPECT_NEAR(shownY(*cellAt(row(1))), -44 - step, 1e-9);
    EXPECT_NEAR(shownY(*cellAt(row(0))), -44 - 2 * step, 1e-9);
    settleAll();
    for (std::int64_t r = 0; r < 4; ++r)
        EXPECT_EQ(shownY(*cellAt(row(r))), 44 * r);
    expectConsistent();
}

TEST_F(UpdatePassTest, TwoRowsDeletedUnderOneRowSinkBehindItToOneLineAndArePooledWhenTheirFadeEnds) {
    auto second = cellAt(row(2)), third = cellAt(row(3)), after = cellAt(row(4));
    const std::size_t pooled = pooledCells();
    Store::Changes changes;
    changes.deleteRows = {row(2), row(3)};
    apply(changes, 18);

    EXPECT_EQ(cellAt(row(2)), after);
    // Both rows sink to 66..110, across row 1 at 44..88 and the row now at 88, so they have to lie
    // behind the kept rows to vanish under them.
    EXPECT_LT(indexInTable(second), indexInTable(after));
    EXPECT_LT(indexInTable(third), indexInTable(cellAt(row(0))));
    frames(4);
    EXPECT_LT(shownAlpha(*second), 1);
    EXPECT_FALSE(second->isHidden()) << "still fading";
    EXPECT_EQ(pooledCells(), pooled);

    settleAll();
    EXPECT_EQ(shownY(*second), 88 - 22) << "the new bottom of row 1 less half the height";
    EXPECT_EQ(shownY(*third), 88 - 22);
    EXPECT_TRUE(second->isHidden());
    EXPECT_TRUE(third->isHidden());
    EXPECT_EQ(pooledCells(), pooled + 2);
    expectConsistent();
}

TEST_F(UpdatePassTest, ADeletedRowKeepsItsPlaceOnScreenWhenTheListScrollsBack) {
    scrollTo(400); // the bottom: rows 9 to 19
    auto doomed = cellAt(row(15));
    Store::Changes changes;
    changes.deleteRows = {row(15)};
    apply(changes, 19);

    // Twenty rows end at 880 and let the list scroll to 400; nineteen end at 836 and allow only
    // 356. The fading row goes from 660 to 616 along with the bounds and stays 260 below their
    // top.
    ASSERT_EQ(y(), 356) << "the shorter content pulls the list back";
    EXPECT_EQ(layout().updaterDiffY, -44);
    EXPECT_EQ(shownY(*doomed) - y(), 660 - 400) << "shifted with the bounds, so it stays where it was seen";
    settleAll();
    EXPECT_TRUE(doomed->isHidden());
    expectConsistent();
}

TEST_F(UpdatePassTest, ARowFadingInThatASecondUpdateRemovesFadesOutFromWhereItStands) {
    Store::Changes insert;
    insert.insertRows = {row(3)};
    apply(insert, 21);
    auto fresh = cellAt(row(3));
    frames(3);
    const double alpha = shownAlpha(*fresh);
    ASSERT_GT(alpha, 0);
    ASSERT_LT(alpha, 1);

    Store::Changes remove;
    remove.deleteRows = {row(3)};
    apply(remove, 20);
    EXPECT_NEAR(shownAlpha(*fresh), alpha, 1e-6) << "no jump back to fully shown";
    frames(12);
    EXPECT_LT(shownAlpha(*fresh), alpha);
    settleAll();
    EXPECT_TRUE(fresh->isHidden());
    expectConsistent();
}

TEST_F(UpdatePassTest, AMovedRowSlidesWithItsSelectionAndADeletedSelectedRowFadesUnselected) {
    table->allowsMultipleSelection = true;
    table->setIndexPathsForSelectedRows({row(1), row(7)});
    layout().layoutVisibleViews(false);
    auto moving = cellAt(row(1)), doomed = cellAt(row(7));
    ASSERT_TRUE(doomed->isSelected());
    Store::Changes changes;
    // The source index counts in the list before the batch, the target in the list after all of
    // it. With row 1 moved and row 7 gone the old rows stand as 0, 2, 3, 4, 5, 1, 6, 8, so the
    // moved row is at 5.
    changes.moveRows = {{row(1), row(5)}};
    changes.deleteRows = {row(7)};
    apply(changes, 19);

    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{row(5)});
    EXPECT_EQ(cellAt(row(5)), moving);
    EXPECT_TRUE(moving->isSelected());
    EXPECT_FALSE(doomed->isSelected()) << "drawn unselected while it fades";
    EXPECT_EQ(shownY(*moving), 44);
    frames(4);
    EXPECT_GT(shownY(*moving), 44);
    EXPECT_LT(shownY(*moving), 220);
    settleAll();
    EXPECT_EQ(shownY(*moving), 220);
    EXPECT_FALSE(cellAt(row(1))->isSelected());
}

TEST_F(UpdatePassTest, WithoutAnimationEveryViewIsInPlaceAndDeletedViewsArePooledAtOnce) {
    class Column final : public ui::ViewController, public ui::SizeableViewController {
    public:
        std::shared_ptr<ui::ViewController> navigationBarController() const override { return nullptr; }
        std::shared_ptr<ui::ViewController> toolbarController() const override { return nullptr; }
    };
    enum class Off { initialLoad, hiddenColumn, forcedDisabled };
    // Three ways to lose the animation: the batch is marked as an initial load, the table's column
    // is reported hidden, or animations are disabled globally. In the first two everything is in
    // place right after apply; the third still needs a frame for its spring to land.
    for (Off off : {Off::initialLoad, Off::hiddenColumn, Off::forcedDisabled}) {
        SCOPED_TRACE(static_cast<int>(off));
        controller->rows = {20};
        table->reloadData(false, 0);
        auto column = std::make_shared<Column>();
        if (off == Off::hiddenColumn) {
            column->setView(table);
            setColumnVisibilityTests([&](const ui::ViewController& c) { return &c == column.get(); }, nullptr);
        }
        if (off == Off::forcedDisabled)
            anim::Animator::Configuration::setForcedDisabled(true);
        auto doomed = cellAt(row(2));
        Store::Changes changes;
        changes.isInitialLoad = off == Off::initialLoad;
        changes.insertRows = {row(5)};
        changes.deleteRows = {row(2)};
        apply(changes, 20);
        if (off == Off::forcedDisabled)
            frames(1); // the disabled spring lands on its first frame
        // Both settings are global and are put back before the checks, since a failing ASSERT_TRUE
        // returns from the test and would leave them on for later ones. The visibility test also
        // refers to column, which ends with this round.
        setColumnVisibilityTests(nullptr, nullptr);
        anim::Animator::Configuration::setForcedDisabled(false);

        EXPECT_FALSE(layout().isAnimating());
        EXPECT_TRUE(doomed->isHidden()) << "pooled";
        for (std::int64_t r = 0; r < 11; ++r) {
            auto cell = cellAt(row(r));
            ASSERT_TRUE(cell);
            EXPECT_EQ(shownY(*cell), 44 * r);
            EXPECT_EQ(shownAlpha(*cell), 1);
        }
        expectConsistent();
        column->setView(nullptr);
    }
}

TEST_F(UpdatePassTest, DeletionsAloneKeepTheSurvivingRowsInView) {
    scrollTo(200); // rows 4 to 15
    auto first = cellAt(row(4));
    Store::Changes changes;
    changes.deleteRows = {row(0), row(1)};
    apply(changes, 18);
    // Row 4 began at 176, 24 above the top edge at 200. As row 2 it begins at 88 and the offset
    // takes exactly that value, so the row ends flush with the edge and does not keep its 24
    // points of overlap.
    EXPECT_EQ(y(), 88) << "the first surviving row, now row 2, at the top";
    EXPECT_EQ(cellAt(row(2)), first);
    settleAll();
    EXPECT_EQ(shownY(*first), 88);
    expectConsistent();
}

TEST_F(UpdatePassTest, ChangesAboveAScrolledListLeaveTheShownRowsWhereTheyAre) {
    struct AnchorCase {
        const char* name;
        Store::Changes changes;
        std::int64_t rows;
        IndexPath steadyBefore, steadyAfter; // a shown row that nothing changed, before and after
        double y;
    };
    Store::Changes inserted, renamed, movedAway;
    inserted.insertRows = {row(0), row(1), row(2)};
    renamed.deleteRows = {row(1)}; // a row renamed above: out of its place, into another
    renamed.insertRows = {row(2)};
    movedAway.moveRows = {{row(6), row(0)}}; // a shown row re-sorted to the top
    // Putting row 6 first shifts rows 0 to 5 down by one, and the batch has to say so with a move
    // for each. Rows from 7 on keep their index.
    for (std::int64_t r = 0; r < 6; ++r)
        movedAway.moveRows[row(r)] = row(r + 1);
    const AnchorCase cases[] = {
        {"three rows inserted above", inserted, 23, row(10), row(13), 200 + 3 * 44},
        {"a row renamed above", renamed, 20, row(10), row(10), 200},
        // The rows below its old place close the gap; the ones above it stay.
        {"a shown row moved to the top", movedAway, 20, row(5), row(6), 200 + 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->rows = {20};
        table->reloadData(false, 0);
        scrollTo(200); // rows 4 to 15
        auto steady = cellAt(c.steadyBefore);
        ASSERT_TRUE(steady);
        // The distance from the top edge is what must not change. In the first case row 10 is at
        // 440 - 200 = 240, and as row 13 it is at 572 - 332 = 240.
        const double seen = shownY(*steady) - y();
        apply(c.changes, c.rows);
        EXPECT_EQ(y(), c.y);
        EXPECT_EQ(cellAt(c.steadyAfter), steady);
        EXPECT_EQ(shownY(*steady) - y(), seen) << "where it was seen";
        frames(4);
        EXPECT_EQ(shownY(*steady) - y(), seen) << "no motion on the way";
        settleAll();
        EXPECT_EQ(shownY(*steady) - y(), seen);
        expectConsistent();
    }
}

TEST_F(UpdatePassTest, APulledListStaysPulledAndItsRowsStaySpread) {
    table->setBounds(ui::Rect(0, -60, 320, 480));
    layout().layoutVisibleViews(false);
    const double spread = geometry::stretchedY(220, 60, table->screenScale());
    // At rest row 5 lies at 220. This guard proves that the pull really moves it, so the last
    // check cannot pass on a list without any stretch.
    ASSERT_GT(spread, 230);

    Store::Changes changes;
    changes.insertRows = {row(0)};
    apply(changes, 21);
    EXPECT_EQ(y(), -60);
    settleAll();
    EXPECT_EQ(shownY(*cellAt(row(5))), spread);
}

TEST_F(UpdatePassTest, AnimatedTopPaddingSlidesTheVisibleRowsByTheDifference) {
    auto first = cellAt(row(0)), last = cellAt(row(9));
    table->setPaddingTop(30, true);
    EXPECT_EQ(shownY(*first), 0) << "starts where it was";
    frames(3);
    EXPECT_GT(shownY(*first), 0);
    EXPECT_LT(shownY(*first), 30);
    settleAll();
    EXPECT_EQ(shownY(*first), 30);
    EXPECT_EQ(shownY(*last), 396 + 30);
    expectConsistent();
}

TEST_F(UpdatePassTest, ADeletedRowWhoseObjectComesBackElsewhereLendsItsViewToTheNewPlace) {
    std::vector<std::shared_ptr<void>> items;
    for (int i = 0; i < 20; ++i)
        items.push_back(std::make_shared<int>(i));
    // The lambda reads items by reference, so the reordering below is what the controller reports
    // from then on; it has to be finished before the batch is applied.
    controller->objectForRow = [&](IndexPath ip) { return items.at(static_cast<std::size_t>(indexPathRow(ip))); };
    table->reloadData(false, 0);
    auto second = cellAt(row(2));
    const int made = controller->cellsMade;

    auto item = items[2];
    // The object is erased first and then inserted at 5 in the shortened list, so 5 is its final
    // row, the index that insertRows names.
    items.erase(items.begin() + 2);
    items.insert(items.begin() + 5, item);
    Store::Changes changes;
    changes.deleteRows = {row(2)};
    changes.insertRows = {row(5)};
    apply(changes, 20);
    EXPECT_EQ(cellAt(row(5)), second) << "the view that showed the object";
    EXPECT_EQ(controller->cellsMade, made);

    settleAll();
    EXPECT_FALSE(second->isHidden()) << "placed again, so its fade's end does not pool it";
    layout().layoutVisibleViews(false);
    EXPECT_EQ(shownY(*second), 220);
    EXPECT_EQ(shownAlpha(*second), 1);
    expectConsistent();
}

// Two sections of ten rows under 20-point headers.
TEST_F(UpdatePassTest, APinnedHeaderStartsWhereItIsShownAndEndsOnTheNewPinLine) {
    controller->rows = {10, 10};
    controller->headerless = {};
    table->reloadData(false, 0);
    scrollTo(100);
    layout().layoutVisibleViews(false);
    auto header = headerOf(0);
    ASSERT_TRUE(header->isPinned());
    ASSERT_EQ(shownY(*header), 100);

    Store::Changes changes;
    changes.deleteRows = {row(0), row(1)};
    // Set by hand, because the fixture's apply describes a table with a single section.
    controller->rows = {8, 10};
    changes.apply(*table);
    ASSERT_NE(y(), 100) << "the shorter section moves the list";
    EXPECT_EQ(shownY(*header) - y(), 0) << "where it was on screen";
    settleAll();
    bool pinned = false;
    // Compared with the rectangle the layout itself computes for a pinned header at the new
    // offset, so the check does not depend on where the list came to stand. The variable pinned is
    // there only because the call needs it.
    EXPECT_EQ(shownFrame(*header), layout().rectForHeader(0, true, pinned));
    expectConsistent();
}

} // namespace
} // namespace tarvel::corekit::tables
