/*
 * Drives a table of three sections with 30 rows each and checks what it reports and where it puts
 * things. The controller records the deselections it is told about and counts the cells it makes,
 * and the tests compare these records with the table's own state. Covered are reuse of views, full
 * reloads, updates from a change set, top padding, the mask over the sidebar material and the
 * direction of a selection change. Animations advance only as the tests ask for frames, so a
 * running one can be caught midway.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/ui/Layer.h"
#include "store/Store_Changes.h"

namespace tarvel::corekit::tables {
namespace {

class CoreTableViewTest : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        controller->rows = {30, 30, 30};
        table->reloadData(false, 0);
    }
    // Keeps the order of the calls and any repeats, so a row reported twice makes the comparison
    // fail.
    std::vector<IndexPath> deselectedPaths() const {
        std::vector<IndexPath> paths;
        for (const auto& d : controller->deselected)
            paths.push_back(d.indexPath);
        return paths;
    }
};

TEST_F(CoreTableViewTest, DequeuingTakesAnIdleViewThenMakesOneOfTheRegisteredClassElseNone) {
    // An identifier nobody registered gives an empty result, which callers have to check for.
    EXPECT_FALSE(table->dequeueReusableCell("unknown"));
    EXPECT_FALSE(table->dequeueReusableHeaderFooterView("unknown"));

    auto made = table->dequeueReusableCell("cell");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->tableView(), table);
    EXPECT_EQ(made->reuseIdentifier(), "cell");

    // Leaves traces of use on the cell and puts it into the pool by hand, so the next dequeue has
    // to return this very object with the traces removed.
    made->setHidden(true);
    made->setAlpha(0.2);
    table->cellReusables().enqueue("cell", made);
    const int before = controller->cellsMade;
    auto again = table->dequeueReusableCell("cell");
    EXPECT_EQ(again, made);
    EXPECT_EQ(controller->cellsMade, before);
    EXPECT_FALSE(again->isHidden()) << "prepared for reuse";
    EXPECT_EQ(again->alpha(), 1);
}

TEST_F(CoreTableViewTest, AFullReloadTellsEachOldSelectedRowDeselectedOnceTheNewRowsArePlaced) {
    table->allowsMultipleSelection = true;
    table->setIndexPathsForSelectedRows({makeIndexPath(0, 1), makeIndexPath(0, 4)});
    ASSERT_TRUE(cellAt(makeIndexPath(0, 1)));
    table->reloadData(false, 0);
    ASSERT_EQ(deselectedPaths(), (std::vector<IndexPath>{makeIndexPath(0, 1), makeIndexPath(0, 4)}));
    for (const auto& d : controller->deselected) {
        // Both counts belong to the moment of the notification: the new rows are already placed
        // and the selection is already empty when the controller hears of the old paths.
        EXPECT_EQ(d.placedRows, 11u) << "the new layout is in place";
        EXPECT_EQ(d.selectedRows, 0u);
    }
    EXPECT_TRUE(table->initialReload());
}

TEST_F(CoreTableViewTest, UpdatesFromAChangeSetCarryTheSelectionAndDeselectDeletedRows) {
    table->allowsMultipleSelection = true;
    table->setIndexPathsForSelectedRows({makeIndexPath(0, 3), makeIndexPath(0, 5)});

    Store::Changes changes;
    changes.deleteRows = {makeIndexPath(0, 3)};
    changes.moveRows = {{makeIndexPath(0, 5), makeIndexPath(0, 0)}};
    // The controller's counts must describe the new table before apply() runs, since the table
    // reads them anew during the update. One row is deleted and the moved one stays in its
    // section, which gives 29.
    controller->rows = {29, 30, 30};
    changes.apply(*table);

    EXPECT_EQ(deselectedPaths(), std::vector<IndexPath>{makeIndexPath(0, 3)}) << "the old path of the deleted row";
    EXPECT_EQ(table->indexPathsForSelectedRows(), std::vector<IndexPath>{makeIndexPath(0, 0)}) << "moved, kept";
    EXPECT_EQ(table->numberOfRowsInSection(0), 29) << "a new snapshot";
    EXPECT_FALSE(table->updater()) << "let go once applied, with its index maps";
    EXPECT_TRUE(cellAt(makeIndexPath(0, 0))->isSelected());
    // New row 3 is old row 2, as the order is now 5 0 1 2 4, so the selection must not stick to
    // the number 3.
    EXPECT_FALSE(cellAt(makeIndexPath(0, 3))->isSelected());
    EXPECT_EQ(table->shouldScrollToInsertsOnNextUpdate(), CoreTableViewScrollToVisibleBehaviour::none());
    settle();
    // Waits for the row animations with an upper limit, because the consistency check is meant for
    // a table at rest.
    for (int i = 0; i < 200 && layout().isAnimating(); ++i)
        frames(1);
    expectConsistent();
}

TEST_F(CoreTableViewTest, PaddingTopMovesTheRowsAndTheSameValueTouchesNothing) {
    table->animateScroll(500, false);
    frames(1);
    // The check after it means something only if the scroll is still running at this point.
    ASSERT_FALSE(table->scrollAnimator()->action()->isDone());
    table->setPaddingTop(0, false);
    EXPECT_FALSE(table->scrollAnimator()->action()->isDone()) << "no scroll animation cancelled";

    // A scroll still running would move the offset again, so it is stopped before the positions
    // are measured.
    table->scrollAnimator()->cancel();
    table->setContentOffsetY(0);
    table->setPaddingTop(30, false);
    EXPECT_EQ(layout().paddingTop, 30);
    EXPECT_EQ(headerOf(0)->frame().minY(), 30);
    // The first row lies below the 30 points of padding and the 20-point header.
    EXPECT_EQ(cellAt(makeIndexPath(0, 0))->frame().minY(), 50);
}

TEST_F(CoreTableViewTest, TheTopClipIsInstalledOnlyOverTheSidebarMaterialAndFollowsTheVisibleSpacing) {
    table->updateMask();
    EXPECT_FALSE(table->layer()->mask()) << "an opaque face";

    auto sidebar = CoreFace::vibrantLight();
    ASSERT_EQ(sidebar->background.material, CoreFace::Material::sidebar);
    table->setFace(sidebar);
    table->setSpacingTop(40);
    table->updateMask();
    ASSERT_EQ(table->layer()->mask(), table->mask());
    const ui::Rect b = table->bounds();
    // The mask lives in the table's bounds, which move with scrolling, so its top is measured from
    // the bounds' own top and not from 0. It gives up 40 points of height in return and still ends
    // at the bottom edge.
    EXPECT_EQ(table->mask()->frame().minY(), b.minY() + table->visibleSpacingTop());
    EXPECT_EQ(table->visibleSpacingTop(), 40);
    EXPECT_EQ(table->mask()->frame().height(), b.height() - 40);

    table->setFace(CoreFace::light());
    // Changing the face takes the mask away by itself, with no call to updateMask() in between.
    EXPECT_FALSE(table->layer()->mask());
}

// The direction is 1 when the selection moves down or appears, -1 when it moves up or disappears,
// and 0 when it stays the same.
TEST_F(CoreTableViewTest, ASelectionChangeRecordsItsDirection) {
    struct DirectionCase {
        std::vector<IndexPath> from, to;
        int direction;
    };
    const IndexPath a = makeIndexPath(0, 1), b = makeIndexPath(0, 2);
    for (const auto& c : {DirectionCase{{}, {a}, 1}, DirectionCase{{a}, {}, -1}, DirectionCase{{a}, {b}, 1},
                          DirectionCase{{b}, {a}, -1}, DirectionCase{{a}, {a}, 0}, DirectionCase{{}, {}, 0}}) {
        // Setting the starting selection may record a direction of its own, so only the value
        // after the second call is read.
        table->setIndexPathsForSelectedRows(c.from);
        table->setIndexPathsForSelectedRows(c.to);
        EXPECT_EQ(table->selectionDirection(), c.direction);
    }
    table->selectingPrevious = true;
    // The loop ends with nothing selected, so choosing a row would give 1 as in the first case.
    // The flag turns it into -1.
    table->setIndexPathsForSelectedRows({b});
    EXPECT_EQ(table->selectionDirection(), -1) << "the command's direction wins";
}

} // namespace
} // namespace tarvel::corekit::tables
