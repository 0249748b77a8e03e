#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/Animator_Actions.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/animation/tests/FakeAnimatable.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace tarvel::corekit::anim {
namespace {

using test::FakeAnimatable;

class AnimatorActionsTests : public test::AnimationTest {
protected:
    template <typename A> std::shared_ptr<A> started(std::shared_ptr<A> action) {
        animator = Animator::create();
        animator->addAction(action);
        animator->start();
        animators.push_back(animator);
        return action;
    }
    // Frames until the action ends; false when it never does.
    template <typename A> bool runToEnd(const A& action, int limit = 2000) {
        for (int i = 0; i < limit && !action->isDone(); ++i)
            frames(1);
        return action->isDone();
    }

    std::shared_ptr<Animator> animator; // the last one started
    std::vector<std::shared_ptr<Animator>> animators;
};

TEST_F(AnimatorActionsTests, ALayerBackedViewStepsItsLayerAndEndsOnTheViewItself) {
    auto view = ui::View::create(ui::Rect(0, 0, 100, 100));
    view->setWantsLayer(true);
    auto action = started(Animator::Alpha::create(view, 0.0));
    EXPECT_EQ(action->position.initial, 1.0);
    EXPECT_EQ(action->ownMinBounce, Animator::kFineMinBounce);
    frames(3);
    EXPECT_LT(view->layer()->opacity(), 1.0f);
    EXPECT_GT(view->layer()->opacity(), 0.0f);
    EXPECT_EQ(view->alphaValue(), 1.0); // only the layer moves while running
    ASSERT_TRUE(runToEnd(action));
    EXPECT_EQ(view->alphaValue(), 0.0);
    EXPECT_EQ(view->layer()->opacity(), 0.0f);
}

TEST_F(AnimatorActionsTests, EachActionWritesItsOwnProperty) {
    // No backing object: every write goes to the object itself.
    auto object = FakeAnimatable::create(ui::Rect(10, 20, 100, 50));
    auto run = [&](auto action) {
        started(action);
        ASSERT_TRUE(runToEnd(action));
    };
    run(Animator::Translate::Origin::create(object, ui::Point{30, 40}));
    EXPECT_EQ(object->frame(), ui::Rect(30, 40, 100, 50));
    run(Animator::Translate::Origin::X::create(object, 0.0));
    EXPECT_EQ(object->frame(), ui::Rect(0, 40, 100, 50));
    run(Animator::Translate::Origin::Y::create(object, 0.0));
    EXPECT_EQ(object->frame(), ui::Rect(0, 0, 100, 50));
    run(Animator::Translate::Center::create(object, ui::Point{100, 100}));
    EXPECT_EQ(object->frame(), ui::Rect(50, 75, 100, 50));
    run(Animator::Translate::Center::X::create(object, 60.0));
    run(Animator::Translate::Center::Y::create(object, 35.0));
    EXPECT_EQ(object->frame(), ui::Rect(10, 10, 100, 50));
    run(Animator::Translate::Frame::create(object, ui::Rect(0, 0, 200, 80)));
    EXPECT_EQ(object->frame(), ui::Rect(0, 0, 200, 80));
    run(Animator::Alpha::create(object, 0.5));
    EXPECT_EQ(object->alpha(), 0.5);
    const auto moved = ui::Transform3D::makeTranslation(10, 5, 0);
    run(Animator::Transform3D::create(object, moved));
    EXPECT_EQ(object->transform3D(), moved); // the last step is the target
    run(Animator::SublayerTransform3D::create(object, moved));
    EXPECT_EQ(object->sublayerTransform3D(), moved);
    EXPECT_EQ(object->transform3D(), moved);
    EXPECT_EQ(object->frame(), ui::Rect(0, 0, 200, 80));
}

TEST_F(AnimatorActionsTests, TheEndWritesTheTargetToTheObjectExceptForTransforms) {
    auto object = FakeAnimatable::create();
    object->backing = FakeAnimatable::create();
    const auto scaled = ui::Transform3D::makeScale(0.5, 0.5, 1);

    auto alpha = started(Animator::Alpha::create(object, 0.0));
    auto transform = started(Animator::Transform3D::create(object, scaled));
    auto frame = started(Animator::Translate::Frame::create(object, object->frame(), ui::Rect(5, 5, 10, 10)));
    ASSERT_TRUE(runToEnd(alpha) && runToEnd(transform) && runToEnd(frame));

    EXPECT_EQ(object->backing->alpha(), 0.0);
    EXPECT_EQ(object->alpha(), 0.0);
    EXPECT_EQ(object->backing->frame(), ui::Rect(5, 5, 10, 10));
    EXPECT_EQ(object->frame(), ui::Rect(5, 5, 10, 10));
    EXPECT_EQ(object->backing->transform3D(), scaled);
    EXPECT_EQ(object->transform3D(), ui::Transform3D::identity()); // never written at the end
}

TEST_F(AnimatorActionsTests, AScaleOnlyTransformRestsFinerThanOneThatMoves) {
    auto object = FakeAnimatable::create();
    struct Case {
        const char* name;
        ui::Transform3D target;
        bool fine;
    };
    const Case cases[] = {
        {"scale", ui::Transform3D::makeScale(0.95, 0.95, 1), true},
        {"scale and move", ui::Transform3D::makeScale(0.95, 0.95, 1).translated(4, 0, 0), false},
        {"unchanged", ui::Transform3D::identity(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto action = Animator::Transform3D::create(object, c.target);
        EXPECT_EQ(action->ownMinBounce.has_value(), c.fine);
    }
    EXPECT_FALSE(Animator::Translate::Frame::create(object, ui::Rect())->ownMinBounce);
    EXPECT_EQ(Animator::SublayerTransform3D::create(object, ui::Transform3D())->ownMinBounce, Animator::kFineMinBounce);
}

TEST_F(AnimatorActionsTests, ACancelLeavesTheLastStepAndCallsTheOwnerOnce) {
    auto object = FakeAnimatable::create(ui::Rect(0, 0, 100, 100));
    auto action = started(Animator::Translate::Frame::create(object, object->frame(), ui::Rect(200, 0, 100, 100)));
    int reserved = 0, done = 0;
    action->reservedDoneHandler = [&](Animator::ActionsBase<ui::Rect>& a) {
        ++reserved;
        EXPECT_TRUE(a.isCancelled());
        EXPECT_EQ(done, 0); // the owner hears first
    };
    action->doneHandler = [&](auto&) { ++done; };
    frames(5);
    const ui::Rect halfway = object->frame();
    EXPECT_GT(halfway.origin.x, 0);
    EXPECT_LT(halfway.origin.x, 200);
    action->cancelToTarget();
    EXPECT_TRUE(action->shouldCancelToTarget);
    frames(5);
    EXPECT_EQ(object->frame(), halfway);
    EXPECT_EQ(reserved, 1);
    EXPECT_EQ(done, 1);
}

TEST_F(AnimatorActionsTests, CancellingFromTheOwnerThatDropsTheAnimatorIsSafe) {
    auto object = FakeAnimatable::create();
    auto action = Animator::Alpha::create(object, 0.0);
    started(action);
    frames(2);
    animators.clear();
    action->reservedDoneHandler = [&](auto&) { animator.reset(); }; // the last owner of the animator and its link
    action->cancel();
    EXPECT_FALSE(animator);
    EXPECT_TRUE(action->isCancelled());
}

TEST_F(AnimatorActionsTests, AReleasedObjectIsNeverWrittenAndTheActionStillEnds) {
    auto layer = ui::Layer::create();
    std::weak_ptr<ui::Layer> weakLayer = layer;
    auto action = started(Animator::Alpha::create(layer, 0.0));
    frames(2);
    layer.reset();
    EXPECT_TRUE(weakLayer.expired());
    bool reserved = false;
    action->reservedDoneHandler = [&](auto& a) { reserved = !a.isCancelled(); };
    ASSERT_TRUE(runToEnd(action));
    EXPECT_TRUE(reserved);
}

} // namespace
} // namespace tarvel::corekit::anim
