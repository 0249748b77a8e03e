#include <atomic>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/SyncTestItems.h"
#include "sync/testsupport/TestConnector.h"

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

constexpr int kStoredItems = 100000;

// An account whose global lists already hold kStoredItems articles, one per second.
std::shared_ptr<test::TestConnector> accountWithArticles(const std::string& serviceId) {
    auto connector = test::addTestAccount(serviceId, "1");
    test::writeAndWait([&](Database& database) {
        auto user = database.object<User>(serviceId + "/1");
        auto feed = test::addFeedRow(database, user, "f");
        auto list = Items::shared(database)->descending();
        for (int index = 0; index < kStoredItems; ++index) {
            auto item = std::make_shared<Item>(user, feed, "old" + std::to_string(index));
            item->setPublishedDate(2e9 - index);
            list.append(item);
        }
    });
    return connector;
}

// New articles dated among the stored ones, prepared as a service's batch is before its transaction.
ServiceConnectorItems newRecords(int round, int count) {
    ServiceConnectorItems records, prepared;
    for (int index = 0; index < count; ++index) {
        auto record = std::make_shared<test::ItemRecord>("new" + std::to_string(round) + "-" + std::to_string(index));
        record->time = 2e9 - (index * 97 % kStoredItems);
        record->text = "Body text of a new article";
        records.push_back(record);
    }
    prepareItemsHTML(records, prepared);
    return prepared;
}

// The store step for new articles: feed row, find-or-create, text, summary, state and the sorted insertion.
void BM_StoreItems(benchmark::State& state) {
    test::TempStore store;
    auto connector = accountWithArticles("BenchStore");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto records = newRecords(++round, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        test::writeAndWait([&](Database& database) {
            auto user = database.object<User>("BenchStore/1");
            for (const auto& record : records)
                connector->storeItem(*record, 1, 0, user, database);
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreItems)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same rows added plainly, without lookups, text fields or list places.
void BM_InsertItems_Plain(benchmark::State& state) {
    test::TempStore store;
    accountWithArticles("BenchPlain");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto records = newRecords(++round, static_cast<int>(state.range(0)));
        state.ResumeTiming();
        test::writeAndWait([&](Database& database) {
            auto user = database.object<User>("BenchPlain/1");
            auto feed = database.object<Feed>("BenchPlain/1/Feed/f");
            for (const auto& record : records) {
                auto item = std::make_shared<Item>(user, feed, record->itemExtId());
                item->setPublishedDate(record->published());
                item->setContent(record->html_content->text());
                benchmark::DoNotOptimize(database.add(item));
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertItems_Plain)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The merge of the server's lists: every stored article unread, the server reporting every other one read and none
// starred, so half the articles change; each round sets them back first.
void BM_MergeStates(benchmark::State& state) {
    test::TempStore store;
    const int count = static_cast<int>(state.range(0));
    auto connector = test::addTestAccount("BenchMerge", "1");
    std::vector<std::string> unread;
    test::writeAndWait([&](Database& database) {
        auto user = database.object<User>("BenchMerge/1");
        auto feed = test::addFeedRow(database, user, "f");
        auto list = Items::shared(database)->descending();
        for (int index = 0; index < count; ++index) {
            auto item = std::make_shared<Item>(user, feed, std::to_string(index));
            item->setPublishedDate(2e9 - index);
            list.append(item);
            if (index % 2 == 0)
                unread.push_back(std::to_string(index));
        }
    });
    connector->onSyncContent = [](test::TestConnector&) {};
    bool started = false;
    MainQueue::async([&] { started = connector->sync(nullptr); });
    test::runMainUntil([&] { return connector->syncer()->phase() == ServiceConnectorSyncPhase::sync; });
    connector->syncer()->setUnreadItemIds(unread);
    for (auto _ : state) {
        state.PauseTiming();
        test::writeAndWait([](Database& database) {
            Items::shared(database)
                ->descending()
                .filter(platform::Field(Item::Properties::unread) == 0)
                .setValue(Item::Properties::unread, 1);
        });
        state.ResumeTiming();
        bool done = false;
        connector->updateItemStates(false, [&] { done = true; });
        test::runMainUntil([&] { return done; }, std::chrono::seconds(120));
    }
    benchmark::DoNotOptimize(started);
    state.SetItemsProcessed(state.iterations() * count);
    connector->syncer()->cancel();
    test::settleRuns();
}
BENCHMARK(BM_MergeStates)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
