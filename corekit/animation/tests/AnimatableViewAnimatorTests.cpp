#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/animation/tests/FakeAnimatable.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tarvel::corekit::anim {
namespace {

using test::FakeAnimatable;
using V = Animator::View;

class SelfBackedView final : public ui::View {
public:
    bool usesViewAsBackingView() const override { return true; }
};

class AnimatableViewAnimatorTests : public test::AnimationTest {
protected:
    // Self-owned runs still going would keep the shared manager running into the next test.
    void TearDown() override {
        for (int i = 0; i < 5000 && !DisplayLinkManager::shared().isPaused(); ++i)
            frames(1);
        AnimationTest::TearDown();
    }
    AnimatableViewAnimator::CompletionHandler recording() {
        return [this](bool cancelled) { ended.push_back(cancelled); };
    }
    void runUntilIdle(const std::shared_ptr<ui::AnimatableView>& view) {
        AnimatableViewAnimator::Checker checker(view);
        for (int i = 0; i < 2000 && checker.isAnimating(); ++i)
            frames(1);
    }

    std::vector<bool> ended;
};

TEST_F(AnimatableViewAnimatorTests, AnUnchangedValueWithNothingRunningStartsNothing) {
    auto view = FakeAnimatable::create();
    AnimatableViewAnimator animator(view);
    animator.completionHandler = recording();
    animator.setAlpha(1);
    animator.setFrame(view->frame());
    animator.setTransform3D(ui::Transform3D::identity());
    animator.setSublayerTransform3D(ui::Transform3D::identity());
    EXPECT_FALSE(AnimatableViewAnimator::Checker(view).isAnimating());
    frames(5);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(view->writes, 0);
}

TEST_F(AnimatableViewAnimatorTests, OneAnimatorForAlphaAndFrameCallsItsHandlerOncePerRun) {
    auto view = FakeAnimatable::create();
    {
        AnimatableViewAnimator animator(view);
        animator.completionHandler = recording();
        animator.setAlpha(0);
        animator.setFrame(ui::Rect(0, 0, 10, 10));
    } // dropped at once: the runs keep themselves
    EXPECT_TRUE(AnimatableViewAnimator::Checker(view).isAnimating());
    runUntilIdle(view);
    EXPECT_EQ(ended, (std::vector<bool>{false, false}));
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame(), ui::Rect(0, 0, 10, 10));
}

TEST_F(AnimatableViewAnimatorTests, ARunInItsOwnCompletionHandlerNoLongerCountsButTheOtherStillRunningDoes) {
    auto view = FakeAnimatable::create();
    std::vector<bool> seen; // what the checker answered in each handler
    const auto checking = [&](bool) { seen.push_back(AnimatableViewAnimator::Checker(view).isAnimating()); };
    {
        AnimatableViewAnimator fade(view);
        fade.completionHandler = checking;
        fade.setAlpha(0);
    }
    {
        AnimatableViewAnimator move(view);
        move.completionHandler = checking;
        move.setFrame(ui::Rect(0, 900, 10, 10)); // far: ends well after the fade
    }
    runUntilIdle(view);
    EXPECT_EQ(seen, (std::vector<bool>{true, false})) << "the fade ends with the move running, the move alone";
}

TEST_F(AnimatableViewAnimatorTests, AMoveRunsAnOriginRunAndASizeChangeTakesOverFromRest) {
    auto view = FakeAnimatable::create(ui::Rect(0, 0, 100, 50));
    AnimatableViewAnimator animator(view);
    animator.completionHandler = recording();
    animator.setFrame(ui::Rect(200, 0, 100, 50));
    auto origin = std::dynamic_pointer_cast<V::Origin>(V::geometryAnimations().current(*view));
    ASSERT_TRUE(origin);
    frames(4);
    EXPECT_EQ(view->frame().size, (ui::Size{100, 50}));
    ASSERT_GT(origin->action->position.velocity.x, 0);

    AnimatableViewAnimator resize(view);
    resize.setFrame(ui::Rect(200, 0, 300, 50));
    auto frame = std::dynamic_pointer_cast<V::Frame>(V::geometryAnimations().current(*view));
    ASSERT_TRUE(frame);
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_EQ(frame->action->position.velocity, ui::Rect());
    runUntilIdle(view);
    EXPECT_EQ(view->frame(), ui::Rect(200, 0, 300, 50));
}

TEST_F(AnimatableViewAnimatorTests, TheFrameItHasWhileMovingAwayRunsBackToIt) {
    const ui::Rect home(0, 0, 100, 50);
    auto view = FakeAnimatable::create(home);
    AnimatableViewAnimator(view).setFrame(ui::Rect(300, 0, 100, 50));
    frames(1);
    AnimatableViewAnimator back(view); // seeded from the moved frame
    back.setFrame(home);
    frames(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<V::Frame>(V::geometryAnimations().current(*view)));
    runUntilIdle(view);
    EXPECT_EQ(view->frame(), home);
}

TEST_F(AnimatableViewAnimatorTests, TheSpringFollowsStiffnessAndDampiness) {
    struct Case {
        const char* name;
        std::optional<double> stiffness, dampiness;
        double expectedStiffness, expectedDampiness;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt, 100, 16},
        {"stiffness alone", 400, std::nullopt, 400, 40},
        {"both", 250, 20, 250, 20},
        {"dampiness alone", std::nullopt, 9, 100, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = FakeAnimatable::create();
        AnimatableViewAnimator animator(view);
        animator.stiffness = c.stiffness;
        animator.dampiness = c.dampiness;
        animator.setAlpha(0);
        auto run = std::dynamic_pointer_cast<V::Alpha>(V::alphaAnimations().current(*view));
        ASSERT_TRUE(run);
        EXPECT_DOUBLE_EQ(run->animator->stiffness(), c.expectedStiffness);
        EXPECT_DOUBLE_EQ(run->animator->dampiness(), c.expectedDampiness);
        run->cancel();
    }
}

TEST_F(AnimatableViewAnimatorTests, TheSameTargetWhileRunningNeverCallsTheSecondHandler) {
    auto view = FakeAnimatable::create();
    AnimatableViewAnimator first(view);
    first.completionHandler = recording();
    first.setAlpha(0);
    frames(2);
    AnimatableViewAnimator second(view);
    bool secondCalled = false;
    second.completionHandler = [&](bool) { secondCalled = true; };
    second.setAlpha(0);
    runUntilIdle(view);
    EXPECT_EQ(ended, std::vector<bool>{false});
    EXPECT_FALSE(secondCalled);
}

TEST_F(AnimatableViewAnimatorTests, TheCancelValueStopsTheRunAndTheCheckerSaysSo) {
    auto view = FakeAnimatable::create();
    AnimatableViewAnimator animator(view);
    animator.completionHandler = recording();
    animator.setTransform3D(ui::Transform3D::makeScale(2, 2, 1));
    frames(3);
    const auto stopped = view->transform3D();
    AnimatableViewAnimator::Checker checker(view);
    EXPECT_TRUE(checker.isAnimating());
    AnimatableViewAnimator stopper(view);
    bool stopperCalled = false;
    stopper.completionHandler = [&](bool) { stopperCalled = true; };
    stopper.setTransform3D(cancelAnimationValue<ui::Transform3D>());
    EXPECT_FALSE(checker.isAnimating());
    EXPECT_EQ(ended, std::vector<bool>{true});
    frames(5);
    EXPECT_EQ(view->transform3D(), stopped);
    EXPECT_FALSE(stopperCalled);
}

TEST_F(AnimatableViewAnimatorTests, TheDelayIsWaitedOutInFrames) {
    auto view = FakeAnimatable::create();
    AnimatableViewAnimator animator(view);
    animator.delay = 0.05; // 3 frames at 60
    animator.setAlpha(0);
    frames(3);
    EXPECT_EQ(view->alpha(), 1);
    frames(1);
    EXPECT_LT(view->alpha(), 1);
}

TEST_F(AnimatableViewAnimatorTests, SeedsComeFromTheBackingObject) {
    auto layered = ui::View::create(ui::Rect(10, 20, 100, 50));
    layered->setWantsLayer(true);
    layered->layer()->setOpacity(0.25f); // the layer, not the view's own alpha value
    AnimatableViewAnimator fromLayer(layered);
    EXPECT_EQ(fromLayer.alpha(), 0.25);
    EXPECT_EQ(fromLayer.frame(), ui::Rect(10, 20, 100, 50));
    EXPECT_EQ(fromLayer.origin(), (ui::Point{10, 20}));
    EXPECT_EQ(fromLayer.center(), (ui::Point{60, 45}));

    auto plain = std::make_shared<SelfBackedView>();
    plain->setFrame(ui::Rect(0, 0, 40, 40));
    plain->setAlphaValue(0.5);
    AnimatableViewAnimator fromView(plain);
    EXPECT_EQ(fromView.alpha(), 0.5);
    EXPECT_FALSE(plain->layer());

    auto window = ui::Window::create(ui::Rect(0, 0, 300, 200));
    window->setAlphaValue(0.75);
    AnimatableViewAnimator fromWindow(window);
    EXPECT_EQ(fromWindow.alpha(), 0.75);
    EXPECT_EQ(fromWindow.center(), (ui::Point{150, 100}));
    EXPECT_EQ(fromWindow.transform3D(), ui::Transform3D::identity());
}

TEST_F(AnimatableViewAnimatorTests, ALayerBackedViewStepsItsLayerAndEndsOnItsAlpha) {
    auto view = ui::View::create(ui::Rect(0, 0, 100, 100));
    AnimatableViewAnimator animator(view); // makes the view layer-backed
    ASSERT_TRUE(view->layer());
    animator.setAlpha(0);
    frames(3);
    EXPECT_LT(view->layer()->opacity(), 1.0f);
    EXPECT_EQ(view->alphaValue(), 1.0);
    runUntilIdle(view);
    EXPECT_EQ(view->alphaValue(), 0.0);
}

TEST_F(AnimatableViewAnimatorTests, AGoneViewMakesAnAssignmentAPlainStore) {
    auto view = FakeAnimatable::create();
    AnimatableViewAnimator animator(view);
    animator.completionHandler = recording();
    view.reset();
    animator.setAlpha(0);
    animator.setFrame(ui::Rect(1, 2, 3, 4));
    EXPECT_EQ(animator.alpha(), 0);
    EXPECT_EQ(animator.frame(), ui::Rect(1, 2, 3, 4));
    frames(3);
    EXPECT_TRUE(ended.empty());
}

} // namespace
} // namespace tarvel::corekit::anim
