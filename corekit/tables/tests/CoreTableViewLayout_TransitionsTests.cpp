// The whole-list transitions: the springs of the cascade, the fades, and where the leaving rows end up.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {
namespace {

using Configuration = anim::Animator::Configuration;

// The spring a view's frame or alpha run uses, as (stiffness, dampiness); none when it does not run.
template <typename T>
std::optional<std::pair<double, double>> springOf(anim::Animator::View::Map& map, const ui::View& view) {
    // The map hands out a view's run under a common base, whatever value it animates. The cast
    // gives null when there is no run or when the run animates another type, so asking with the
    // wrong T reads as not running.
    auto run = std::dynamic_pointer_cast<anim::Animator::View::Base<T>>(map.current(view));
    if (!run || !run->isRunning() || !run->animator)
        return std::nullopt;
    return std::pair{run->animator->stiffness(), run->animator->dampiness()};
}
// A move that keeps the size runs on the origin.
std::optional<std::pair<double, double>> frameSpring(const ui::View& view) {
    auto& map = anim::Animator::View::geometryAnimations();
    if (auto origin = springOf<ui::Point>(map, view))
        return origin;
    return springOf<ui::Rect>(map, view);
}
// Fades live in a map of their own, so a view can move and fade at once on different springs.
std::optional<std::pair<double, double>> alphaSpring(const ui::View& view) {
    return springOf<double>(anim::Animator::View::alphaAnimations(), view);
}

class ListTransitionTest : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        controller->headerless = {0};
        controller->rows = {4};
    }
    void TearDown() override {
        // The standard defaults outlive the test; a preference left at false would give later
        // animated reloads the zero spring.
        platform::UserDefaults::standard()->removeObject(anim::kAnimatorListLoadingKey);
        RowsTableTest::TearDown();
    }
    // The placed rows, top first.
    std::vector<std::shared_ptr<CoreTableViewCell>> rowsTopFirst() {
        std::vector<std::shared_ptr<CoreTableViewCell>> rows;
        // Rows without a placed cell are skipped, so an index into the result is sure to equal the
        // row number only when its size matches the row count.
        for (std::int64_t r = 0; r < controller->rows[0]; ++r)
            if (auto cell = cellAt(makeIndexPath(0, r)))
                rows.push_back(cell);
        return rows;
    }
};

TEST_F(ListTransitionTest, TheListSpringFollowsThePresetAndThePreference) {
    table->reloadData(false, 0);
    // Fetched before the animated reload, which gives row 0 to an arriving cell and leaves this
    // one unregistered while it moves out.
    const auto leaving = cellAt(makeIndexPath(0, 0));
    table->reloadData(true, 1);
    const auto spring = frameSpring(*leaving);
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->first, 250);
    // Critical damping at unit mass is 2 × √stiffness, and the preset takes 0.8 of it: 0.8 × 2 ×
    // √250 = 25.298. An arriving row keeps the same ratio to its own stiffness.
    EXPECT_NEAR(spring->second, 25.298221281347036, 1e-9);
    const auto arriving = rowsTopFirst();
    ASSERT_EQ(arriving.size(), 4u);
    ASSERT_TRUE(frameSpring(*arriving[3]));
    EXPECT_NEAR(frameSpring(*arriving[3])->second, 0.8 * 2 * std::sqrt(frameSpring(*arriving[3])->first), 1e-9);
    settle();

    platform::UserDefaults::standard()->set(platform::PropertyValue(false), anim::kAnimatorListLoadingKey);
    table->reloadData(true, 1);
    ASSERT_TRUE(frameSpring(*rowsTopFirst()[0]));
    EXPECT_EQ(frameSpring(*rowsTopFirst()[0])->first, 0);
    EXPECT_EQ(frameSpring(*rowsTopFirst()[0])->second, 0) << "zero spring, ratio 1";
    frames(2);
    EXPECT_EQ(rowsTopFirst()[1]->layer()->frame().minY(), 44) << "the zero spring puts the rows in place at once";
    EXPECT_FALSE(layout().preparingAppearing);
}

TEST_F(ListTransitionTest, ArrivingRowsCascadeOnSofterSpringsFromEitherEdge) {
    table->reloadData(false, 0);
    struct Case {
        int edge;
        std::vector<double> stiffness; // top row first
        std::vector<double> startY;
    };
    const double h = 480;
    // From the bottom the top row gets the full 400 and each row below it 50 less, all shifted
    // down by 0.618 × 480 = 296.64. From the top the last row gets the full 400 and each row above
    // it 25 less. The shift up is then 0.618 of the height plus the distance from the row's own
    // top to the end of the last row: 0.618 × 524 = 323.83 for row 3, 0.618 × 656 = 405.41 for row
    // 0, so upper rows come from farther away.
    for (const Case& c : std::vector<Case>{
             {2, {400, 350, 300, 250}, {0.618 * h, 44 + 0.618 * h, 88 + 0.618 * h, 132 + 0.618 * h}},
             {0,
              {325, 350, 375, 400},
              {-0.618 * (h + 132 + 44), 44 - 0.618 * (h + 88 + 44), 88 - 0.618 * (h + 44 + 44),
               132 - 0.618 * (h + 44)}},
         }) {
        table->reloadData(false, 0);
        layout().animateAppearing(c.edge, 400, std::nullopt);
        const auto rows = rowsTopFirst();
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto spring = frameSpring(*rows[i]);
            ASSERT_TRUE(spring) << c.edge << " row " << i;
            EXPECT_DOUBLE_EQ(spring->first, c.stiffness[i]) << c.edge << " row " << i;
            EXPECT_DOUBLE_EQ(spring->second, 2 * std::sqrt(c.stiffness[i])) << "no ratio given: critical";
            EXPECT_NEAR(rows[i]->layer()->frame().minY(), c.startY[i], 1e-9) << c.edge << " row " << i;
            ASSERT_TRUE(alphaSpring(*rows[i]));
            // The fade takes no part in the cascade: it runs on the stiffness passed in, whatever
            // the row's move uses.
            EXPECT_EQ(alphaSpring(*rows[i])->first, 400);
            EXPECT_EQ(rows[i]->layer()->alpha(), 0);
        }
        EXPECT_FALSE(layout().preparingAppearing);
        EXPECT_TRUE(layout().appearing);
        EXPECT_TRUE(table->isBusy());
        settle();
        EXPECT_EQ(rowsTopFirst()[2]->layer()->frame().minY(), 88);
        EXPECT_EQ(rowsTopFirst()[2]->layer()->alpha(), 1);
    }
}

TEST_F(ListTransitionTest, AnEmptyTableAndAHalfFadedRow) {
    controller->rows = {0};
    table->reloadData(false, 0);
    // Without rows no spring starts, so neither the preparing flag nor the busy state may be left
    // on, waiting for one to end.
    layout().animateAppearing(2, std::nullopt, std::nullopt);
    EXPECT_FALSE(layout().preparingAppearing);
    EXPECT_FALSE(table->isBusy());

    controller->rows = {4};
    table->reloadData(false, 0);
    const auto row = cellAt(makeIndexPath(0, 1));
    // Half alpha on the layer acts as a fade under way. The new fade goes on from 0.5; starting
    // over at 0 would make the row blink.
    row->layer()->setAlpha(0.5);
    table->animateAppearing(CoreScrollView::RectEdge::maxX, 500, 1); // the presentation hook
    EXPECT_EQ(row->layer()->alpha(), 0.5);
    ASSERT_TRUE(alphaSpring(*row));
    // Row 0 has the full 500, as in the cascade from the bottom; from the top edge the last of the
    // four rows would have it.
    EXPECT_EQ(frameSpring(*cellAt(makeIndexPath(0, 0)))->first, 500);
    settle();
    EXPECT_EQ(row->layer()->alpha(), 1);
}

TEST_F(ListTransitionTest, LeavingRowsArePooledAtOnceOffScreenAndElseWhenTheirMoveEnds) {
    controller->rows = {20};
    table->reloadData(false, 0);
    table->setContentOffsetY(100);
    layout().layoutVisibleViews(false);
    const auto offScreen = cellAt(makeIndexPath(0, 12)); // 528...572, below the bounds 100...580
    const auto onScreen = cellAt(makeIndexPath(0, 5));   // 220...264
    ASSERT_TRUE(offScreen && onScreen);
    offScreen->setFrame(ui::Rect(0, 600, 320, 44)); // moved away, as a running update leaves it
    layout().animateDisappearing(0);
    EXPECT_TRUE(offScreen->isHidden()) << "outside the bounds: pooled at once";
    EXPECT_FALSE(frameSpring(*offScreen));
    EXPECT_FALSE(onScreen->isHidden());
    EXPECT_EQ(onScreen->layer()->frame().minY(), 220 - 100) << "kept in place once the offset goes to the top";
    ASSERT_TRUE(frameSpring(*onScreen));
    // The registry is empty at once although the row still moves, which leaves the index paths
    // free for arriving rows. Only the end of the move pools the view.
    EXPECT_TRUE(layout().cellForIndexPath().empty());
    frames(600);
    EXPECT_TRUE(onScreen->isHidden());
    EXPECT_EQ(pooledCells(), table->contentView()->subviews().size());
}

TEST_F(ListTransitionTest, AnyEdgeButTheTopLeavesThroughTheBottomAndEveryViewEndsPooled) {
    controller->rows = {6};
    table->reloadData(false, 0);
    const auto rows = rowsTopFirst();
    layout().animateDisappearing(1);
    for (const auto& row : rows) {
        ASSERT_TRUE(frameSpring(*row));
        EXPECT_FALSE(row->isHidden());
    }
    // The leaving rows' own runs end when they reach the bottom.
    frames(600);
    for (const auto& row : rows) {
        EXPECT_TRUE(row->isHidden());
        EXPECT_EQ(row->frame().minY(), 480) << "the bottom of the visible area";
    }
    EXPECT_EQ(pooledCells(), rows.size());

    // A row already on the target line has no move to wait for: the bounds last taken end at its top.
    table->reloadData(false, 0);
    const auto atTarget = cellAt(makeIndexPath(0, 5));
    atTarget->setFrame(ui::Rect(0, 470, 320, 44));
    // The target line is the end of these bounds, now 470, exactly where the row was put. With no
    // distance to cover no run starts, so no run's end could pool the view and it has to happen
    // directly.
    layout().bounds = ui::Rect(0, 0, 320, 470);
    layout().animateDisappearing(2);
    EXPECT_TRUE(atTarget->isHidden());
    EXPECT_FALSE(frameSpring(*atTarget));
    frames(600);
    EXPECT_EQ(pooledCells(), table->contentView()->subviews().size());
}

TEST_F(ListTransitionTest, AnAnimatedReloadPlaysBothAndIsBusyUntilTheRowsRest) {
    table->reloadData(false, 0);
    const auto old = cellAt(makeIndexPath(0, 0));
    controller->rows = {3};
    table->reloadData(true, -1);
    EXPECT_TRUE(frameSpring(*old)) << "the old rows leave";
    EXPECT_LT(rowsTopFirst()[0]->layer()->frame().minY(), 0) << "direction -1: the new rows come from the top";
    EXPECT_TRUE(table->isBusy());
    frames(600);
    EXPECT_FALSE(table->isBusy());
    EXPECT_EQ(rowsTopFirst()[1]->frame().minY(), 44);
    expectConsistent();
}

} // namespace
} // namespace tarvel::corekit::tables
