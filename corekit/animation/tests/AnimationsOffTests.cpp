#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Scroll.h"
#include "corekit/animation/Animator_View.h"
#include "corekit/animation/tests/AnimationTestSupport.h"
#include "corekit/animation/tests/FakeAnimatable.h"

namespace tarvel::corekit::anim {
namespace {

using test::FakeAnimatable;
using Action = Animator::Action<double>;

class AnimationsOffTests : public test::AnimationTest {
protected:
    void TearDown() override {
        DisplayLinkManager::shared().setAnimationsEnabled(true);
        for (int i = 0; i < 5000 && !DisplayLinkManager::shared().isPaused(); ++i)
            frames(1);
        AnimationTest::TearDown();
    }
    static void setAnimations(bool enabled) { DisplayLinkManager::shared().setAnimationsEnabled(enabled); }

    // A started spring that writes down each handler it reaches, ticks merged into one entry per run of them.
    std::shared_ptr<Action> recorded(double from, double to, std::vector<std::string>& calls, double delay = 0) {
        animator = Animator::create();
        auto action = Action::create(from, to);
        action->delay = delay;
        const auto note = [&calls](const std::string& call) {
            if (calls.empty() || calls.back() != call)
                calls.push_back(call);
        };
        action->willBeginHandler = [note](Action&) { note("willBegin"); };
        action->tickHandler = [note](Action&) { note("tick"); };
        action->didBeginHandler = [note](Action&) { note("didBegin"); };
        action->doneHandler = [note](Action& a) { note(a.isCancelled() ? "cancelled" : "done"); };
        animator->addAction(action);
        animator->start();
        return action;
    }
    int framesToEnd(const Action& action) {
        int count = 0;
        while (!action.isDone() && count < 5000) {
            frames(1);
            ++count;
        }
        return count;
    }

    std::shared_ptr<Animator> animator;
};

TEST_F(AnimationsOffTests, ASpringEndsInItsFirstFrameWithTheHandlersOfANormalEnd) {
    std::vector<std::string> animated;
    const int animatedFrames = framesToEnd(*recorded(0, 300, animated));
    EXPECT_GT(animatedFrames, 20);

    struct Case {
        const char* name;
        double delay;
    };
    for (const Case& c : {Case{"at once", 0}, Case{"delayed", 0.5}}) {
        SCOPED_TRACE(c.name);
        setAnimations(false);
        std::vector<std::string> calls;
        auto off = recorded(0, 300, calls, c.delay);
        EXPECT_TRUE(calls.empty()) << "the end still comes in a frame, after the caller's own code";
        frames(1);
        EXPECT_TRUE(off->isDone());
        EXPECT_EQ(off->position.current, 300);
        EXPECT_EQ(off->position.progress, 1);
        // As a spring that lands in one step ends: the normal end's handlers, the first step's around them.
        EXPECT_EQ(calls, (std::vector<std::string>{"willBegin", "tick", "didBegin", "done"}));
        EXPECT_TRUE(DisplayLinkManager::shared().isPaused()) << "nothing left waiting for frames";
    }

    setAnimations(true);
    std::vector<std::string> again;
    EXPECT_EQ(framesToEnd(*recorded(0, 300, again)), animatedFrames) << "back on, a spring takes its frames again";
    EXPECT_EQ(again, animated);
}

TEST_F(AnimationsOffTests, TurningThemOffEndsARunningSpringAtItsNextFrame) {
    std::vector<std::string> calls;
    auto action = recorded(0, 300, calls);
    frames(3);
    const double midway = action->position.current;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 300);
    setAnimations(false);
    frames(1);
    EXPECT_TRUE(action->isDone());
    EXPECT_EQ(action->position.current, 300);
    EXPECT_EQ(calls, (std::vector<std::string>{"willBegin", "tick", "didBegin", "tick", "done"}));
}

TEST_F(AnimationsOffTests, EveryKindOfRunLandsOnItsTargetInOneFrame) {
    setAnimations(false);
    // Each starts its run and answers whether it has landed where it was going, its end reported once.
    struct Case {
        const char* name;
        std::function<std::function<bool()>()> start;
    };
    const Case cases[] = {
        {"a view's alpha through the front, written to the backing object and the object",
         [] {
             auto view = FakeAnimatable::create();
             view->backing = FakeAnimatable::create();
             auto ended = std::make_shared<std::vector<bool>>();
             AnimatableViewAnimator front(view);
             front.completionHandler = [ended](bool cancelled) { ended->push_back(cancelled); };
             front.setAlpha(0);
             return std::function<bool()>([view, ended] {
                 return view->alpha() == 0 && view->backing->alpha() == 0 && *ended == std::vector<bool>{false} &&
                        !AnimatableViewAnimator::Checker(view).isAnimating();
             });
         }},
        {"a delayed frame run of the front",
         [] {
             auto view = FakeAnimatable::create(ui::Rect(0, 0, 100, 50));
             auto ended = std::make_shared<std::vector<bool>>();
             AnimatableViewAnimator front(view);
             front.delay = 1;
             front.completionHandler = [ended](bool cancelled) { ended->push_back(cancelled); };
             front.setFrame(ui::Rect(40, 60, 300, 200));
             return std::function<bool()>([view, ended] {
                 return view->frame() == ui::Rect(40, 60, 300, 200) && *ended == std::vector<bool>{false};
             });
         }},
        {"a transform, whose end writes only the backing layer",
         [] {
             auto view = FakeAnimatable::create();
             view->backing = FakeAnimatable::create();
             const auto moved = ui::Transform3D::makeTranslation(0, 500, 0);
             auto run = Animator::View::Transform3D::make(view, moved);
             run->animator->start();
             return std::function<bool()>(
                 [view, run, moved] { return view->backing->transform3D() == moved && !run->isRunning(); });
         }},
        {"a scroll to a position",
         [] {
             struct Owner final : Animator::Scroll::Owner {
                 double undampedY() const override { return 0; }
             };
             auto owner = std::make_shared<Owner>();
             auto scroll = Animator::Scroll::create(owner);
             auto shown = std::make_shared<double>(0);
             scroll->start(1200.0);
             scroll->tickHandler = [shown](Animator::Scroll::ScrollAction& a) { *shown = a.position.current; };
             return std::function<bool()>([owner, scroll, shown] {
                 return *shown == 1200 && scroll->action()->isDone() && !scroll->action()->isCancelled();
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto landed = c.start();
        frames(1);
        EXPECT_TRUE(landed());
        EXPECT_TRUE(DisplayLinkManager::shared().isPaused());
    }
}

TEST_F(AnimationsOffTests, ADragStillFollowsThePointerAndAFlingStillGlides) {
    setAnimations(false);
    animator = Animator::create();
    auto action = Action::create(0, std::nullopt);
    animator->addAction(action);
    animator->start();
    action->feedDrag(30);
    frames(1);
    EXPECT_EQ(action->position.current, 30);
    action->feedDrag(30);
    frames(1);
    EXPECT_EQ(action->position.current, 60);
    action->endDrag();
    frames(3);
    EXPECT_GT(action->position.current, 60);
    EXPECT_FALSE(action->isDone()) << "the pointer's motion, not a transition";
}

} // namespace
} // namespace tarvel::corekit::anim
