#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CorePanGestureRecognizer.h"
#include "corekit/controls/CoreButton.h"
#include "corekit/tables/tests/TableTestSupport.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/ui/Haptics.h"
#include "platform/ui/Layer.h"

namespace tarvel::corekit::tables {
namespace {

using State = CorePanGestureRecognizer::State;
using SwipeAction = CoreTableViewCell::SwipeAction;
using SwipeView = CoreTableViewCell::SwipeView;

// Twenty 44-point rows in a 400-point-wide table; the row under test is the third. Haptic taps are counted and
// every handler run is logged with its row.
class SwipeTest : public test::RowsTableTest {
protected:
    void SetUp() override {
        RowsTableTest::SetUp();
        previousHaptics =
            ui::Haptics::setPerformer([this](ui::Haptics::Pattern, ui::Haptics::PerformanceTime) { ++taps; });
        table->setFrame(ui::Rect(0, 0, 400, 480));
        controller->rows = {20};
        table->reloadData(false, 0);
        row = cellAt(makeIndexPath(0, 2));
        ASSERT_TRUE(row);
    }
    void TearDown() override {
        ui::Haptics::setPerformer(previousHaptics);
        RowsTableTest::TearDown();
    }

    std::shared_ptr<SwipeAction> action(std::optional<std::string> text, std::string imageId = "toggle-unread.swipe",
                                        bool selected = false) {
        return std::make_shared<SwipeAction>(
            imageId, selected, std::move(text),
            [this](SwipeAction& a, CoreTableViewCell& c, SwipeAction::Completion done) {
                handled.push_back({&a, &c});
                done();
            });
    }
    // A new pan whose first movement is dx, at the point of the row (its middle unless given), offered to the row.
    std::shared_ptr<ui::Responder> offer(double dx, std::optional<ui::Point> at = std::nullopt) {
        pan = CorePanGestureRecognizer::create();
        const ui::Rect b = row->bounds();
        pan->setLocationInWindow(row->convertPointToView(at.value_or(ui::Point(b.midX(), b.midY())), nullptr));
        pan->setTranslation(ui::Point(dx, 0), row.get());
        return row->navigationPanHandlerFor(*pan);
    }
    void send(State state, double dx) {
        pan->setTranslation(ui::Point(dx, 0), row.get());
        pan->setState(state);
        row->handleNavigationPan(*pan);
    }
    // A pan the row takes: began, moved to dx in one step, and ended with the state.
    void swipe(double dx, State end = State::ended) {
        const double first = dx > 0 ? 1 : -1;
        ASSERT_EQ(offer(first), row);
        send(State::began, first);
        send(State::changed, dx);
        send(end, dx);
    }
    double offset() const { return row->swipeOffset(); }
    void advance(double seconds) {
        clock.advance(std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds)));
        test::drainMainQueue();
    }
    std::vector<std::shared_ptr<SwipeView>> panels() const {
        std::vector<std::shared_ptr<SwipeView>> found;
        for (const auto& view : row->contentView()->subviews())
            if (auto panel = std::dynamic_pointer_cast<SwipeView>(view))
                found.push_back(panel);
        return found;
    }
    // At rest, the swipe over: no offset, no panels, a fresh state and a table no longer busy.
    void expectIdle(const std::weak_ptr<CoreTableViewCell::SwipeInfo>& swipe) {
        EXPECT_EQ(offset(), 0);
        EXPECT_TRUE(panels().empty());
        EXPECT_TRUE(swipe.expired()) << "the swipe's state was let go";
        EXPECT_FALSE(table->activeSwipe());
        EXPECT_FALSE(table->isBusy());
    }

    struct Run {
        SwipeAction* action;
        CoreTableViewCell* cell;
    };
    std::vector<Run> handled;
    int taps = 0;
    ui::Haptics::Performer previousHaptics;
    std::shared_ptr<CoreTableViewCell> row;
    std::shared_ptr<CorePanGestureRecognizer> pan;
};

TEST_F(SwipeTest, APanIsTakenOnlyWhenItStartsInsideTheRowTowardsASideWithAnAction) {
    controller->trailingSwipe = action("Star");
    struct Case {
        const char* name;
        double dx;
        std::optional<ui::Point> at;
        bool taken;
    };
    const Case cases[] = {
        {"rightwards, where there is no action: the columns pan", 10, std::nullopt, false},
        {"no movement along x", 0, std::nullopt, false},
        {"leftwards, but starting above the row", -10, ui::Point(200, -5), false},
        {"leftwards inside the row", -10, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = row->swipeInfo();
        const auto handler = offer(c.dx, c.at);
        EXPECT_EQ(handler == row, c.taken);
        if (!c.taken) {
            EXPECT_FALSE(handler) << "the chain above the table has no handler either";
            EXPECT_EQ(row->swipeInfo(), before);
            EXPECT_FALSE(table->isBusy());
            continue;
        }
        const auto& info = row->swipeInfo();
        EXPECT_NE(info, before);
        EXPECT_EQ(table->activeSwipe(), info);
        EXPECT_TRUE(table->isBusy());
        ASSERT_TRUE(info->trailingView);
        EXPECT_EQ(info->trailingView->superview(), row->contentView());
        EXPECT_FALSE(info->leadingView) << "no action, no panel";
    }
}

TEST_F(SwipeTest, TheOfferedRowBuildsAPanelOutsideItsContentOnEachSide) {
    controller->leadingSwipe = action("Read", "toggle-unread.swipe", true);
    controller->trailingSwipe = action(std::nullopt, "template.browser");
    ASSERT_EQ(offer(5), row);
    EXPECT_EQ(controller->swipeQuestions.size(), 2u) << "each side asked once";
    const auto& info = row->swipeInfo();
    ASSERT_TRUE(info->leadingView && info->trailingView);
    EXPECT_EQ(info->leadingView->frame(), ui::Rect(-400, 0, 400, 44));
    EXPECT_EQ(info->trailingView->frame(), ui::Rect(400, 0, 400, 44));
    EXPECT_EQ(info->leadingView->image()->frame(), ui::Rect(330, 5, 70, 34)) << "next to the content's left edge";
    EXPECT_EQ(info->trailingView->image()->frame(), ui::Rect(0, 5, 70, 34));
    EXPECT_EQ(info->leadingView->image()->drawingHandlerIdentifier, "toggle-unread.swipe");
    EXPECT_TRUE(info->leadingView->image()->state() & roles::Control::selected);
    EXPECT_FALSE(info->trailingView->image()->state() & roles::Control::selected);
    EXPECT_NEAR(info->leadingView->background()->alpha(), 0.33, 1e-6);
    EXPECT_FALSE(row->contentView()->layer()->masksToBounds()) << "the panels show once the content moves";
    EXPECT_FALSE(info->leadingView->hitTest(ui::Point(350, 20))) << "a panel takes no clicks";

    std::weak_ptr<CoreTableViewCell::SwipeInfo> weak = info;
    row->resetSwipe(row->swipeInfo());
    expectIdle(weak);
}

TEST_F(SwipeTest, ARowOnTheMoveOrOutsideTheTablesRowsOffersNothing) {
    controller->leadingSwipe = action("Read");
    {
        anim::AnimatableViewAnimator move(row);
        move.setFrame(row->frame().offsetBy(0, 30));
    }
    EXPECT_FALSE(offer(10)) << "moved by a spring";
    settle();
    EXPECT_EQ(offer(10), row) << "at rest again";
    row->resetSwipe(row->swipeInfo());

    table->tableLayout().enqueueCell(row);
    EXPECT_FALSE(offer(10)) << "pooled: no index path";
    EXPECT_TRUE(controller->swipeQuestions.size() == 2u) << "the delegate was asked only for the row at rest";
}

TEST_F(SwipeTest, PastSeventyPointsTheSideArmsWithOneTapAndAFullPanel) {
    controller->leadingSwipe = action("Read");
    ASSERT_EQ(offer(1), row);
    send(State::began, 1);
    const auto& info = row->swipeInfo();
    const auto& panel = info->leadingView->background();
    struct Step {
        double dx;
        bool ready;
        int taps;
        double alpha;
    };
    const Step steps[] = {
        {70, false, 0, 0.33}, {70.5, true, 1, 1.0}, {90, true, 1, 1.0}, {60, false, 1, 0.33}, {80, true, 2, 1.0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "at " << s.dx);
        send(State::changed, s.dx);
        frames(120);
        EXPECT_EQ(info->leadingReady(), s.ready);
        EXPECT_FALSE(info->trailingReady());
        EXPECT_EQ(taps, s.taps);
        EXPECT_NEAR(panel->alpha(), s.alpha, 1e-3);
    }
    send(State::changed, -80);
    EXPECT_FALSE(info->leadingReady());
    EXPECT_TRUE(info->trailingReady()) << "armed, but with nothing to run";
    EXPECT_EQ(taps, 2) << "no action on that side: no tap";
}

TEST_F(SwipeTest, BeyondSeventyPointsTheContentStretchesLessAndLess) {
    controller->leadingSwipe = action("Read");
    controller->trailingSwipe = action("Star");
    ASSERT_EQ(offer(1), row);
    send(State::began, 1);
    struct Case {
        double dx, offset;
    };
    // 70 + (0.55·100·400) / (0.55·100 + 400) for a 170-point pull on the 400-point row.
    const Case cases[] = {{50, 50}, {70, 70}, {170, 118.3516}, {-170, -118.3516}, {-30, -30}};
    for (const auto& c : cases) {
        send(State::changed, c.dx);
        EXPECT_NEAR(offset(), c.offset, 1e-3) << c.dx;
        EXPECT_EQ(row->contentView()->frame().origin, ui::Point(0, 0)) << "only the sublayer transform moves";
    }
}

TEST_F(SwipeTest, ALabelledActionRunsAtOnceSettlesOpenAndReturnsAfterAFifthOfASecond) {
    controller->leadingSwipe = action("Read");
    swipe(120);
    std::weak_ptr<CoreTableViewCell::SwipeInfo> info = row->swipeInfo();
    ASSERT_EQ(handled.size(), 1u) << "run on release";
    EXPECT_EQ(handled[0].action, controller->leadingSwipe.get());
    EXPECT_EQ(handled[0].cell, row.get());
    frames(300);
    EXPECT_NEAR(offset(), 70, 0.01) << "held open at the reveal width";
    EXPECT_EQ(row->swipeInfo(), info.lock());
    EXPECT_TRUE(table->isBusy());

    advance(0.19);
    frames(60);
    EXPECT_NEAR(offset(), 70, 0.01) << "still open before 0.2 s";
    advance(0.01);
    frames(300);
    expectIdle(info);
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(SwipeTest, AnUnlabelledActionRunsAndTheRowSpringsStraightBack) {
    controller->trailingSwipe = action(std::nullopt, "template.browser");
    swipe(-120);
    std::weak_ptr<CoreTableViewCell::SwipeInfo> info = row->swipeInfo();
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_TRUE(info.lock()->leadingView == nullptr);
    frames(300); // no clock time passes
    expectIdle(info);
}

TEST_F(SwipeTest, AReleaseBelowTheThresholdOrACancelReturnsWithoutTheHandler) {
    controller->leadingSwipe = action("Read");
    struct Case {
        const char* name;
        double dx;
        State end;
    };
    const Case cases[] = {{"released at 50", 50, State::ended},
                          {"released past 70 towards the side without an action", -120, State::ended},
                          {"cancelled while armed", 120, State::cancelled},
                          {"failed while armed", 120, State::failed}};
    controller->trailingSwipe = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dx < 0) {
            // Taken leftwards only with a trailing panel; it then offers nothing to run past 70.
            controller->trailingSwipe = action("Star");
            ASSERT_EQ(offer(-1), row);
            row->swipeInfo()->trailing = nullptr;
            send(State::began, -1);
            send(State::changed, c.dx);
            send(c.end, c.dx);
        } else {
            swipe(c.dx, c.end);
        }
        std::weak_ptr<CoreTableViewCell::SwipeInfo> info = row->swipeInfo();
        frames(300);
        EXPECT_TRUE(handled.empty());
        expectIdle(info);
    }
}

TEST_F(SwipeTest, ARowHalfOutOfViewScrollsFullyIntoViewWhenTheSwipeBegins) {
    controller->leadingSwipe = action("Read");
    table->setContentOffsetY(46); // row 11 (504 to 548, below the section header) half below the bottom edge
    row = cellAt(makeIndexPath(0, 11));
    ASSERT_TRUE(row);
    const double start = table->bounds().minY();
    ASSERT_EQ(offer(1), row);
    send(State::began, 1);
    EXPECT_EQ(table->bounds().minY(), start) << "the column is on screen: animated";
    for (int i = 0; i < 600 && table->bounds().minY() != 548 - 480; ++i)
        frames(1);
    EXPECT_EQ(table->bounds().minY(), 548 - 480) << "the row's bottom at the table's bottom, no margin";
}

TEST_F(SwipeTest, ANewSwipeDuringTheReturnStopsItWhereItIsAndTheOldOneDoesNothing) {
    controller->leadingSwipe = action("Read");
    swipe(120);
    std::weak_ptr<CoreTableViewCell::SwipeInfo> old = row->swipeInfo();
    frames(300);
    advance(0.2);
    frames(4);
    const double midway = offset();
    ASSERT_GT(midway, 1);
    ASSERT_LT(midway, 69);

    ASSERT_EQ(offer(1), row);
    const auto current = row->swipeInfo();
    EXPECT_TRUE(old.expired()) << "the old state and its panels are gone";
    send(State::began, 1);
    frames(300);
    EXPECT_EQ(offset(), midway) << "stopped where it stood";
    EXPECT_EQ(row->swipeInfo(), current) << "the old return's reset did nothing";
    EXPECT_EQ(panels().size(), 1u);
    EXPECT_EQ(table->activeSwipe(), current);
}

TEST_F(SwipeTest, ARowReusedWhileSettlingShowsNoOffsetAndNoPanels) {
    controller->leadingSwipe = action("Read");
    swipe(120);
    std::weak_ptr<CoreTableViewCell::SwipeInfo> info = row->swipeInfo();
    frames(3);
    ASSERT_GT(offset(), 70);
    table->tableLayout().enqueueCell(row);
    const auto fresh = row->swipeInfo();
    expectIdle(info);
    frames(300);
    advance(0.2);
    frames(300);
    EXPECT_EQ(offset(), 0) << "no spring and no return moved it after the reuse";
    EXPECT_EQ(row->swipeInfo(), fresh);
}

} // namespace
} // namespace tarvel::corekit::tables
