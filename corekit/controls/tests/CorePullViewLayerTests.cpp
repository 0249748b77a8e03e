/*
 * Exercises a pull indicator that draws a bar growing with the drag, bends it into a chevron past
 * the trigger and taps once for each crossing. Most cases call setDrag on the view, after which a
 * spring carries the shape layer's alpha, which doubles as its own drag, towards a goal while
 * manual frames advance it. The first case writes alpha directly, so geometry is checked apart
 * from motion. The view clamps its drag to 1, but the shape's runs on to 2, where the chevron is
 * complete.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/base/CoreFace.h"
#include "corekit/controls/CorePullViewLayer.h"
#include "corekit/controls/tests/HapticTaps.h"
#include "corekit/controls/tests/ManualFrames.h"

namespace tarvel::corekit {
namespace {

using Direction = CorePullViewLayer::Direction;

using test::HapticTaps;

// Takes the first point of each element, which is the end point of a move or a line, so a
// three-element path compares as three points.
std::vector<ui::Point> points(const ui::Path& path) {
    std::vector<ui::Point> result;
    for (const auto& element : path.elements())
        result.push_back(element.points[0]);
    return result;
}

TEST(CorePullViewLayer, TheShapeIsABarUpToTheTriggerAndBendsIntoAChevronPastIt) {
    // The numbers follow the drag: line width is 2 + drag and opacity is drag / 2. At drag 2 the
    // ends sit 18 and the tip 36 off the centre line, so next puts the tip at 30 + 36 = 66 and
    // previous at 30 - 36 = -6, both outside the 60-high bounds.
    struct PullCase {
        Direction direction;
        double drag;
        std::vector<ui::Point> points;
        double lineWidth;
        float opacity;
    };
    // The shape's bounds are 60 × 60, centred on (30, 30).
    const PullCase cases[] = {
        {Direction::next, 0, {{30, 30}, {30, 30}, {30, 30}}, 2, 0},
        {Direction::next, 1, {{20, 30}, {30, 30}, {40, 30}}, 3, 0.5},
        {Direction::next, 2, {{10, 48}, {30, 66}, {50, 48}}, 4, 1},
        {Direction::previous, 1, {{20, 30}, {30, 30}, {40, 30}}, 3, 0.5},
        {Direction::previous, 2, {{10, 12}, {30, -6}, {50, 12}}, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drag " << c.drag
                                        << (c.direction == Direction::next ? " next" : " previous"));
        auto pull = CorePullViewLayer::create();
        pull->setDirection(c.direction);
        auto& shape = *pull->shapeLayer();
        shape.setAlpha(c.drag); // what the spring writes
        EXPECT_EQ(shape.drag(), c.drag);
        ASSERT_TRUE(shape.path());
        EXPECT_EQ(points(*shape.path()), c.points);
        EXPECT_EQ(*shape.path(), shape.pathForDrag(c.drag)) << "a function of the drag alone";
        EXPECT_EQ(shape.lineWidth(), c.lineWidth);
        EXPECT_EQ(shape.opacity(), c.opacity);
    }
}

TEST(CorePullViewLayer, ReachingTheTriggerTapsOncePerCrossingAndSpringsToTheChevron) {
    for (const Direction direction : {Direction::previous, Direction::next}) {
        SCOPED_TRACE(direction == Direction::next ? "next" : "previous");
        test::ManualFrames frames;
        HapticTaps taps;
        auto pull = CorePullViewLayer::create();
        pull->setDirection(direction);
        auto& shape = *pull->shapeLayer();
        // Tracking must be on before the drag crosses the trigger, or the crossing would give no
        // tap.
        pull->isTracking = true;
        pull->setDrag(0.5);
        frames.settle();
        EXPECT_NEAR(shape.drag(), 0.5, 1e-3);
        EXPECT_EQ(taps.count, 0);

        pull->setDrag(1.3);
        EXPECT_EQ(pull->drag(), 1) << "clamped";
        EXPECT_EQ(taps.count, 1);
        double highest = 0;
        // The cap of 600 frames ends the loop even if the spring never rests. Sampling after each
        // frame catches the peak, which the settled value would hide.
        for (int i = 0; i < 600 && anim::AnimatableViewAnimator::Checker(pull->shapeLayer()).isAnimating(); ++i) {
            frames.run(1);
            highest = std::max(highest, shape.drag());
        }
        EXPECT_GT(highest, 2.01) << "the chevron overshoots";
        EXPECT_NEAR(shape.drag(), 2, 1e-3);
        pull->setDrag(1.3);
        EXPECT_EQ(taps.count, 1) << "staying at the trigger taps no more";

        // Dropping below 1 sends the spring from 2 back to 0.4 and arms the next tap.
        pull->setDrag(0.4);
        double lowest = 2;
        for (int i = 0; i < 600 && anim::AnimatableViewAnimator::Checker(pull->shapeLayer()).isAnimating(); ++i) {
            frames.run(1);
            lowest = std::min(lowest, shape.drag());
        }
        EXPECT_GT(lowest, 0.4 - 1e-3) << "critically damped on the way back";
        pull->setDrag(1);
        EXPECT_EQ(taps.count, 2) << "a new crossing taps again";

        // The drag goes below the trigger before tracking ends, so the next setDrag(1) is a real
        // crossing and only the flag can hold back the tap. The hidden case below is set up the
        // same way.
        pull->setDrag(0.2);
        pull->isTracking = false;
        pull->setDrag(1);
        EXPECT_EQ(taps.count, 2) << "not while the user has let go";
        pull->setDrag(0.2);
        pull->isTracking = true;
        pull->setHidden(true);
        pull->setDrag(1);
        EXPECT_EQ(taps.count, 2) << "not while hidden";
    }
}

TEST(CorePullViewLayer, HidingStopsTheSpringAndEmptiesTheShape) {
    test::ManualFrames frames;
    auto pull = CorePullViewLayer::create();
    auto& shape = *pull->shapeLayer();
    pull->setDrag(1);
    // Three frames leave the spring on its way, so hiding interrupts a running animation.
    frames.run(3);
    ASSERT_GT(shape.drag(), 0);
    pull->setHidden(true);
    EXPECT_FALSE(anim::AnimatableViewAnimator::Checker(pull->shapeLayer()).isAnimating());
    // A spring that was still linked would move the shape away from 0 during these frames.
    frames.run(10);
    EXPECT_EQ(shape.drag(), 0);
    EXPECT_EQ(points(*shape.path()), (std::vector<ui::Point>{{30, 30}, {30, 30}, {30, 30}}));
    pull->setHidden(false);
    EXPECT_EQ(shape.drag(), 0) << "shown again, still empty";
}

TEST(CorePullViewLayer, TheShapeSitsCentredOnTheEdgeOfItsDirectionInTheFacesTextColour) {
    auto pull = CorePullViewLayer::create();
    pull->setFrame(ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(pull->shapeLayer()->position(), ui::Point(100, 100)) << "previous: the bottom edge";
    pull->setDirection(Direction::next);
    EXPECT_EQ(pull->shapeLayer()->position(), ui::Point(100, 0)) << "next: the top edge";
    // Half of the new width of 80 is 40, so the shape is centred again on a resize as well as on a
    // change of direction.
    pull->setBounds(ui::Rect(0, 0, 80, 100));
    EXPECT_EQ(pull->shapeLayer()->position(), ui::Point(40, 0));

    EXPECT_EQ(pull->shapeLayer()->strokeColor(), CoreFace::current()->text);
    // The current face is shared by the whole process, so it is replaced again at the end to keep
    // the dark one from carrying over into other tests.
    CoreFace::setCurrent(CoreFace::dark());
    pull->faceDidChange();
    EXPECT_EQ(pull->shapeLayer()->strokeColor(), CoreFace::current()->text);
    CoreFace::setCurrent(nullptr);
}

} // namespace
} // namespace tarvel::corekit
