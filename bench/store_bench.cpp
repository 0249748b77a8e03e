// The store's executors beside the bare run-loop thread they sit on, and the per-block database lookup beside a
// plain thread-local read: the ratios are the figures to read.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/dispatch/RunLoopThread.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/DayNumber.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_DataSource.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/FakeDataSource.h"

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

// The article list's shape: 50,000 items, newest first, one section per day, rows that copy the id and the day.
struct BenchRow {
    std::string id;
    std::string day;
    friend bool operator==(const BenchRow& a, const BenchRow& b) { return a.id == b.id; }
};

} // namespace
} // namespace tarvel

template <> struct std::hash<tarvel::BenchRow> {
    std::size_t operator()(const tarvel::BenchRow& row) const { return std::hash<std::string>{}(row.id); }
};

namespace tarvel {
namespace {

constexpr int kBenchItems = 50000;

// Appends rather than "prefix" + std::to_string(), which g++ 12 at -O3 warns about falsely (-Wrestrict).
std::string label(const char* prefix, int number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

void prepareItems() {
    static const bool prepared = [] {
        prepareStore();
        Store::IO::writer()->performAndWait(true, [](Database& database) {
            for (int i = 0; i < kBenchItems; ++i) {
                auto item = std::make_shared<Item>();
                item->setId(label("bench/", i));
                item->setPublishedDate(1.7e9 - i * 600.0); // 144 a day: about 350 days
                (void)database.add(item);
            }
        });
        return true;
    }();
    (void)prepared;
}

class DayItemSource final : public Store::DataSource<Item, std::string, BenchRow> {
public:
    using Base = Store::DataSource<Item, std::string, BenchRow>;
    DayItemSource(std::shared_ptr<Store::IO> io, std::int64_t batch)
        : Base(Options{.sectionKeyName = "publishedDay",
                       .sectionOrdering = SectionOrder::descending,
                       .initialBatchSize = batch},
               [](Database& database, Base&) {
                   return database.query<Item>().sorted(Item::Properties::publishedDate, false);
               }),
          m_io(std::move(io)) {}
    std::shared_ptr<Store::IO> io() const override { return m_io; }

protected:
    std::vector<BenchRow> dataItems(const std::vector<std::shared_ptr<Item>>& objects) override {
        std::vector<BenchRow> rows;
        rows.reserve(objects.size());
        for (const auto& item : objects)
            rows.push_back({item->id(), std::to_string(dayNumber(item->publishedDate()))});
        return rows;
    }
    std::vector<Section> dataItems(const std::vector<BenchRow>& rows) override { return byDay(rows); }

public:
    // Rows come newest first, so a day's rows are together: a new section wherever the day changes.
    static std::vector<Section> byDay(const std::vector<BenchRow>& rows) {
        std::vector<Section> sections;
        for (const auto& row : rows) {
            if (sections.empty() || sections.back().name != row.day)
                sections.push_back({row.day, {}});
            sections.back().items.push_back(row);
        }
        return sections;
    }

private:
    std::shared_ptr<Store::IO> m_io;
};

// How long opening the list keeps the main thread waiting: the first batch (the argument) out of 50,000 items.
void BM_FirstBatch(benchmark::State& state) {
    prepareItems();
    auto io = Store::IO::create("Bench.Items");
    for (auto _ : state) {
        auto source = makeDataSource<DayItemSource>(true, io, state.range(0));
        benchmark::DoNotOptimize(source->itemCount());
        state.PauseTiming();
        io->performAndWait(false, [](Database&) {}); // the rest of the load, off the main thread
        source.reset();
        io->performAndWait(false, [](Database&) {});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstBatch)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bare cost beside it: the same query on the same executor, reading the rows of the first batch.
void BM_Baseline_QueryFirstRows(benchmark::State& state) {
    prepareItems();
    auto io = Store::IO::create("Bench.Items");
    const auto count = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        io->performAndWait(false, [count](Database& database) {
            auto results = database.query<Item>().sorted(Item::Properties::publishedDate, false);
            std::vector<BenchRow> rows;
            for (std::size_t i = 0; i < count && i < results.count(); ++i) {
                auto item = results.at(i);
                rows.push_back({item->id(), std::to_string(dayNumber(item->publishedDate()))});
            }
            benchmark::DoNotOptimize(rows.data());
        });
    }
}
BENCHMARK(BM_Baseline_QueryFirstRows)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// 50 deletions and 50 insertions into a 50,000-row snapshot in sections of 100, back and forth between two states.
struct UpdateStates {
    test::FakeResults a{{}}, b{{}};
    std::vector<std::int64_t> aToBDeletions, aToBInsertions, bToADeletions, bToAInsertions;
};

UpdateStates updateStates() {
    std::vector<test::Thing> a, b;
    for (int i = 0; i < kBenchItems; ++i)
        a.push_back({label("t", i), label("g", 100000 + i / 100)});
    UpdateStates states;
    for (int k = 0; k < 50; ++k)
        states.aToBDeletions.push_back(k * 997 + 3);
    std::size_t next = 0;
    for (int i = 0; i < kBenchItems; ++i) {
        if (next < states.aToBDeletions.size() && states.aToBDeletions[next] == i) {
            ++next;
            continue;
        }
        b.push_back(a[i]);
        if (i % 1000 == 500) { // a new item beside an old one, in its section
            states.aToBInsertions.push_back(static_cast<std::int64_t>(b.size()));
            b.push_back({label("n", i), a[i].group});
        }
    }
    states.bToADeletions = states.aToBInsertions;
    states.bToAInsertions = states.aToBDeletions;
    states.a = test::FakeResults(a);
    states.b = states.a.with(b);
    return states;
}

class BenchSource final : public Store::DataSource<test::Thing, std::string, test::Row, test::FakeResults> {
public:
    using Base = Store::DataSource<test::Thing, std::string, test::Row, test::FakeResults>;
    using Base::loadInitial;
    using Base::update;
    BenchSource() : Base(Options{.sectionKeyName = "group"}, {}) {}

protected:
    std::vector<test::Row> dataItems(const std::vector<std::shared_ptr<test::Thing>>& objects) override {
        std::vector<test::Row> rows;
        rows.reserve(objects.size());
        for (const auto& thing : objects)
            rows.push_back({thing->key, thing->group});
        return rows;
    }
    std::vector<Section> dataItems(const std::vector<test::Row>& rows) override { return grouped(rows); }

public:
    static std::vector<Section> grouped(const std::vector<test::Row>& rows) {
        std::vector<Section> sections;
        for (const auto& row : rows) {
            if (sections.empty() || sections.back().name != row.group)
                sections.push_back({row.group, {}});
            sections.back().items.push_back(row);
        }
        return sections;
    }
};

void BM_DataSourceUpdate(benchmark::State& state) {
    const auto states = updateStates();
    auto source = std::make_shared<BenchSource>();
    source->loadInitial(states.a, nullptr, {});
    bool atA = true;
    for (auto _ : state) {
        if (atA)
            source->update(states.b, states.aToBDeletions, states.aToBInsertions, {});
        else
            source->update(states.a, states.bToADeletions, states.bToAInsertions, {});
        atA = !atA;
        state.PauseTiming();
        while (source->updateQueue().dequeue()) {
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DataSourceUpdate)->UseRealTime()->Unit(benchmark::kMillisecond);

// The least a new snapshot costs: the rows copied, grouped into sections and indexed.
void BM_Baseline_SnapshotRebuild(benchmark::State& state) {
    const auto states = updateStates();
    std::vector<test::Row> rows;
    for (std::size_t i = 0; i < states.a.count(); ++i)
        rows.push_back({states.a.at(i)->key, states.a.at(i)->group});
    for (auto _ : state) {
        StoreDataSourceData<std::string, test::Row> data;
        data.items = rows;
        data.sections = BenchSource::grouped(data.items);
        data.buildIndex();
        benchmark::DoNotOptimize(data.indexPathForIndex.data());
    }
}
BENCHMARK(BM_Baseline_SnapshotRebuild)->UseRealTime()->Unit(benchmark::kMillisecond);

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
                auto stream = Streamable::fetchOrCreate<decltype(type)>(user, extId, true, database);
                auto object = stream->representedObject();
                (void)database.add(object);
                (void)database.add(stream);
                return database.object<decltype(type)>(object->id());
            };
            auto feed = add(Feed(), "feed");
            for (int i = 0; i < 5; ++i)
                add(Folder(), "folder" + std::to_string(i))->feeds().append(feed);
            auto item = std::make_shared<Item>(user, feed, "toggled");
            item->setUnreadColumn(1);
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
            true, [&](Database& database) { Item::setUnreadFromInterface(database, itemId, value, false); });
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
            true, [&](Database& database) { database.object<Item>(itemId)->setUnreadColumn(value); });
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
        return database.query<Item>().filter(platform::Field(Item::Properties::feed) == *database.object<Feed>(feedId));
    };
    for (auto _ : state) {
        state.PauseTiming();
        Store::IO::writer()->performAndWait(
            true, [&](Database& database) { articles(database).setValue(Item::Properties::unread, 1); });
        state.ResumeTiming();
        Store::IO::writer()->performAndWait(true, [&](Database& database) {
            auto items = articles(database).filter(platform::Field(Item::Properties::unread) == 1);
            if (bare)
                items.setValue(Item::Properties::unread, 0);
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

// A feed's articles as its list reads them (the count, then the keys in list order): 20,000 articles of about 2 KB
// in 400 feeds, on a store without the planner's statistics, as every store is. The baseline (0) is the account's
// article list filtered by the feed, as the feed's list was read before: SQLite walks the whole list and reads each
// article's row, bodies included, to find the feed's fifty. 1 is the feed's own list, found through its index.
struct FeedArticles {
    std::unique_ptr<test::TempDir> folder;
    std::shared_ptr<Database> database;
    std::string feedId;
};

const FeedArticles& feedArticles() {
    static const FeedArticles articles = [] {
        prepareStore();
        FeedArticles made;
        made.folder = std::make_unique<test::TempDir>();
        const std::string body = [] {
            std::string text;
            while (text.size() < 2000)
                text += "<p>Some words of an article, as long as a person's are, with a link and a picture.</p>";
            return text;
        }();
        auto configuration = *Store::configuration();
        configuration.path = made.folder->path() / "articles.realm";
        auto& database = made.database;
        database = *Database::open(configuration);
        database->write([&] {
            ServiceCatalogue::write(*database, "On this computer");
            auto user = std::make_shared<User>(database->object<Service>("Local"), "bench");
            (void)database->add(user);
            std::vector<std::shared_ptr<Feed>> feeds;
            for (int feed = 0; feed < 400; ++feed) {
                auto row = Streamable::fetchOrCreate<Feed>(user, label("feed-", feed), true, *database);
                (void)database->add(row->representedObject());
                (void)database->add(row);
                feeds.push_back(std::static_pointer_cast<Feed>(row->representedObject()));
            }
            auto newestFirst = Items::shared(*database)->descending();
            for (int index = 19'999; index >= 0; --index) {
                auto item = std::make_shared<Item>();
                item->setId(label("bench-feeds/", index));
                item->setUser(user);
                item->setFeed(feeds[static_cast<std::size_t>(index % 400)]);
                item->setPublishedDate(1.7e9 + index * 60.0);
                item->setTitle(label("Article ", index));
                item->setSummary(body.substr(0, 300));
                item->setContent(body);
                item->setHtmlContent(body);
                newestFirst.append(item);
            }
            made.feedId = feeds[7]->id();
        });
        return made;
    }();
    return articles;
}

void BM_FeedArticles(benchmark::State& state) {
    const auto& articles = feedArticles();
    const auto& database = articles.database;
    const auto feed = database->object<Feed>(articles.feedId);
    const bool throughItsIndex = state.range(0) != 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto items = throughItsIndex
                               ? feed->sortedItems()
                               : feed->user()->sortedItems().filter(platform::Field(Item::Properties::feed) == *feed);
        listed = items.count();
        benchmark::DoNotOptimize(items.keys());
    }
    if (listed != 50)
        state.SkipWithError("the feed did not list its fifty articles");
}
BENCHMARK(BM_FeedArticles)->ArgName("throughItsIndex")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
