// The table model's hot queries, so the figures to read are ratios. The visible rows of a 700-pt rectangle in the
// middle of one section of 100,000 rows must cost within 1.5 times those of 1,000 rows, and so must 100 sections of
// 1,000 rows (both searches are binary, the scan stops below the rectangle). Mapping the 60 visible rows of a 5,000-
// row list both ways with 500 inserted and 500 deleted rows must stay within 12 times the cost with 50 of each (the
// passes stop at the queried position), and asking the same paths again must cost under a quarter of the first time
// (the answers are memoised in both directions).
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "corekit/tables/CoreTableViewLayout-Cache.h"
#include "corekit/tables/CoreTableViewLayout-Updater.h"

namespace {

using tarvel::IndexPath;
using tarvel::makeIndexPath;
using Cache = tarvel::corekit::tables::CoreTableViewLayout::Cache;
using Updater = tarvel::corekit::tables::CoreTableViewLayout::Updater;

constexpr double kRowHeight = 44;

std::shared_ptr<Cache> uniformCache(int sections, int rows) {
    auto cache = Cache::create();
    std::vector<std::shared_ptr<Cache::Section>> list;
    for (int s = 0; s < sections; ++s)
        list.push_back(Cache::Section::create(
            rows, cache, std::vector<double>(static_cast<std::size_t>(rows), kRowHeight), 22.0, 0.0));
    cache->setSections(std::move(list));
    cache->invalidateSectionPositions();
    return cache;
}

void rowsInMiddle(benchmark::State& state, Cache& cache) {
    const double middle = (cache.sectionY(0) + cache.sectionMaxY(cache.numberOfSections() - 1)) / 2;
    const tarvel::ui::Rect rect(0, middle - 350, 320, 700);
    benchmark::DoNotOptimize(cache.indexPathsForRows(rect)); // computes the tops once, as the first frame does
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.indexPathsForRows(rect));
}

void BM_CacheRowsInRect(benchmark::State& state) {
    auto cache = uniformCache(1, static_cast<int>(state.range(0)));
    rowsInMiddle(state, *cache);
}
BENCHMARK(BM_CacheRowsInRect)->Arg(1000)->Arg(100000);

void BM_CacheRowsInRect100x1000(benchmark::State& state) {
    auto cache = uniformCache(100, 1000);
    rowsInMiddle(state, *cache);
}
BENCHMARK(BM_CacheRowsInRect100x1000);

constexpr std::int64_t kListRows = 5000;
constexpr std::int64_t kVisibleRows = 60;

// `changes` rows deleted and as many inserted, spread over the list.
std::shared_ptr<Updater> spreadChanges(std::int64_t changes) {
    auto updater = std::make_shared<Updater>();
    const std::int64_t step = kListRows / changes;
    std::vector<IndexPath> deleted, inserted;
    for (std::int64_t i = 0; i < changes; ++i) {
        deleted.push_back(makeIndexPath(0, i * step + 1));
        inserted.push_back(makeIndexPath(0, i * step + 3));
    }
    updater->insertRows(inserted);
    updater->deleteRows(deleted);
    updater->prepare();
    return updater;
}

// The update pass's questions: where each visible old row goes, and where each visible new row came from.
void mapVisible(Updater& updater) {
    const std::int64_t first = kListRows / 2 - kVisibleRows / 2;
    for (std::int64_t row = first; row < first + kVisibleRows; ++row) {
        benchmark::DoNotOptimize(updater.newIndexPathForOld(makeIndexPath(0, row)));
        benchmark::DoNotOptimize(updater.oldIndexPathForNew(makeIndexPath(0, row)));
    }
}

void BM_UpdaterVisible(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto updater = spreadChanges(state.range(0));
        state.ResumeTiming();
        mapVisible(*updater);
        state.PauseTiming();
        updater.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdaterVisible)->Arg(50)->Arg(500);

void BM_UpdaterVisibleMemo(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto updater = spreadChanges(state.range(0));
        mapVisible(*updater);
        state.ResumeTiming();
        mapVisible(*updater);
        state.PauseTiming();
        updater.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpdaterVisibleMemo)->Arg(500);

} // namespace

BENCHMARK_MAIN();
