#include <gtest/gtest.h>

#include "corekit/animation/Animator_Scroll.h"
#include "corekit/animation/tests/AnimationTestSupport.h"

namespace tarvel::corekit::anim {
namespace {

struct FakeScrollView final : Animator::Scroll::Owner {
    double y = 0;
    double undampedY() const override { return y; }
};

class AnimatorScrollTests : public test::AnimationTest {
protected:
    std::shared_ptr<FakeScrollView> view = std::make_shared<FakeScrollView>();
    std::shared_ptr<Animator::Scroll> scroll = Animator::Scroll::create(view);
};

TEST_F(AnimatorScrollTests, ARestartMidFlingKeepsTheVelocityAndEndsTheOldRunOnce) {
    scroll->start(std::nullopt);
    auto fling = scroll->action();
    ASSERT_TRUE(fling);
    EXPECT_FALSE(fling->isRunning()); // the owner starts it with the first drag movement
    frames(1);
    EXPECT_EQ(fling->position.current, 0);

    int oldDone = 0, ownerTicks = 0;
    fling->doneHandler = [&](Animator::Action<double>&) { ++oldDone; };
    fling->position.velocity = 800;
    fling->endDrag();
    view->y = fling->position.current;

    // Without the 60 fps factor of the fling frame: the new run takes the velocity as it is now.
    const double velocity = fling->position.velocity;
    scroll->start(500.0);
    scroll->tickHandler = [&](Animator::Action<double>&) { ++ownerTicks; };
    EXPECT_EQ(oldDone, 1);
    EXPECT_TRUE(fling->isCancelled());
    auto spring = scroll->action();
    EXPECT_EQ(spring->position.velocity, velocity);
    EXPECT_EQ(spring->position.direction, 1);
    EXPECT_EQ(spring->position.initial, view->y);

    fling->tick(nullptr); // the old run no longer reaches the owner
    EXPECT_EQ(ownerTicks, 0);
    for (int i = 0; i < 600 && !spring->isDone(); ++i)
        frames(1);
    EXPECT_EQ(spring->position.current, 500);
    EXPECT_GT(ownerTicks, 0);
}

TEST_F(AnimatorScrollTests, AStartCarriesExactlyTheVelocityOfTheRunningAction) {
    scroll->start(1000.0);
    scroll->action()->position.velocity = 800;
    scroll->start(0.0);
    EXPECT_EQ(scroll->action()->position.velocity, 800);
    EXPECT_EQ(scroll->action()->position.direction, 1);
    EXPECT_EQ(scroll->animator()->stiffness(), 300);
    EXPECT_EQ(scroll->animator()->dampiness(), 34.64101615137755);
}

TEST_F(AnimatorScrollTests, CancelCallsTheDoneHandlerOnceAndIdleCancelsDoNothing) {
    scroll->start(100.0);
    int done = 0;
    scroll->action()->doneHandler = [&](Animator::Action<double>&) { ++done; };
    scroll->cancel();
    scroll->cancel();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(scroll->action(), nullptr);
    EXPECT_TRUE(DisplayLinkManager::shared().isPaused());
}

TEST_F(AnimatorScrollTests, StartingWithTheScrollViewGoneLeavesTheRunAsItIs) {
    scroll->start(100.0);
    auto running = scroll->action();
    view.reset();
    scroll->start(0.0);
    EXPECT_EQ(scroll->action(), running);
    EXPECT_TRUE(running->isRunning());
}

} // namespace
} // namespace tarvel::corekit::anim
