// One display frame over running springs, so the figures to read are ratios: 200 animations must cost about twenty
// times 10 (the step is linear and allocation-free), and 1,000 idle links and finished animators kept alive must not
// slow the frame of 10 (idle links leave the manager, so a tick never walks them). The view runs: a frame of 200
// views each running an alpha and a frame spring within 25 times the frame of 10, and retargeting one view's run
// among 10,000 registered views within 1.5 times doing so among 100 (the registry is a hash map).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "corekit/animation/AnimatableViewAnimator.h"
#include "corekit/animation/Animator_Action.h"
#include "corekit/animation/Animator_View.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/ui/View.h"

namespace {

using tarvel::corekit::anim::AnimatableViewAnimator;
using tarvel::corekit::anim::Animator;
using tarvel::corekit::anim::DisplayLink;
using tarvel::corekit::anim::DisplayLinkManager;

struct Running {
    std::vector<std::shared_ptr<Animator>> animators;

    explicit Running(int count) {
        for (int i = 0; i < count; ++i) {
            // Undamped: it swings for ever, so every frame of the run steps every value.
            auto animator = Animator::create();
            animator->setStiffness(1);
            animator->setDampiness(0);
            auto action = Animator::Action<double>::create(1e6 + i, 0.0);
            animator->addAction(action);
            animator->start();
            animators.push_back(std::move(animator));
        }
    }
};

void runFrames(benchmark::State& state, tarvel::ui::ManualDisplayLinkSource& source) {
    for (auto _ : state)
        source.tick();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Tick(benchmark::State& state) {
    tarvel::ui::ManualDisplayLinkSource source(60);
    DisplayLinkManager::shared().setSource(&source);
    {
        Running running(static_cast<int>(state.range(0)));
        runFrames(state, source);
    }
    DisplayLinkManager::shared().setSource(nullptr);
}
BENCHMARK(BM_Tick)->Arg(10)->Arg(200);

void BM_TickWithIdle(benchmark::State& state) {
    tarvel::ui::ManualDisplayLinkSource source(60);
    DisplayLinkManager::shared().setSource(&source);
    {
        std::vector<std::shared_ptr<DisplayLink>> idleLinks;
        std::vector<std::shared_ptr<Animator>> finished;
        for (int i = 0; i < 1000; ++i) {
            auto link = DisplayLink::create();
            link->setTickHandler([](DisplayLink&) {});
            link->setTickHandler(nullptr); // registered once, now idle
            idleLinks.push_back(std::move(link));
            auto animator = Animator::create();
            auto action = Animator::Action<double>::create(0, 1.0);
            action->ownStiffness = 0; // lands in its first frame
            animator->addAction(action);
            animator->start();
            finished.push_back(std::move(animator));
        }
        source.tick(); // the 1,000 finish and leave
        Running running(static_cast<int>(state.range(0)));
        runFrames(state, source);
    }
    DisplayLinkManager::shared().setSource(nullptr);
}
BENCHMARK(BM_TickWithIdle)->Arg(10);

// Layer-backed views, as the toolkit's are.
std::vector<std::shared_ptr<tarvel::ui::View>> makeViews(int count) {
    std::vector<std::shared_ptr<tarvel::ui::View>> views;
    for (int i = 0; i < count; ++i) {
        auto view = tarvel::ui::View::create(tarvel::ui::Rect(0, i, 100, 40));
        view->setWantsLayer(true);
        views.push_back(std::move(view));
    }
    return views;
}

// Undamped springs, far from their targets: they swing for ever, so every frame steps and writes every value.
void animateForEver(const std::shared_ptr<tarvel::ui::View>& view, double alpha, tarvel::ui::Rect frame) {
    AnimatableViewAnimator animator(view);
    animator.stiffness = 1;
    animator.dampiness = 0;
    animator.setAlpha(alpha);
    animator.setFrame(frame);
}

void BM_ViewAnimationFrame(benchmark::State& state) {
    tarvel::ui::ManualDisplayLinkSource source(60);
    DisplayLinkManager::shared().setSource(&source);
    {
        auto views = makeViews(static_cast<int>(state.range(0)));
        for (const auto& view : views)
            animateForEver(view, 1000, tarvel::ui::Rect(5000, 5000, 3000, 2000));
        runFrames(state, source);
        for (const auto& view : views)
            AnimatableViewAnimator(view).setFrame(tarvel::corekit::anim::cancelAnimationValue<tarvel::ui::Rect>());
        for (const auto& view : views)
            AnimatableViewAnimator(view).setAlpha(tarvel::corekit::anim::cancelAnimationValue<double>());
    }
    DisplayLinkManager::shared().setSource(nullptr);
}
BENCHMARK(BM_ViewAnimationFrame)->Arg(10)->Arg(200);

// Every registered view has a run in the alpha map; each iteration gives one running view a new target, which
// looks it up, cancels its run and registers the successor with the carried velocity.
void BM_Retarget(benchmark::State& state) {
    tarvel::ui::ManualDisplayLinkSource source(60);
    DisplayLinkManager::shared().setSource(&source);
    {
        const auto count = static_cast<int>(state.range(0));
        auto views = makeViews(count);
        // Registered runs that are made but never started: in the map, not on a display link, so the figure is the
        // registry's and not the link manager's.
        std::vector<std::shared_ptr<Animator::View::Alpha>> registered;
        for (int i = 1; i < count; ++i)
            registered.push_back(Animator::View::Alpha::make(views[i], 0.5));
        const auto& moving = views[0];
        animateForEver(moving, 1000, moving->frame());
        source.tick();
        double target = -1000;
        for (auto _ : state) {
            AnimatableViewAnimator animator(moving);
            animator.stiffness = 1;
            animator.dampiness = 0;
            animator.setAlpha(target);
            target = -target;
        }
        state.SetItemsProcessed(state.iterations());
        AnimatableViewAnimator(moving).setAlpha(tarvel::corekit::anim::cancelAnimationValue<double>());
        for (const auto& run : registered)
            run->cancel();
    }
    DisplayLinkManager::shared().setSource(nullptr);
}
BENCHMARK(BM_Retarget)->Arg(100)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
