#include <atomic>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Store-IO.h"
#include "store/Store.h"
#include "store/User.h"
#include "store/tests/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/tests/SyncTestAccounts.h"
#include "sync/tests/TestConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::MainQueue;
using platform::WorkQueue;

// A full run of a connector without a service through every phase, from the request on main to the end of the
// edit-only run that follows it: three background hops, three writer blocks (two in transactions) and the hops
// back to main, with the state machine, its notifications and the clean step's queries.
void BM_SyncRoundTrip(benchmark::State& state) {
    test::TempStore store;
    auto connector = test::addTestAccount("Bench", "1");
    for (auto _ : state) {
        const int ended = connector->count("end edits");
        MainQueue::async([&] { connector->sync(nullptr); });
        if (!test::runMainUntil([&] { return connector->count("end edits") == ended + 1; })) {
            state.SkipWithError("the run did not end");
            break;
        }
    }
    test::settleRuns();
}
BENCHMARK(BM_SyncRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same hops with empty closures: what the threads cost without the run.
void BM_Baseline_BareHops(benchmark::State& state) {
    test::TempStore store;
    auto writer = Store::IO::writer();
    for (auto _ : state) {
        std::atomic<bool> done = false;
        auto toMain = [](std::function<void()> next) { MainQueue::async(std::move(next)); };
        auto toBackground = [](std::function<void()> next) { WorkQueue::background().add(std::move(next)); };
        toBackground([&] {
            toMain([&] {
                writer->perform(true, [&](Database&) {});
                toBackground([&] {
                    toMain([&] {
                        writer->perform(true, [&](Database&) {
                            writer->perform(false, [&](Database&) {
                                toMain([&] {
                                    toBackground([&] {
                                        toMain([&] {
                                            writer->perform(true, [&](Database&) { toMain([&] { done = true; }); });
                                        });
                                    });
                                });
                            });
                        });
                    });
                });
            });
        });
        if (!test::runMainUntil([&] { return done.load(); })) {
            state.SkipWithError("the hops did not end");
            break;
        }
    }
}
BENCHMARK(BM_Baseline_BareHops)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
