// The article page's style reload against computing its variables alone: every move of a reading-pane slider
// reloads the style, so sending the 33 variables to the page must cost little more than making them.
#include <memory>

#include <benchmark/benchmark.h>
#include <glib.h>

#include "article/ArticleViewer.h"
#include "corekit/base/CoreFace.h"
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

} // namespace

BENCHMARK_MAIN();
