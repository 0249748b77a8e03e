/*
 * Runs view animations on a FakeAnimatable and checks how a new one deals with one already running
 * on the same view. The fixture's start() makes an animation for a target and starts it if it came
 * with an animator. From then on the run keeps itself alive, and tests follow it through weak
 * pointers, the per-view current() lookup and the cancelled flag passed to its completion handler.
 * Alpha has one slot per view, and frame, origin and center share another, so a later run takes
 * over from an earlier one.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator_View.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/animation/tests/FakeAnimatable.h"

namespace tarvel::corekit::anim {
namespace {

using test::FakeAnimatable;
using V = Animator::View;

class AnimatorViewTests : public test::AnimationTest {
protected:
    // Self-owned runs still going would keep the shared manager running into the next test.
    void TearDown() override {
        // The manager pauses once the last link has left; 5000 frames cap the wait for a run that
        // does not end.
        for (int i = 0; i < 5000 && !DisplayLinkManager::shared().isPaused(); ++i)
            frames(1);
        AnimationTest::TearDown();
    }
    // Made and started as the view animator does; the returned pointer is the test's only extra hold.
    template <typename A, typename T>
    std::shared_ptr<A> start(const std::shared_ptr<ui::AnimatableView>& view, const T& target,
                             std::vector<bool>* cancelled = nullptr) {
        // make() answers an animation without an animator when there is nothing to run, as for a
        // target already being approached or for the cancel value. Such an animation gets neither
        // a handler nor a start.
        auto animation = A::make(view, target);
        if (animation->animator) {
            if (cancelled)
                animation->completionHandler = [cancelled](bool c) { cancelled->push_back(c); };
            animation->animator->start();
        }
        return animation;
    }
    void runUntilIdle(const ui::AnimatableView& view, int limit = 2000) {
        // Watches the alpha and geometry slots only, so a transform run still going does not keep
        // the loop alive.
        for (int i = 0; i < limit && (V::alphaAnimations().current(view) || V::geometryAnimations().current(view)); ++i)
            frames(1);
    }
};

TEST_F(AnimatorViewTests, TheSameTargetWhileRunningLeavesTheRunAlone) {
    auto view = FakeAnimatable::create();
    view->setAlpha(0);
    std::vector<bool> first, second;
    // The returned pointer is dropped at once, so the run is still there after three frames
    // because it holds itself.
    std::weak_ptr<V::Alpha> running = start<V::Alpha>(view, 1.0, &first);
    frames(3);
    auto again = start<V::Alpha>(view, 1.0, &second);
    EXPECT_FALSE(again->animator);
    EXPECT_EQ(V::Alpha::current(*view), running.lock());
    EXPECT_TRUE(first.empty());
    again.reset();
    runUntilIdle(*view);
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(view->alpha(), 1.0);
}

TEST_F(AnimatorViewTests, ANewTargetCancelsTheRunAndCarriesItsVelocity) {
    auto view = FakeAnimatable::create();
    view->setAlpha(0);
    std::vector<bool> first, second;
    auto old = start<V::Alpha>(view, 1.0, &first);
    frames(4);
    // Read before the second start(), so that the new run is compared with the state at the moment
    // of the takeover.
    const double velocity = old->action->position.velocity;
    ASSERT_GT(velocity, 0);
    const double alphaThen = view->alpha();
    auto next = start<V::Alpha>(view, 0.0, &second);
    EXPECT_EQ(first, std::vector<bool>{true}); // at once, before the new run starts
    EXPECT_TRUE(old->action->isCancelled());
    EXPECT_EQ(next->action->position.initial, alphaThen);
    EXPECT_EQ(next->action->position.velocity, velocity);
    // Still 1 although the new target lies below: the direction is carried over together with the
    // velocity.
    EXPECT_EQ(next->action->position.direction, 1.0);
    EXPECT_EQ(V::Alpha::current(*view), next);
    frames(1);
    EXPECT_GT(view->alpha(), alphaThen); // still moving on upwards before turning back
    runUntilIdle(*view);
    EXPECT_EQ(second, std::vector<bool>{false});
    EXPECT_EQ(view->alpha(), 0.0);
}

TEST_F(AnimatorViewTests, AFrameRunTakesOverAnOriginRunFromRest) {
    auto view = FakeAnimatable::create(ui::Rect(0, 0, 100, 50));
    std::vector<bool> origin;
    auto moving = start<V::Origin>(view, ui::Point{300, 0}, &origin);
    frames(4);
    ASSERT_GT(moving->action->position.velocity.x, 0);
    // An origin run's velocity is a point and a frame run's a rectangle. The new run starts from
    // zero instead of converting one into the other.
    auto frame = start<V::Frame>(view, ui::Rect(0, 0, 200, 50));
    EXPECT_EQ(origin, std::vector<bool>{true});
    EXPECT_EQ(frame->action->position.velocity, ui::Rect());
    EXPECT_EQ(frame->action->position.direction, ui::Rect());
    EXPECT_EQ(V::Frame::current(*view), frame);
    runUntilIdle(*view);
    EXPECT_EQ(view->frame(), ui::Rect(0, 0, 200, 50));
}

TEST_F(AnimatorViewTests, TheCancelValueStopsARunWhereItStands) {
    auto view = FakeAnimatable::create(ui::Rect(0, 0, 100, 50));
    auto idle = start<V::Frame>(view, cancelAnimationValue<ui::Rect>());
    EXPECT_FALSE(idle->animator);
    // With nothing running, the cancel value must not write to the view, not even its present
    // frame.
    EXPECT_EQ(view->writes, 0);

    std::vector<bool> cancelled;
    start<V::Frame>(view, ui::Rect(100, 100, 100, 50), &cancelled);
    frames(4);
    const ui::Rect stopped = view->frame();
    start<V::Frame>(view, cancelAnimationValue<ui::Rect>());
    EXPECT_EQ(cancelled, std::vector<bool>{true});
    EXPECT_FALSE(V::geometryAnimations().current(*view));
    frames(10);
    EXPECT_EQ(view->frame(), stopped);

    view->setAlpha(0);
    start<V::Alpha>(view, 1.0);
    frames(2);
    start<V::Alpha>(view, cancelAnimationValue<double>());
    EXPECT_FALSE(V::alphaAnimations().current(*view));
}

TEST_F(AnimatorViewTests, AnEndedRunIsDestroyedAndLeavesTheMap) {
    auto view = FakeAnimatable::create();
    // The fake starts with an alpha of 1, so a target of 0 is a real change and starts a run.
    std::weak_ptr<V::Alpha> weak = start<V::Alpha>(view, 0.0);
    EXPECT_FALSE(weak.expired()); // owns itself while running
    EXPECT_TRUE(V::Alpha::current(*view));
    runUntilIdle(*view);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(V::Alpha::current(*view));
}

TEST_F(AnimatorViewTests, ARunWhoseViewIsReleasedEndsWithoutIt) {
    auto view = FakeAnimatable::create();
    std::vector<bool> ended;
    std::weak_ptr<V::Frame> weak = start<V::Frame>(view, ui::Rect(50, 50, 10, 10), &ended);
    frames(2);
    std::weak_ptr<FakeAnimatable> weakView = view;
    // This was the last reference, so the run does not keep its view alive. It still goes on to
    // its end and reports false, meaning not cancelled.
    view.reset();
    EXPECT_TRUE(weakView.expired());
    for (int i = 0; i < 2000 && !weak.expired(); ++i)
        frames(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ended, std::vector<bool>{false});
}

TEST_F(AnimatorViewTests, FamiliesRunSideBySideAndGeometryHasOneSlot) {
    auto view = FakeAnimatable::create();
    auto alpha = start<V::Alpha>(view, 0.0);
    auto transform = start<V::Transform3D>(view, ui::Transform3D::makeScale(2, 2, 1));
    auto sublayer = start<V::SublayerTransform3D>(view, ui::Transform3D::makeScale(2, 2, 1));
    // Center and origin share the geometry slot, so the origin run cancels this one although one
    // drives x and the other y.
    auto center = start<V::Center::X>(view, 500.0);
    auto origin = start<V::Origin::Y>(view, 70.0);
    EXPECT_FALSE(alpha->action->isCancelled());
    EXPECT_FALSE(transform->action->isCancelled());
    EXPECT_FALSE(sublayer->action->isCancelled());
    EXPECT_TRUE(center->action->isCancelled());
    EXPECT_EQ(V::geometryAnimations().current(*view), origin);
}

} // namespace
} // namespace tarvel::corekit::anim
