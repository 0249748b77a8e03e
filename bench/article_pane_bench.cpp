// The reading pane's navigation-bar identifier list, computed on every bar layout while scrolling, beside the one
// primary-key lookup of the shown article it makes (within 3x). The ratio is the figure to read.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <glib.h>

#include "appcore/AppState.h"
#include "article/ArticleViewController.h"
#include "article/ArticleViewer.h"
#include "corekit/base/CoreFace.h"
#include "platform/webkit/FakePage.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

// One account with one article in a fresh store, and the pane over a fake page at 700 pt.
struct Fixture {
    Fixture() {
        g_main_context_acquire(g_main_context_default());
        corekit::CoreFace::setCurrent(corekit::CoreFace::light());
        auto database = Store::realm();
        database->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Feedly");
            (void)database->add(service);
            (void)database->add(std::make_shared<User>(database->object<Service>("Feedly"), "me"));
            auto item = std::make_shared<Item>();
            item->setId("Feedly/me/1");
            item->setExtId("1");
            item->setUser(database->object<User>("Feedly/me"));
            (void)database->add(item);
        });
        app::AppState::shared().saveUser(database->object<User>("Feedly/me").get());
        pane = ArticleViewController::create(
            [](ui::Rect frame) { return ArticleViewer::create(frame, std::make_shared<platform::FakePage>()); });
        pane->view()->setFrame(ui::Rect{0, 0, 700, 800});
    }
    test::TempStore store;
    std::shared_ptr<ArticleViewController> pane;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

void BM_ArticleBarIdentifiers(benchmark::State& state) {
    const auto& pane = fixture().pane;
    for (auto _ : state)
        benchmark::DoNotOptimize(pane->navigationBarItemIdentifiers());
}
BENCHMARK(BM_ArticleBarIdentifiers);

void BM_ItemLookup(benchmark::State& state) {
    fixture();
    auto database = Store::realm();
    for (auto _ : state)
        benchmark::DoNotOptimize(database->object<Item>("Feedly/me/1"));
}
BENCHMARK(BM_ItemLookup);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
