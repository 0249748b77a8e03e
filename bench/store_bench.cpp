// The store's executors beside the bare run-loop thread they sit on, and the per-block database lookup beside a
// plain thread-local read: the ratios are the figures to read.
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>

#include "platform/dispatch/RunLoopThread.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Store-IO.h"
#include "store/Store.h"

namespace tarvel {
namespace {

using platform::Database;

// One database for the whole program, in a folder of its own, before anything asks for a path.
void prepareStore() {
    static const bool prepared = [] {
        static const test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        Store::setUpConfiguration();
        Store::realm();
        return true;
    }();
    (void)prepared;
}

// Post to the writer and wait until the block has run there; the argument says whether it is a write transaction.
void BM_PerformRoundTrip(benchmark::State& state) {
    prepareStore();
    const bool transaction = state.range(0) != 0;
    const auto& writer = Store::IO::writer();
    int runs = 0;
    for (auto _ : state)
        writer->performAndWait(transaction, [&runs](Database&) { ++runs; });
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_PerformRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

void BM_Baseline_RunLoopRoundTrip(benchmark::State& state) {
    platform::RunLoopThread thread("Bench.RunLoop");
    int runs = 0;
    for (auto _ : state)
        thread.postAndWait([&runs] { ++runs; });
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_Baseline_RunLoopRoundTrip)->UseRealTime();

// Inside a block on the writer, as the model code asks for "the database" again and again.
void BM_RealmAcquire(benchmark::State& state) {
    prepareStore();
    Store::IO::writer()->performAndWait(false, [&state](Database&) {
        for (auto _ : state)
            benchmark::DoNotOptimize(Store::realm());
    });
}
BENCHMARK(BM_RealmAcquire)->UseRealTime();

void BM_Baseline_ThreadLocalRead(benchmark::State& state) {
    thread_local std::shared_ptr<int> cached = std::make_shared<int>(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::shared_ptr<int>(cached));
}
BENCHMARK(BM_Baseline_ThreadLocalRead)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
