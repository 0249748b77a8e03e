// One display frame over running springs, so the figures to read are ratios: 200 animations must cost about twenty
// times 10 (the step is linear and allocation-free), and 1,000 idle links and finished animators kept alive must not
// slow the frame of 10 (idle links leave the manager, so a tick never walks them).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "corekit/animation/Animator-Action.h"
#include "platform/ui/DisplayLinkSource.h"

namespace {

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

} // namespace

BENCHMARK_MAIN();
