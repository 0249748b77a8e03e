// The store's executors beside the bare run-loop thread they sit on, and the per-block database lookup beside a
// plain thread-local read: the ratios are the figures to read.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/dispatch/RunLoopThread.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store-IO.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"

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

// An account whose feed sits in 5 folders, with one article in 3 tags, and a second feed of 5,000 articles; made
// once, on the writer. Returns the account id.
std::string prepareArticles() {
    static const std::string userId = [] {
        prepareStore();
        std::string id;
        Store::IO::writer()->performAndWait(true, [&id](Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Bench");
            (void)database.add(service);
            auto user = std::make_shared<User>(database.object<Service>("Bench"), "1");
            (void)database.add(user);
            user = database.object<User>(user->id());
            id = user->id();
            auto add = [&](auto type, std::string_view extId) {
                auto stream = Streamable::fetchOrCreate<decltype(type)>(user, extId, true);
                auto object = stream->representedObject();
                (void)database.add(object);
                (void)database.add(stream);
                return database.object<decltype(type)>(object->id());
            };
            auto feed = add(Feed(), "feed");
            for (int i = 0; i < 5; ++i)
                add(Folder(), "folder" + std::to_string(i))->feeds().append(feed);
            auto item = std::make_shared<Item>(user, feed, "toggled");
            item->setUnread(1);
            (void)database.add(item);
            item = database.object<Item>(item->id());
            for (int i = 0; i < 3; ++i)
                add(Tag(), "tag" + std::to_string(i))->add(item, false);
            auto bulk = add(Feed(), "bulk");
            for (int i = 0; i < 5000; ++i)
                (void)database.add(std::make_shared<Item>(user, bulk, "bulk" + std::to_string(i)));
        });
        return id;
    }();
    return userId;
}

// One read toggle as the interface posts it: the override, the count upkeep of 9 rows and the account, in one
// write transaction; beside the same transaction writing the bare column.
void BM_ToggleRead(benchmark::State& state) {
    const auto itemId = prepareArticles() + "/toggled";
    std::int64_t value = 1;
    for (auto _ : state) {
        value = value == 1 ? Item::tempGeneration() : 1;
        Store::IO::writer()->performAndWait(
            true, [&](Database& database) { Item::setUnread(database, itemId, value, false); });
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ToggleRead)->UseRealTime();

void BM_Baseline_ToggleColumn(benchmark::State& state) {
    const auto itemId = prepareArticles() + "/toggled";
    std::int64_t value = 1;
    for (auto _ : state) {
        value = value == 1 ? 0 : 1;
        Store::IO::writer()->performAndWait(
            true, [&](Database& database) { database.object<Item>(itemId)->setUnread(value); });
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_Baseline_ToggleColumn)->UseRealTime();

// Marking a whole feed read: the overrides of every article, the bulk write and the recount's post; beside the
// bulk write alone. The articles are set back to unread outside the timing.
void markAllRead(benchmark::State& state, bool bare) {
    const auto userId = prepareArticles();
    const auto feedId = Streamable::identifier(userId, "Feed", "bulk");
    auto articles = [&feedId](Database& database) {
        return database.query<Item>().filter(platform::Field("feed") == *database.object<Feed>(feedId));
    };
    for (auto _ : state) {
        state.PauseTiming();
        Store::IO::writer()->performAndWait(true,
                                            [&](Database& database) { articles(database).setValue("unread", 1); });
        state.ResumeTiming();
        Store::IO::writer()->performAndWait(true, [&](Database& database) {
            auto items = articles(database).filter(platform::Field("unread") == 1);
            if (bare)
                items.setValue("unread", 0);
            else
                Item::markAsRead(items, feedId, userId, database);
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_MarkAllRead(benchmark::State& state) {
    markAllRead(state, false);
}
BENCHMARK(BM_MarkAllRead)->Arg(5000)->UseRealTime();
void BM_Baseline_BulkUnreadWrite(benchmark::State& state) {
    markAllRead(state, true);
}
BENCHMARK(BM_Baseline_BulkUnreadWrite)->Arg(5000)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
