// The article page's style reload against computing its variables alone: every move of a reading-pane slider
// reloads the style, so sending the 33 variables to the page must cost little more than making them. And one frame
// of a page change (a spring step and the viewer's layout with the picture over it) against a frame of the same
// viewer at rest: moving between articles must not make frames much dearer.
#include <memory>

#include <benchmark/benchmark.h>
#include <glib.h>

#include "article/ArticleViewer.h"
#include "corekit/animation/DisplayLinkManager.h"
#include "corekit/base/CoreFace.h"
#include "platform/ui/DisplayLinkSource.h"
#include "platform/webkit/FakePage.h"
#include "store/testsupport/TempStore.h"

namespace {

struct Viewer {
    Viewer() {
        g_main_context_acquire(g_main_context_default());
        tarvel::corekit::CoreFace::setCurrent(tarvel::corekit::CoreFace::light());
        tarvel::test::TempStore::programSettings();
        page = std::make_shared<tarvel::platform::FakePage>();
        viewer = tarvel::ArticleViewer::create(tarvel::ui::Rect{0, 0, 800, 600}, page);
    }
    ~Viewer() {
        viewer.reset();
        tarvel::corekit::CoreFace::setCurrent(nullptr);
        g_main_context_release(g_main_context_default());
    }
    std::shared_ptr<tarvel::platform::FakePage> page;
    std::shared_ptr<tarvel::ArticleViewer> viewer;
};

void BM_StyleVariablesOnly(benchmark::State& state) {
    Viewer fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.viewer->styleVariables());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StyleVariablesOnly);

void BM_StyleReload(benchmark::State& state) {
    Viewer fixture;
    for (auto _ : state) {
        fixture.viewer->reloadStyle();
        // The fake page keeps every script; the real one lets them go once run.
        fixture.page->evaluated.clear();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_StyleReload);

// The frames of a viewer stepped by hand.
struct Frames {
    Frames() { tarvel::corekit::anim::DisplayLinkManager::shared().setSource(&source); }
    ~Frames() { tarvel::corekit::anim::DisplayLinkManager::shared().setSource(nullptr); }
    bool springsRunning() const { return !tarvel::corekit::anim::DisplayLinkManager::shared().isPaused(); }
    void frame(tarvel::ArticleViewer& viewer) {
        source.tick();
        viewer.layout();
    }
    tarvel::ui::ManualDisplayLinkSource source{60};
};

void drainMain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Both halves of a page change, so the title block, the picture and the body all move.
void startTransition(tarvel::ArticleViewer& viewer) {
    std::int64_t token = -1;
    viewer.beginTransition(tarvel::ArticleViewer::Content{{"id", "2"}, {"title", "Next"}},
                           tarvel::AnimationDirection::next, [&](std::int64_t given) { token = given; });
    drainMain();
    viewer.completeTransition(tarvel::AnimationDirection::next, token);
}

void BM_IdleFrame(benchmark::State& state) {
    Viewer fixture;
    Frames frames;
    fixture.viewer->setContent(tarvel::ArticleViewer::Content{{"id", "1"}, {"title", "Resting"}});
    for (auto _ : state)
        frames.frame(*fixture.viewer);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_IdleFrame);

void BM_TransitionFrame(benchmark::State& state) {
    Viewer fixture;
    Frames frames;
    fixture.viewer->setContent(tarvel::ArticleViewer::Content{{"id", "1"}, {"title", "Resting"}});
    startTransition(*fixture.viewer);
    for (auto _ : state) {
        if (!frames.springsRunning()) {
            // A change has settled: the next one starts outside the measured frames.
            state.PauseTiming();
            drainMain();
            fixture.page->evaluated.clear();
            startTransition(*fixture.viewer);
            state.ResumeTiming();
        }
        frames.frame(*fixture.viewer);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_TransitionFrame);

} // namespace

BENCHMARK_MAIN();
