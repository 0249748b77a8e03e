/*
 * Covers two buttons that draw through a shape layer. In the first the layer's alpha is the pose,
 * 1 for normal and 2 for selected, with a spring between them; the second turns its arrows while
 * it is both selected and disabled, and finishes the turn once enabled again. The tests change the
 * button's state, run manual springs or frames, and read back alpha, path and the shared display
 * link. Frames count as time at 60 a second, and one turn takes one second, so the number of
 * frames gives the angle.
 */
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/Shape.h"
#include "corekit/controls/CoreShapeButton.h"
#include "corekit/controls/CoreSyncButton.h"
#include "corekit/controls/tests/ManualFrames.h"
#include "corekit/windows/tests/ManualSprings.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/ui/DisplayLinkSource.h"

namespace tarvel::corekit {
namespace {

using namespace std::chrono_literals;

// A bar of a horizontal stroke across the middle of a 40 × 40 layer: a quarter turn makes it vertical.
ui::Path bar() {
    ui::Path path;
    // The stroke is centred on (20, 20), the middle of the layer, so turning it about the centre
    // keeps it inside.
    path.moveTo({10, 20});
    path.lineTo({30, 20});
    return path;
}

// Compares each measure within 0.01, because turned points pass through sine and cosine and rarely
// come out exact.
void expectNear(ui::Rect actual, ui::Rect expected, const char* what) {
    EXPECT_NEAR(actual.minX(), expected.minX(), 0.01) << what;
    EXPECT_NEAR(actual.minY(), expected.minY(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

TEST(CoreShapeButton, ShowsItsPoseAtOnceThenSpringsToTheSelectedPose) {
    test::ManualSprings springs;
    auto button = CoreShapeButton::create();
    auto& shape = *button->shapeLayer();
    shape.basePath = bar();
    shape.rotate = std::numbers::pi / 2;
    EXPECT_EQ(shape.alpha(), -1) << "not shown before it has a size";
    // Getting a size is what first shows the pose, so basePath and rotate have to be set before
    // this.
    button->setFrame(ui::Rect(0, 0, 40, 40));
    EXPECT_EQ(shape.alpha(), 1) << "first shown without a spring";
    EXPECT_EQ(shape.frame(), ui::Rect(0, 0, 40, 40));
    ASSERT_TRUE(shape.path());
    // At alpha 1 no rotation applies: the box spans x 10 to 30 at y = 20 and has no height.
    expectNear(shape.path()->boundingBox(), ui::Rect(10, 20, 20, 0), "normal pose");
    EXPECT_EQ(shape.strokeColor(), button->face()->buttonColor(*button));

    button->setSelected(true);
    EXPECT_TRUE(anim::AnimatableViewAnimator::Checker(button->shapeLayer()).isAnimating()) << "springs";
    springs.settle();
    EXPECT_NEAR(shape.alpha(), 2, 1e-3);
    // At alpha 2 the whole of rotate applies, and the same bar spans y 10 to 30 at x = 20 with no
    // width.
    expectNear(shape.path()->boundingBox(), ui::Rect(20, 10, 0, 20), "a quarter turn");
    EXPECT_EQ(shape.strokeColor(), button->face()->buttonColor(*button)) << "the selected colour";
}

TEST(CoreShapeButton, JumpsToThePoseWhileAnimationsAreDisabledOrTheSizeChanges) {
    test::ManualSprings springs;
    auto button = CoreShapeButton::create();
    button->setFrame(ui::Rect(0, 0, 40, 40));
    button->animationsDisabled = true;
    button->setSelected(true);
    // No spring is settled here, so alpha must already have arrived.
    EXPECT_EQ(button->shapeLayer()->alpha(), 2);

    button->animationsDisabled = false;
    button->setSelected(false); // a spring starts
    // The size changes while the spring from 2 to 1 is under way. It has to end at the goal, as a
    // pose caught halfway would be drawn for the old size.
    button->setFrame(ui::Rect(0, 0, 60, 30));
    EXPECT_FALSE(anim::AnimatableViewAnimator::Checker(button->shapeLayer()).isAnimating());
    EXPECT_EQ(button->shapeLayer()->alpha(), 1);
    // The jump made for the resize must leave the caller's own setting as it was.
    EXPECT_FALSE(button->animationsDisabled);
    EXPECT_EQ(button->shapeLayer()->frame(), ui::Rect(0, 0, 60, 30));

    button->shapeSize = ui::Size{21, 21};
    button->layoutShapeLayer();
    // (60 - 21) / 2 = 19.5 becomes 19 and (30 - 21) / 2 = 4.5 becomes 4, which keeps the frame on
    // whole points.
    EXPECT_EQ(button->shapeLayer()->frame(), ui::Rect(19, 4, 21, 21)) << "centred, offsets rounded down";
}

TEST(CoreShapeButton, AHandlerRebuildsThePathInsteadOfTheRotation) {
    auto button = CoreShapeButton::create();
    std::vector<double> seen;
    button->shapeLayer()->rotate = 1;
    button->shapeLayer()->basePath = bar();
    button->shapeLayer()->handler = [&](CoreShapeButton::ShapeLayer& layer) { seen.push_back(layer.alpha()); };
    button->setFrame(ui::Rect(0, 0, 40, 40));
    // One layout calls the handler once, with the normal pose.
    EXPECT_EQ(seen, (std::vector<double>{1}));
    // This handler sets no path, so any path found here would come from the rotation of basePath.
    EXPECT_FALSE(button->shapeLayer()->path()) << "the rotation did not run";
}

// A sync button of the side in a window-less host view.
std::shared_ptr<CoreSyncButton> syncButtonIn(CoreKitView& host, double side) {
    auto button = CoreSyncButton::create();
    host.addSubview(button);
    button->setFrame(ui::Rect(0, 0, side, side));
    return button;
}

TEST(CoreSyncButton, TurnsHalfATurnInHalfASecondAndStopsUpright) {
    test::ManualFrames frames;
    auto host = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    auto button = syncButtonIn(*host, 40);
    ASSERT_TRUE(button->shapeLayer()->path());
    // The resting box is the reference for both the mirrored half turn and the final upright pose.
    const ui::Rect still = button->shapeLayer()->path()->boundingBox();
    EXPECT_EQ(button->shapeLayer()->fillColor(), button->face()->buttonColor(*button));

    button->setSelected(true);
    EXPECT_FALSE(button->isSpinning()) << "selected alone is not a running sync";
    // Selected and disabled together mean that a sync is running, so the turn starts with this
    // second change.
    button->setEnabled(false);
    ASSERT_TRUE(button->isSpinning());
    frames.run(30);
    const ui::Rect half = button->shapeLayer()->path()->boundingBox();
    // Turned by π about (20, 20): the box mirrors through the centre.
    expectNear(half, ui::Rect(40 - still.maxX(), 40 - still.maxY(), still.width(), still.height()), "half a turn");

    button->setEnabled(true);
    // Three frames bring the turn to 33 / 60 = 0.55 s, so the button is still spinning. The 30
    // after them reach 1.05 s, past the full turn at 1 s.
    frames.run(3);
    EXPECT_TRUE(button->isSpinning()) << "it finishes the turn first";
    frames.run(30);
    EXPECT_FALSE(button->isSpinning());
    expectNear(button->shapeLayer()->path()->boundingBox(), still, "at rest exactly upright");
    EXPECT_TRUE(anim::DisplayLinkManager::shared().isPaused());
}

// Frames slower than the upright pose's tolerance lasts (a loaded machine's software renderer): the first frame past
// upright after the sync ends is the last, and a sync begun again during the finishing turn keeps it turning.
TEST(CoreSyncButton, SlowFramesStopAtTheFirstPassThroughUprightAndANewSyncKeepsItTurning) {
    test::ManualFrames frames;
    auto host = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    auto button = syncButtonIn(*host, 40);
    const ui::Rect still = button->shapeLayer()->path()->boundingBox();
    button->setSelected(true);
    button->setEnabled(false);
    frames.run(30); // half a turn
    button->setEnabled(true);
    // 45 ms frames pass upright at 0.995 s and 1.040 s, never within the tolerance after it.
    frames.run(11, 45ms);
    // The time is now 0.5 + 11 × 0.045 = 0.995 s. The next frame lands at 1.040 s, so stopping has
    // to rest on having passed upright, not on a frame that happens to fall near it.
    EXPECT_TRUE(button->isSpinning()) << "just short of upright";
    frames.run(1, 45ms);
    EXPECT_FALSE(button->isSpinning()) << "upright was passed";
    expectNear(button->shapeLayer()->path()->boundingBox(), still, "at rest exactly upright");

    button->setEnabled(false);
    frames.run(30);
    button->setEnabled(true);
    frames.run(3);
    // Disabled again during the finishing turn, the button must forget the pending stop.
    button->setEnabled(false);
    // Two seconds of frames pass upright twice, so a stop left over from the earlier enable would
    // show.
    frames.run(120);
    EXPECT_TRUE(button->isSpinning()) << "the new sync turns past upright";
    button->setEnabled(true);
    // One turn and one frame more pass upright once from whatever angle the spinner has reached.
    frames.run(61);
    EXPECT_FALSE(button->isSpinning());
}

// A sync that starts before the bar's layout sized the button: it turns and rests as a button of its final size.
TEST(CoreSyncButton, ASpinnerSizedWhileTurningRestsUprightInItsNewBounds) {
    test::ManualFrames frames;
    auto host = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    auto button = syncButtonIn(*host, 20);
    button->setSelected(true);
    button->setEnabled(false);
    ASSERT_TRUE(button->isSpinning());
    frames.run(5);
    button->setFrame(ui::Rect(0, 0, 40, 40));
    // 5 + 25 frames make half a second in all, so the resize may neither restart nor delay the
    // turn.
    frames.run(25);
    // The upright arrow is built anew from the final bounds, because the path seen before the
    // resize was made for a side of 20 and has another centre.
    const ui::Path still = Shape::syncArrowPath(button->shapeLayer()->bounds(), button->drawingHeight(), 2);
    const ui::Rect upright = still.boundingBox();
    const ui::Rect half = button->shapeLayer()->path()->boundingBox();
    expectNear(half, ui::Rect(40 - upright.maxX(), 40 - upright.maxY(), upright.width(), upright.height()),
               "half a turn about the new centre");

    button->setEnabled(true);
    // 40 frames more bring the turn from 0.5 s to about 1.17 s, past upright at 1 s.
    frames.run(40);
    ASSERT_FALSE(button->isSpinning());
    expectNear(button->shapeLayer()->path()->boundingBox(), upright, "at rest upright in the new bounds");
}

// A software renderer redraws the whole window for each frame that changes anything: two spinners started apart
// move 24 times a second, both in the same frames, and leave the frames between untouched.
TEST(CoreSyncButton, TwoSpinnersMoveInTheSamePosesAndNotInTheFramesBetween) {
    test::ManualFrames frames;
    auto host = CoreKitView::create(ui::Rect(0, 0, 100, 100));
    auto first = syncButtonIn(*host, 40), second = syncButtonIn(*host, 40);
    first->setSelected(true);
    first->setEnabled(false);
    // The second spinner starts seven frames late, so poses counted from each button's own start
    // would fall in different frames.
    frames.run(7);
    second->setSelected(true);
    second->setEnabled(false);
    std::vector<int> firstMoved, secondMoved;
    for (int frame = 0; frame < 60; ++frame) {
        // The paths are taken before the frame runs, so a difference afterwards belongs to that
        // very frame.
        const auto firstPath = first->shapeLayer()->path(), secondPath = second->shapeLayer()->path();
        frames.run(1);
        if (first->shapeLayer()->path() != firstPath)
            firstMoved.push_back(frame);
        if (second->shapeLayer()->path() != secondPath)
            secondMoved.push_back(frame);
    }
    // 60 / 24 = 2.5, so poses come two or three frames apart and the frames between must leave the
    // path alone.
    EXPECT_EQ(firstMoved.size(), 24u) << "poses in a second of 60 frames";
    EXPECT_EQ(firstMoved, secondMoved) << "the same frames";
}

TEST(CoreSyncButton, AReleasedSpinnerStopsItsLink) {
    test::ManualFrames frames;
    std::weak_ptr<CoreSyncButton> weak;
    {
        // There is no host view here, since a superview could be a second owner and keep the
        // button alive past the brace.
        auto button = CoreSyncButton::create();
        weak = button;
        button->setFrame(ui::Rect(0, 0, 40, 40));
        button->setSelected(true);
        button->setEnabled(false);
        ASSERT_TRUE(button->isSpinning());
        EXPECT_FALSE(anim::DisplayLinkManager::shared().isPaused());
    }
    EXPECT_TRUE(weak.expired());
    // One frame may pass after the release before the link has to be paused.
    frames.run(1);
    EXPECT_TRUE(anim::DisplayLinkManager::shared().isPaused());
}

} // namespace
} // namespace tarvel::corekit
