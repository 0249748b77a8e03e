/*
 * Drives an Animator frame by frame with a test frame source and clock, and checks positions,
 * velocities, handler calls and ends against values worked out by hand. run() replaces the
 * fixture's animator and gives it one action. A test then sets its handlers, starts the run
 * through the animator, the action or endDrag(), and moves it on with frames(). Where the time
 * between frames matters, the clock is advanced before the frame. Resetting the animator between
 * cases ends the run, so the shared DisplayLinkManager can pause before the next.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/animation/Animator_Actions.h"
#include "corekit/animation/Animator_Configuration.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/animation/tests/FakeAnimatable.h"

namespace tarvel::corekit::anim {
namespace {

using Action = Animator::Action<double>;

class AnimatorTests : public test::AnimationTest {
protected:
    // An animator with one action, started.
    template <typename T>
    std::shared_ptr<Animator::Action<T>> run(const T& from, std::optional<T> to, double stiffness = 100,
                                             double dampiness = 16) {
        // Replaces the animator of an earlier run. Nothing ticks yet: the test still has to start
        // it, which leaves time to set handlers and a delay. An empty `to` gives an action without
        // a target, as drags and flings need.
        animator = Animator::create();
        animator->setStiffness(stiffness);
        animator->setDampiness(dampiness);
        auto action = Animator::Action<T>::create(from, to);
        animator->addAction(action);
        return action;
    }

    // The action does not keep its animator alive, so a run goes on only while this reference is
    // held.
    std::shared_ptr<Animator> animator;
};

// In the first sub-step the pull is 100 * 100 / 105 = 95.238, which becomes the velocity, and the
// value then moves by 95.238 / 120 = 0.794. The velocity starts at 0, so damping plays no part
// yet.
TEST_F(AnimatorTests, TheDefaultSpringFollowsTheWorkedExampleAndComesToRest) {
    source.setFps(120); // one sub-step per frame
    auto action = run<double>(100, 0.0);
    bool done = false;
    action->doneHandler = [&](Action& a) {
        done = true;
        EXPECT_FALSE(a.isCancelled());
    };
    animator->start();
    frames(1);
    EXPECT_NEAR(100 - action->position.current, 100 * (100.0 / 105) / 120, 1e-9); // 0.794
    EXPECT_NEAR(action->position.velocity, -95.238, 0.001);
    EXPECT_EQ(action->position.direction, -1);

    int ticks = 1;
    // 1200 frames are ten seconds at 120, a cap that turns a spring that never settles into a
    // failed check instead of an endless loop.
    while (!done && ticks < 1200) {
        frames(1);
        ++ticks;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(action->position.current, 0); // snapped exactly
    EXPECT_TRUE(action->position.done);
    EXPECT_FALSE(action->isRunning());
    EXPECT_TRUE(DisplayLinkManager::shared().isPaused()); // the only link left when its action finished
}

TEST_F(AnimatorTests, SubStepsPerFrameFollowTheRateAndAreAtLeastOne) {
    // Each rate's first frame against the same sub-steps run at 120.
    struct Case {
        int fps;
        int substeps;
    };
    // A sub-step lasts 1/120 s, so a frame takes 120 / fps of them: 2 at 60, 4 at 30. At 500 the
    // quotient is below one, and one still runs.
    const Case cases[] = {{60, 2}, {30, 4}, {120, 1}, {500, 1}, {0, 2}}; // 0: the rate reads as 60
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        double expected = 100, velocity = 0;
        // The velocity changes first and the position moves by the new velocity. In the other
        // order the first sub-step would not move at all, as the velocity starts at 0.
        for (int i = 0; i < c.substeps; ++i) {
            velocity += -expected * 100 / 105 - velocity * 16 / 105;
            expected += velocity / 120;
        }
        // Set while the manager is paused, because the rate is looked up when it starts again. The
        // reset at the end of the loop brings that pause about.
        source.setFps(c.fps);
        auto action = run<double>(100, 0.0);
        animator->start();
        frames(1);
        EXPECT_NEAR(action->position.current, expected, 1e-9);
        EXPECT_DOUBLE_EQ(action->dt(), 1.0 / (c.fps < 1 ? 60 : c.fps));
        animator.reset();
    }
}

// The default spring from 100 to 0 after the given 1/120 s sub-steps.
double defaultSpringAfter(int substeps) {
    // Two sub-steps, one frame at 60, go from 100 to 99.206 and then, with the velocity at
    // -175.208, to 97.746.
    double x = 100, v = 0;
    for (int i = 0; i < substeps; ++i) {
        v += -x * 100 / 105 - v * 16 / 105;
        x += v / 120;
    }
    return x;
}

TEST_F(AnimatorTests, AStepCoversTheFrameTimeSinceTheLastInWholeFramesUpToATenthOfASecond) {
    struct Case {
        const char* name;
        double elapsed; // frame time before each tick after the first
        int ticks;
        double dt;    // of the last
        int substeps; // in all, the first tick's two included
    };
    // Elapsed time becomes whole frames of 1/60 s with two sub-steps apiece, at least one frame
    // and at most six. At 1/15 a tick covers four frames, so two ticks add 16 to the first 2,
    // giving 18. At 0.025 one tick covers one frame and keeps a half, the next covers two: 2 + 2 +
    // 4 = 8. The stall gives six frames: 2 + 12 = 14.
    const Case cases[] = {
        {"no time passed", 0, 2, 1.0 / 60, 6},
        {"less than a frame", 0.004, 2, 1.0 / 60, 6},
        {"one frame", 1.0 / 60, 2, 1.0 / 60, 6},
        {"a slow renderer's frames", 1.0 / 15, 2, 1.0 / 15, 18},
        {"a frame and a half, twice", 0.025, 2, 0.025, 8}, // the half carried
        {"a stall, capped", 1.0, 1, 1.0, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto action = run<double>(100, 0.0);
        animator->start();
        clock.advance(platform::Clock::seconds(0.5)); // before the first frame: that one is always one frame
        frames(1);
        EXPECT_DOUBLE_EQ(action->dt(), 1.0 / 60);
        EXPECT_NEAR(action->position.current, defaultSpringAfter(2), 1e-9);
        for (int i = 0; i < c.ticks; ++i) {
            clock.advance(platform::Clock::seconds(c.elapsed));
            frames(1);
        }
        // dt is the time that passed, not the time simulated: 1.0 after the stall, although the
        // spring moved on by a tenth of a second.
        EXPECT_NEAR(action->dt(), c.dt, 1e-6);
        EXPECT_NEAR(action->position.current, defaultSpringAfter(c.substeps), 1e-9);
        animator.reset();
    }
}

TEST_F(AnimatorTests, ARunEndsWhereAndAboutWhenItWouldWhenFramesComeFourTimesSlowerThanTheRate) {
    // Runs to its end with frames the given time apart; answers the frame time it took and where it ended.
    struct Outcome {
        double seconds;
        double end;
    };
    using Start = std::function<std::shared_ptr<Action>()>;
    const auto runFor = [&](const Start& start, double frameTime) {
        auto action = start();
        int ticks = 0;
        for (; ticks < 2000 && !action->isDone(); ++ticks) {
            clock.advance(platform::Clock::seconds(frameTime));
            frames(1);
        }
        EXPECT_TRUE(action->isDone());
        return Outcome{ticks * frameTime, action->position.current};
    };
    auto view = test::FakeAnimatable::create();
    struct Case {
        const char* name;
        Start start;
    };
    // Every starter is called twice, once per frame time, so it has to set up its whole state
    // anew.
    const Case cases[] = {
        {"the default spring",
         [&] {
             auto action = run<double>(100, 0.0);
             animator->start();
             return action;
         }},
        {"a column's push",
         [&] {
             const auto push = Animator::Configuration::Default::navigation;
             auto action = run<double>(0, 320.0, push.stiffness, push.dampiness);
             animator->start();
             return action;
         }},
        {"a fade",
         [&] {
             // The first run leaves the shared view at 0, and without this the second would fade
             // from 0 to 0.
             view->setAlpha(1);
             animator = Animator::create();
             const auto fade = Animator::Configuration::Default::interface;
             animator->setStiffness(fade.stiffness);
             animator->setDampiness(fade.dampiness);
             std::shared_ptr<Action> action = Animator::Alpha::create(view, 0.0);
             animator->addAction(action);
             animator->start();
             return action;
         }},
        {"a fling",
         [&] {
             auto action = run<double>(0, std::nullopt);
             action->position.boundaries = AnimatableValueBoundaries<double>{0, 1e6, 500};
             action->position.velocity = 1000;
             action->endDrag();
             return action;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto atRate = runFor(c.start, 1.0 / 60);
        const auto slow = runFor(c.start, 1.0 / 15);
        // Rules out runs that end at once, for which the comparisons below would prove nothing
        // about frame time.
        EXPECT_GT(atRate.seconds, 0.15);
        // To the slow frame the nominal end falls in, the first one being a single frame (not four).
        EXPECT_NEAR(slow.seconds, atRate.seconds, 1.0 / 15 + 3.0 / 60);
        // The ends agree this closely because a slow tick runs the sub-steps of four frames one by
        // one instead of taking one long step.
        EXPECT_NEAR(slow.end, atRate.end, 1e-9);
        animator.reset();
    }
}

TEST_F(AnimatorTests, StiffnessBelowOneLandsInTheFirstTickWithEveryHandlerOnceInOrder) {
    auto action = run<double>(0, 42.0, 0.5, 0);
    std::vector<std::string> calls;
    action->willBeginHandler = [&](Action&) { calls.push_back("willBegin"); };
    action->tickHandler = [&](Action& a) {
        calls.push_back("tick " + std::to_string(static_cast<int>(a.position.current)));
    };
    action->didBeginHandler = [&](Action&) { calls.push_back("didBegin"); };
    action->doneHandler = [&](Action&) { calls.push_back("done"); };
    animator->start();
    // The first frame already ends the action; the other two would add entries to the list if a
    // handler were called again.
    frames(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"willBegin", "tick 42", "didBegin", "done"}));
}

TEST_F(AnimatorTests, ADelayIsWaitedOutInTicksOfTheRateOrInFrameTimeWhenFramesAreSlower) {
    for (int fps : {60, 120}) {
        SCOPED_TRACE(fps);
        source.setFps(fps);
        auto action = run<double>(0, 10.0);
        action->delay = 0.1;
        // The handler captures both by reference: it stores the number of the tick being run, and
        // that ends the loop below.
        int tick = 0, began = -1;
        action->willBeginHandler = [&](Action&) { began = tick; };
        animator->start();
        for (tick = 1; tick <= 20 && began < 0; ++tick)
            frames(1);
        EXPECT_EQ(began, fps / 10 + 1); // the ticks skipped, then the first step
        animator.reset();
    }
    // Frames a fifteenth of a second apart: the delay is over once its time has passed, and the first tick is
    // held back whatever the time.
    struct Case {
        double delay;
        int began;
    };
    source.setFps(60);
    // At 1/15 s per frame, tick 2 comes at 0.133 s, past a delay of 0.1. A delay of 0.5 still
    // holds tick 7 at 0.467 s and lets tick 8 at 0.533 s through. A delay of 1/60 has passed by
    // tick 1, but that tick is held back, so it begins at 2 as well.
    for (const auto& c : {Case{0.1, 2}, Case{1.0 / 60, 2}, Case{0.5, 8}}) {
        SCOPED_TRACE(c.delay);
        auto action = run<double>(0, 10.0);
        action->delay = c.delay;
        int tick = 0, began = -1;
        action->willBeginHandler = [&](Action&) { began = tick; };
        animator->start();
        for (tick = 1; tick <= 20 && began < 0; ++tick) {
            clock.advance(platform::Clock::seconds(1.0 / 15));
            frames(1);
        }
        EXPECT_EQ(began, c.began);
        animator.reset();
    }
}

TEST_F(AnimatorTests, AFlingSlowsPerFrameAndSettlesInsideItsBounds) {
    auto action = run<double>(0, std::nullopt);
    action->position.boundaries = AnimatableValueBoundaries<double>{0, 1e6, 500};
    action->position.velocity = 1000;
    action->endDrag(); // no pause since the last frame: flings with the velocity, first frame at once
    double previous = 1000;
    std::vector<double> ratios;
    for (int i = 0; i < 300 && !action->isDone(); ++i) {
        // Read before the frame runs: endDrag() has already made one step, so the first ratio
        // compares about 886.81 with 1000.
        const double v = action->position.velocity;
        ratios.push_back(v / previous);
        // From 200 upwards a frame keeps 0.88681 of the velocity, below that 0.78644, about the
        // square of it, so one slow frame brakes like two fast ones. Starting at 1000, 14 frames
        // lead to about 186 and ten more to about 16.8, the first value under 20.
        EXPECT_TRUE((previous >= 200 ? std::abs(v / previous - 0.88681) : std::abs(v / previous - 0.78644)) < 1e-4)
            << "frame " << i << " from " << previous;
        previous = v;
        frames(1);
    }
    EXPECT_TRUE(action->isDone());
    EXPECT_LT(previous, 20);
    EXPECT_GE(previous, 0.1); // settled at 20, not left to crawl
    EXPECT_EQ(action->position.current, action->position.currentUndamped);
    EXPECT_GT(ratios.size(), 10u);
}

TEST_F(AnimatorTests, AFlingOutOfItsBoundsComesToRestOutsideAndSpringsBack) {
    auto action = run<double>(0, std::nullopt);
    action->position.boundaries = AnimatableValueBoundaries<double>{0, 50, 500};
    action->position.velocity = 1000;
    action->endDrag();
    for (int i = 0; i < 1000 && !action->isDone(); ++i)
        frames(1);
    ASSERT_TRUE(action->isDone());
    EXPECT_LT(std::abs(action->position.velocity), 0.1); // decelerated past 20, to the rest threshold
    EXPECT_GT(action->position.current, 50);
    // 550 is the upper bound of 50 plus the 500 given as the third value.
    EXPECT_LT(action->position.current, 550);

    // The owner springs it back from where it rests.
    auto back = run<double>(action->position.current, 50.0, 300, 34.64101615137755);
    animator->start();
    for (int i = 0; i < 600 && !back->isDone(); ++i)
        frames(1);
    EXPECT_EQ(back->position.current, 50);
}

TEST_F(AnimatorTests, AReleaseAfterAPauseDropsTheDragVelocity) {
    // The pauses lie on either side of 0.05 s. After 0.04 the release keeps the drag's velocity of
    // 600 and the value moves on past 10; after 0.06 the velocity is dropped and the action is
    // done.
    for (double pause : {0.04, 0.06}) {
        SCOPED_TRACE(pause);
        auto action = run<double>(0, std::nullopt);
        action->start();
        action->feedDrag(10);
        frames(1);
        EXPECT_EQ(action->position.current, 10);
        EXPECT_DOUBLE_EQ(action->position.velocity, 600); // 10 in 1/60 s
        clock.advance(platform::Clock::seconds(pause));
        action->endDrag();
        frames(1);
        if (pause < 0.05)
            EXPECT_GT(action->position.current, 10);
        else
            EXPECT_TRUE(action->isDone());
        animator.reset();
    }
}

TEST_F(AnimatorTests, ATransformSpringMovesScaleAndTranslationAndJumpsTheRest) {
    ui::Transform3D from;
    ui::Transform3D to = ui::Transform3D::makeScale(2, 3, 1).translated(40, 50, 0);
    // Neither m12 nor m33 belongs to the x and y scale or to the translation, so these two test
    // the entries that jump.
    to.m12 = 0.5;
    to.m33 = 7;
    auto action = run<ui::Transform3D>(from, to);
    action->tickHandler = [&](Animator::Action<ui::Transform3D>& a) {
        // The entries that do not take part sit on the target from the first frame.
        EXPECT_EQ(a.position.current.m12, 0.5);
        EXPECT_EQ(a.position.current.m33, 7);
    };
    animator->start();
    frames(1);
    const auto& first = action->position.current;
    EXPECT_GT(first.m11, 1);
    EXPECT_LT(first.m11, 2);
    EXPECT_GT(first.m22, 1);
    EXPECT_GT(first.m41, 0);
    EXPECT_GT(first.m42, 0);
    for (int i = 0; i < 1200 && !action->isDone(); ++i)
        frames(1);
    EXPECT_EQ(action->position.current, to);
}

TEST_F(AnimatorTests, CancelEndsOnceAndACancelledAnimatorTakesNoActions) {
    auto action = run<double>(0, 100.0);
    int done = 0;
    action->doneHandler = [&](Action& a) {
        ++done;
        EXPECT_TRUE(a.isCancelled());
    };
    animator->start();
    frames(2);
    const double where = action->position.current;
    animator->cancel();
    animator->cancel();
    frames(2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(action->position.current, where);
    EXPECT_TRUE(animator->displayLink()->isPaused());

    // An action added after the cancel is not attached: its animator stays null, so no tick can
    // reach it.
    auto late = Action::create(0, 1.0);
    animator->addAction(late);
    EXPECT_EQ(late->animator(), nullptr);
}

TEST_F(AnimatorTests, AnActionOfAGoneAnimatorNeverTicks) {
    auto action = run<double>(0, 100.0);
    animator->start();
    // The test still holds the action, but the display link goes with the animator, so the manager
    // has nothing left to tick and the value stays at its start.
    animator.reset();
    frames(3);
    EXPECT_EQ(action->position.current, 0);
    EXPECT_TRUE(DisplayLinkManager::shared().isPaused());
}

} // namespace
} // namespace tarvel::corekit::anim
