/*
 * Pulls a refresher cube by feeding it progress values and steps its springs by hand, so no test
 * waits for real time. The fixture ties the cube to a list whose tracking flag plays the finger:
 * true while pulling, false once let go. The tests follow the roll, the arrow's half turn at the
 * trigger point, the lock after a release, and the delegate's veto on rotation.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "corekit/controls/CoreCubeRefresherView.h"
#include "corekit/controls/tests/ManualFrames.h"

namespace tarvel::corekit {
namespace {

class List final : public roles::ScrollView {
public:
    bool isTracking() const override { return tracking; }
    bool tracking = true;
};

class Delegate final : public CoreCubeRefresherViewDelegate {
public:
    bool cubeRefresherViewShouldTrigger(CoreCubeRefresherView&) override { return true; }
    bool cubeRefresherViewShouldRotate(CoreCubeRefresherView&) override { return rotates; }
    bool rotates = true;
};

class CubeRefresher : public testing::Test {
protected:
    // The offset of 8 is set to be found again in the root's transform after the cube has rolled
    // back.
    CubeRefresher() {
        cube->setAssociatedScrollView(list);
        cube->ty = 8;
    }
    // Each progress as the bar reports it, the springs settled after each.
    void pull(std::initializer_list<double> progresses) {
        // Settling between the values makes each check see a resting cube and not a spring on its
        // way.
        for (const double p : progresses) {
            cube->setRotation(p);
            frames.settle();
        }
    }
    // The m11 of a rotation is the cosine of its angle: 1 for the unturned arrow, -1 after half a
    // turn.
    bool arrowTurned() const { return cube->top().arrowLayer()->transform().m11 < -0.99; }

    // Declared before the cube, so it is constructed first and destroyed last.
    test::ManualFrames frames;
    std::shared_ptr<List> list = std::make_shared<List>();
    std::shared_ptr<CoreCubeRefresherView> cube = CoreCubeRefresherView::create(ui::Rect(0, 0, 60, 60), 60, 4);
};

TEST_F(CubeRefresher, APullRollsTheCubeClampedToAQuarterTurn) {
    pull({0.5});
    EXPECT_NEAR(cube->rotation(), 0.5, 1e-3);
    EXPECT_FALSE(cube->top().isHidden());
    EXPECT_EQ(cube->top().cornerRadius(), 0);
    EXPECT_FALSE(cube->front().isHidden());
    EXPECT_FALSE(cube->side().isHidden());
    EXPECT_NEAR(cube->side().alpha(), 0.15, 1e-3);
    EXPECT_TRUE(cube->rotationEnabled());
    EXPECT_FALSE(cube->triggerEnabled()) << "no delegate: nothing may trigger";
    EXPECT_FALSE(cube->top().readyToTrigger());

    // Progress 3 ends at rotation 1, where the front and the side are hidden.
    pull({3.0});
    EXPECT_NEAR(cube->rotation(), 1, 1e-3);
    EXPECT_TRUE(cube->front().isHidden());
    EXPECT_TRUE(cube->side().isHidden());
}

// No delegate is set, yet the arrow becomes ready at 1.2: readiness follows the pull, while
// triggerEnabled depends on the delegate.
TEST_F(CubeRefresher, TheArrowTurnsWhenReadyAndBackOnceThePullFallsBelowTheTrigger) {
    pull({0.9});
    EXPECT_FALSE(arrowTurned());
    pull({1.2});
    EXPECT_TRUE(cube->top().readyToTrigger());
    EXPECT_TRUE(arrowTurned());
    EXPECT_NEAR(cube->top().arrowLayer()->opacity(), 1, 1e-3);
    pull({0.8, 0.7});
    EXPECT_FALSE(cube->top().readyToTrigger());
    EXPECT_FALSE(arrowTurned());
    EXPECT_NEAR(cube->top().arrowLayer()->opacity(), 0.5, 1e-3);
    EXPECT_FALSE(cube->locked());
}

TEST_F(CubeRefresher, AReadyPullLetGoLocksShowsTheArrowFaceAndRollsBackFlat) {
    pull({0.9, 1.2});
    // Letting go has to come before the next progress, because the cube locks on an update that
    // finds it ready and the list no longer tracked.
    list->tracking = false;
    cube->setRotation(0.95); // the content springs back: still ready for this first update
    frames.run(1);
    ASSERT_TRUE(cube->locked());
    EXPECT_FALSE(cube->front().isHidden());
    EXPECT_TRUE(cube->side().isHidden());
    EXPECT_NEAR(cube->top().arrowLayer()->transform().m11, std::cos(-1.5 * std::numbers::pi), 1e-9)
        << "turned on by another half";
    // A progress that arrives while locked must not hold up the roll back to 0.
    cube->setRotation(0.6);
    frames.run(10);
    EXPECT_LT(cube->rotation(), 0.9) << "while locked the pull does not drive the roll";

    frames.settle();
    // Compared exactly: at rest the spring must land on 0, as the checks of the flat cube below
    // rely on it.
    EXPECT_EQ(cube->rotation(), 0);
    EXPECT_FALSE(cube->locked());
    EXPECT_FALSE(cube->top().readyToTrigger());
    EXPECT_FALSE(cube->rotationEnabled()) << "until the next pull starts from 0";
    EXPECT_TRUE(cube->top().isHidden()) << "flat";
    EXPECT_FALSE(cube->front().isHidden());
    EXPECT_EQ(cube->root()->transform().m22, 1) << "no tilt left";
    EXPECT_EQ(cube->root()->transform().m42, 8) << "the offset stays";
}

TEST_F(CubeRefresher, ADelegateThatForbidsRotationKeepsTheCubeFlat) {
    const auto delegate = std::make_shared<Delegate>();
    delegate->rotates = false;
    cube->delegate = delegate;
    pull({0.5, 1.2});
    // Exactly 0, since the roll may not even begin; the pull past the trigger leaves the arrow
    // unready too.
    EXPECT_EQ(cube->rotation(), 0);
    EXPECT_FALSE(cube->triggerEnabled());
    EXPECT_FALSE(cube->top().readyToTrigger());

    // The answer is not remembered from the refusal: the next progress of the same pull starts the
    // roll.
    delegate->rotates = true; // asked again while the list is still pulled
    pull({1.3});
    EXPECT_TRUE(cube->rotationEnabled());
    EXPECT_TRUE(cube->triggerEnabled());
    EXPECT_NEAR(cube->rotation(), 1, 1e-3);
}

} // namespace
} // namespace tarvel::corekit
