// The subscription tree: a whole build beside the one collator sort it cannot avoid, and the change set of a
// tree ten times larger beside a small one. The sidebar: one scrolled frame (layout and snapshot) of a long list
// beside a short one, which should cost the same. The article list: a first load with every row made and measured
// beside the same list again from the row cache, and a cache hit beside a bare map lookup. The article column: one
// store write changing 110 rows of a 50,000-article list shown in an 800-pt table, from the commit to the table's next
// layout and snapshot of a frame, beside the same commit's query re-run and key diff alone (within 3x); one
// scrolled frame of a 100,000-article list beside one of 1,000 (within 1.5x). A start's measuring of its first list's
// row titles, the real feeds' titles: with the sizes the run before measured read back, beside measuring them all.
// The ratios are the figures to read.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "appcore/AppState.h"
#include "bench/ArticleListFixture.h"
#include "bench/RealFeeds.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/tables/ColumnVisibility.h"
#include "lists/ArticleListController.h"
#include "lists/MeasuredSizes.h"
#include "lists/SidebarController.h"
#include "lists/SnapshotCache.h"
#include "lists/SubscriptionTree.h"
#include "lists/TreeChanges.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Window.h"
#include "platform/ui/gtk/LayerTreeSnapshot.h"
#include "store/ArticleListSource.h"
#include "store/Items.h"
#include "store/RowDifference.h"
#include "store/Service.h"
#include "store/State.h"
#include "store/Store.h"
#include "store/User_Defaults.h"

namespace tarvel {
namespace {

using bench_fixture::benchStore;
using bench_fixture::ListAccount;
using bench_fixture::listAccount;
using bench_fixture::newArticle;
using bench_fixture::ShownList;
using bench_fixture::title;

constexpr int kFolders = 50;
constexpr int kExpandedFolders = 10;
constexpr int kFeedsPerFolder = 20;

// One account with the given number of listed streams: kFolders folders (the first kExpandedFolders open), each
// holding kFeedsPerFolder feeds, and top-level feeds for the rest. Made once per program.
struct Account {
    std::shared_ptr<User> user;
    std::vector<std::shared_ptr<Stream>> streams;
};

const Account& account(int count) {
    static const Account made = [count] {
        auto database = benchStore();
        Account result;
        database->write([&] {
            (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), "user"));
            result.user = database->object<User>(User::identifier("Bench", "user"));
            test::SubscriptionFixture fixture(result.user);
            std::vector<std::shared_ptr<Stream>> folders, feeds;
            for (int i = 0; i < kFolders; ++i)
                folders.push_back(fixture.add<Folder>("Folder " + title(i), i % 3));
            for (int i = kFolders; i < count; ++i)
                feeds.push_back(fixture.add<Feed>(title(i), i % 4));
            for (int f = 0; f < kFolders; ++f) {
                std::vector<std::shared_ptr<Stream>> inside(feeds.begin() + f * kFeedsPerFolder,
                                                            feeds.begin() + (f + 1) * kFeedsPerFolder);
                fixture.putIn(*folders[static_cast<std::size_t>(f)], inside);
                if (f < kExpandedFolders)
                    Folder::setExpanded(true, folders[static_cast<std::size_t>(f)]->id(), false);
            }
        });
        User::Defaults::forUser(*result.user)
            ->set(platform::PropertyValue(std::int64_t{0}), User::Defaults::Key::sortSubscriptions);
        result.streams = test::SubscriptionFixture(result.user).listed();
        return result;
    }();
    return made;
}

void BM_BuildSections(benchmark::State& state) {
    const auto& bench = account(static_cast<int>(state.range(0)));
    lists::SourceInputs inputs;
    inputs.database = Store::realm().get();
    inputs.streams = bench.streams;
    inputs.userId = bench.user->id();
    inputs.userDefaults = User::Defaults::forUser(*bench.user);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto tree = lists::buildSections(inputs);
        rows = tree.sections.back().size();
        benchmark::DoNotOptimize(tree);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BuildSections)->Arg(2000)->Unit(benchmark::kMillisecond);

// The baseline: the same streams through one stable collator sort, in a read transaction as the build runs.
void BM_SortStreams(benchmark::State& state) {
    const auto& bench = account(static_cast<int>(state.range(0)));
    auto database = Store::realm();
    for (auto _ : state)
        database->read([&] { benchmark::DoNotOptimize(lists::sortStreams(bench.streams, 0, kFilterAll)); });
}
BENCHMARK(BM_SortStreams)->Arg(2000)->Unit(benchmark::kMillisecond);

Stream::Object row(int i) {
    Stream::Object object;
    object.id.user = "Bench/user";
    object.id.stream = "Bench/user/Feed/" + std::to_string(i);
    return object;
}

// Rows in sections of 100 under headers. The new tree takes 20 rows spread evenly over the tree to the end of the
// last section, drops the row after each and puts a new row in after the one after that: 20 moves, 20 deletes and
// 20 inserts at either size.
void BM_TreeChanges(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int every = count / 20;
    auto header = [](int section) {
        Stream::Object object;
        object.id.user = "Bench/user";
        object.id.type = -1;
        object.id.section = "Section" + std::to_string(section);
        return object;
    };
    lists::Tree from, to;
    from.push_back({row(-1)});
    to.push_back({row(-1)});
    std::vector<Stream::Object> moved;
    for (int i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            from.push_back({header(i / 100)});
            to.push_back({header(i / 100)});
        }
        from.back().push_back(row(i));
        const int place = i % every;
        if (place == 0)
            moved.push_back(row(i));
        else if (place != 1)
            to.back().push_back(row(i));
        if (place == 2)
            to.back().push_back(row(count + i / every));
    }
    to.back().insert(to.back().end(), moved.begin(), moved.end());
    for (auto _ : state) {
        auto changes = lists::treeChanges(from, to);
        benchmark::DoNotOptimize(changes);
    }
    const auto changes = lists::treeChanges(from, to);
    state.counters["inserts"] = static_cast<double>(changes.insertRows.size());
    state.counters["deletes"] = static_cast<double>(changes.deleteRows.size());
}
BENCHMARK(BM_TreeChanges)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// An account of its own with the given number of unread articles, newest first, a few dozen a day, with titles
// and summaries of the lengths feeds give. Made once per program.
const std::shared_ptr<User>& reader(int count) {
    static const std::shared_ptr<User> made = [count] {
        auto database = benchStore();
        std::shared_ptr<User> user;
        database->write([&] {
            (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), "reader"));
            user = database->object<User>(User::identifier("Bench", "reader"));
            auto list = Items::shared(*database)->descending();
            for (int i = 0; i < count; ++i) {
                auto item = std::make_shared<Item>();
                item->setId(user->id() + "/" + std::to_string(i));
                item->setExtId(std::to_string(i));
                item->setUser(user);
                item->setPublishedDate(1709294400.0 - 1800.0 * i);
                item->setUnreadColumn(1);
                item->setTitle(title(i) + " and what came of it, " + title(i + 1));
                item->setSummary("The first lines of the article " + title(i) + ", as the feed gives them.");
                Item::insertSorted(item, list);
            }
        });
        saveStateFilter(kFilterUnread);
        return user;
    }();
    return made;
}

// One whole load of the account row's unread list by day: the query, the rows, the sections and the wait for the
// rows' measuring, to the full list in place.
void loadArticleList(const std::shared_ptr<User>& user) {
    auto source = ArticleListSource::create(true, Stream::Object::allOf(user, 0), false);
    auto io = source->io();
    io->performAndWait(false, [](platform::Database&) {});
    benchmark::DoNotOptimize(source->itemCount());
    source.reset();
    io->performAndWait(false, [](platform::Database&) {});
    test::drainMainQueue(); // the deliveries the load posted
}

void BM_ItemsSourceLoad(benchmark::State& state) {
    const auto& user = reader(static_cast<int>(state.range(0)));
    auto cache = std::make_shared<lists::SnapshotCache>();
    ArticleListSource::installRowCache(cache);
    for (auto _ : state) {
        state.PauseTiming();
        cache->clear();
        state.ResumeTiming();
        loadArticleList(user);
    }
    state.counters["rows"] = static_cast<double>(cache->size());
    ArticleListSource::installRowCache(nullptr);
}
BENCHMARK(BM_ItemsSourceLoad)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A second of a refresh of many feeds: 10,000 new articles with a person's texts (a title of a few words, a summary
// of its opening 300 characters, a picture's address), in an account of their own.
std::vector<std::shared_ptr<Item>> refreshedArticles() {
    static const std::shared_ptr<User> made = [] {
        auto database = benchStore();
        std::shared_ptr<User> user;
        database->write([&] {
            (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), "refreshed"));
            user = database->object<User>(User::identifier("Bench", "refreshed"));
            auto list = Items::shared(*database)->descending();
            for (int i = 0; i < 10000; ++i) {
                auto item = std::make_shared<Item>();
                item->setId(user->id() + "/" + std::to_string(i));
                item->setExtId(std::to_string(i));
                item->setUser(user);
                item->setPublishedDate(1709294400.0 - 60.0 * i);
                item->setUnreadColumn(1);
                item->setTitle(title(i) + " and what came of it");
                std::string summary;
                for (int k = 0; summary.size() < 300; ++k)
                    summary += title(i * 7 + k) + (k % 3 == 2 ? ". " : ", ");
                item->setSummary(summary.substr(0, 300));
                item->setThumbnail("https://images.example.org/" + std::to_string(i) + "/picture.jpg");
                Item::insertSorted(item, list);
            }
        });
        return user;
    }();
    return made->sortedItems().prefix(10000);
}

// Those articles' rows made by the lists' cache, as a list takes a refresh's new articles.
void BM_SnapshotRows(benchmark::State& state) {
    const auto items = refreshedArticles();
    lists::SnapshotCache cache;
    for (auto _ : state) {
        state.PauseTiming();
        cache.clear();
        Store::realm()->releaseMemory(); // the connection's values read earlier: new articles were never read
        state.ResumeTiming();
        benchmark::DoNotOptimize(cache.rows(items, false, [] { return false; }));
    }
}
BENCHMARK(BM_SnapshotRows)->Unit(benchmark::kMillisecond);

// The baseline: the same rows made one article at a time, each column read by its own statement.
void BM_Baseline_RowsOneByOne(benchmark::State& state) {
    const auto items = refreshedArticles();
    auto database = Store::realm();
    for (auto _ : state) {
        state.PauseTiming();
        database->releaseMemory();
        state.ResumeTiming();
        database->read([&] {
            std::vector<std::shared_ptr<ArticleListSourceObject>> rows;
            rows.reserve(items.size());
            for (const auto& item : items)
                rows.push_back(ArticleListSourceObject::make(*item, false));
            benchmark::DoNotOptimize(rows);
        });
    }
}
BENCHMARK(BM_Baseline_RowsOneByOne)->Unit(benchmark::kMillisecond);

// The same list again with every row cached and measured.
void BM_ItemsSourceReload(benchmark::State& state) {
    const auto& user = reader(static_cast<int>(state.range(0)));
    auto cache = std::make_shared<lists::SnapshotCache>();
    ArticleListSource::installRowCache(cache);
    loadArticleList(user);
    for (auto _ : state)
        loadArticleList(user);
    state.counters["rows"] = static_cast<double>(cache->size());
    ArticleListSource::installRowCache(nullptr);
}
BENCHMARK(BM_ItemsSourceReload)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::string> articleIds(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back("Bench/reader/" + std::to_string(i * 7919));
    return ids;
}

// A hit in the row cache: its lock, the lookup by id and the move to the newest use.
void BM_SnapshotLookup(benchmark::State& state) {
    const auto ids = articleIds(static_cast<int>(state.range(0)));
    lists::SnapshotCache cache;
    for (const auto& id : ids) {
        Item item; // unsaved: the lookup reads no database
        item.setId(id);
        cache.snapshot(item, false);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.cachedRow(ids[i]));
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_SnapshotLookup)->Arg(100000);

// The baseline: a bare map find on the same keys.
void BM_MapLookup(benchmark::State& state) {
    const auto ids = articleIds(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, ArticleListSourceRow> rows;
    for (const auto& id : ids)
        rows.emplace(id, ArticleListSourceRow());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rows.find(ids[i]));
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_MapLookup)->Arg(100000);

// An account of its own per size: a folder for every 40 streams (the first two open) holding 10 feeds each, the
// rest top-level feeds.
std::shared_ptr<User> sidebarAccount(int count) {
    static std::unordered_map<int, std::shared_ptr<User>> made;
    if (auto found = made.find(count); found != made.end())
        return found->second;
    auto database = benchStore();
    std::shared_ptr<User> user;
    database->write([&] {
        const std::string extId = "sidebar-" + std::to_string(count);
        (void)database->add(std::make_shared<User>(database->object<Service>("Bench"), extId));
        user = database->object<User>(User::identifier("Bench", extId));
        test::SubscriptionFixture fixture(user);
        const int folders = count / 40 + 1;
        std::vector<std::shared_ptr<Stream>> feeds;
        for (int i = folders; i < count; ++i)
            feeds.push_back(fixture.add<Feed>(title(i), i % 4));
        for (int f = 0; f < folders; ++f) {
            auto folder = fixture.add<Folder>("Folder " + title(f), f % 3);
            const auto first =
                feeds.begin() + std::min<std::ptrdiff_t>(f * 10, static_cast<std::ptrdiff_t>(feeds.size()));
            const auto last =
                feeds.begin() + std::min<std::ptrdiff_t>(f * 10 + 10, static_cast<std::ptrdiff_t>(feeds.size()));
            fixture.putIn(*folder, std::vector<std::shared_ptr<Stream>>(first, last));
            if (f < 2)
                Folder::setExpanded(true, folder->id(), false);
        }
    });
    User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{0}),
                                        User::Defaults::Key::sortSubscriptions);
    made[count] = user;
    return user;
}

void BM_SidebarScroll(benchmark::State& state) {
    g_type_ensure(GSK_TYPE_COLOR_NODE); // GSK's node types; no display needed
    const auto user = sidebarAccount(static_cast<int>(state.range(0)));
    app::AppState::shared().setFilter(kFilterAll);
    app::AppState::shared().saveUser(user.get());
    auto window = ui::Window::create(ui::Rect(0, 0, 320, 800));
    auto sidebar = lists::SidebarController::create();
    sidebar->view()->setFrame(ui::Rect(0, 0, 320, 800));
    window->contentView()->addSubview(sidebar->view());
    sidebar->userDidChangeTo(user.get(), 0);
    auto& table = *sidebar->tableView();
    table.reloadOnFirstAppearance();
    test::drainMainQueue();             // the rows' observers report once
    table.changeUpdatesEnabled = false; // the pass runs once per frame, below
    ui::LayerTreeSnapshot snapshotter;
    // Back and forth through the same first 1,000 points at both sizes.
    const double end = std::min(1000.0, table.contentSize().height - 800);
    double y = 0, step = 20;
    for (auto _ : state) {
        if (y + step > end || y + step < 0)
            step = -step;
        y += step;
        table.setContentOffsetY(y);
        table.tableLayout().layoutVisibleViews(false);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        snapshotter.snapshotWindow(snapshot, *window, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        benchmark::DoNotOptimize(node);
        gsk_render_node_unref(node);
    }
    state.counters["rows"] = static_cast<double>(table.numberOfRowsInSection(table.numberOfSections() - 1));
    sidebar->userDidChangeTo(nullptr, 0);
    test::drainMainQueue();
}
BENCHMARK(BM_SidebarScroll)->Arg(50)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One write of 110 row changes at the top of the list: 50 new articles above all others, 30 of the first 200 read
// (they leave the unread list) and 30 others of them retitled.
void changeTopOfList(ListAccount& account) {
    auto database = Store::realm();
    database->write([&] {
        auto list = Items::shared(*database)->descending();
        std::vector<std::string> added;
        for (int i = 0; i < 50; ++i) {
            auto item = newArticle(*account.user, std::to_string(account.next), 1709294400.0 + 60.0 * account.next);
            ++account.next;
            item->setUser(account.user);
            Item::insertSorted(item, list);
            added.push_back(item->id());
        }
        for (int i = 0; i < 30; ++i)
            if (auto item = database->object<Item>(account.ids[static_cast<std::size_t>(2 + 6 * i)]))
                item->setUnreadColumn(0);
        for (int i = 0; i < 30; ++i)
            if (auto item = database->object<Item>(account.ids[static_cast<std::size_t>(5 + 6 * i)]))
                item->setTitle("Retitled " + std::to_string(account.next) + " " + std::to_string(i));
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < account.ids.size(); ++i)
            if (!(i >= 2 && i < 2 + 6 * 30 && (i - 2) % 6 == 0))
                kept.push_back(account.ids[i]);
        std::reverse(added.begin(), added.end());
        added.insert(added.end(), kept.begin(), kept.end());
        account.ids = std::move(added);
    });
}

void BM_ArticleListChange(benchmark::State& state) {
    auto& account = listAccount(static_cast<int>(state.range(0)));
    ShownList shown(account);
    // One change before the clock runs: the first update after a load takes paths (and memory) the later ones reuse.
    auto change = [&] {
        const auto expected = shown.rows() + 20;
        changeTopOfList(account);
        return expected;
    };
    const auto first = change();
    test::runMainUntil([&] { return shown.rows() == first; }, std::chrono::seconds(60));
    for (auto _ : state) {
        state.PauseTiming();
        const auto expected = change();
        state.ResumeTiming();
        if (!test::runMainUntil([&] { return shown.rows() == expected; })) {
            state.SkipWithError("the change never reached the table");
            break;
        }
        shown.frame();
    }
    state.counters["rows"] = static_cast<double>(shown.rows());
}
BENCHMARK(BM_ArticleListChange)->Arg(1000)->Arg(50000)->Arg(250000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The baseline: the same commit, then the list's query run again on its thread and the new keys diffed against the
// old ones, with no table, rows or delivery.
void BM_ArticleListRequery(benchmark::State& state) {
    auto& account = listAccount(static_cast<int>(state.range(0)));
    auto source = ArticleListSource::create(false, Stream::Object::allOf(account.user, 0), false);
    auto io = source->io();
    std::vector<std::int64_t> keys;
    io->performAndWait(
        false, [&](platform::Database& database) { keys = ArticleListSource::query(database, *source).keys(); });
    changeTopOfList(account); // as the list's benchmark does, one change before the clock runs
    for (auto _ : state) {
        state.PauseTiming();
        changeTopOfList(account);
        state.ResumeTiming();
        io->performAndWait(false, [&](platform::Database& database) {
            auto fresh = ArticleListSource::query(database, *source).keys();
            std::unordered_map<std::int64_t, std::int64_t> oldPositions;
            oldPositions.reserve(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i)
                oldPositions.emplace(keys[i], static_cast<std::int64_t>(i));
            std::vector<std::int64_t> oldPositionOfNew;
            oldPositionOfNew.reserve(fresh.size());
            for (const auto key : fresh) {
                const auto found = oldPositions.find(key);
                oldPositionOfNew.push_back(found == oldPositions.end() ? -1 : found->second);
            }
            benchmark::DoNotOptimize(rowDifference(keys.size(), oldPositionOfNew));
            keys = std::move(fresh);
        });
    }
    source.reset();
    io->performAndWait(false, [](platform::Database&) {});
    state.counters["rows"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_ArticleListRequery)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);

// What an unchanged sync leaves the article list to do: its query tells of writes that changed nothing it lists
// (the first notification after a load is one), and the list compares its rows with the results, to the rows'
// measuring done. Over the account row's list of that many articles, past the row cache's capacity at 250,000;
// the list of none is the baseline.
void BM_ArticleListUnchanged(benchmark::State& state) {
    auto cache = std::make_shared<lists::SnapshotCache>();
    ArticleListSource::installRowCache(cache);
    auto& account = listAccount(static_cast<int>(state.range(0)));
    auto source = ArticleListSource::create(true, Stream::Object::allOf(account.user, 0), false);
    auto io = source->io();
    const auto settle = [&] {
        io->performAndWait(false, [](platform::Database&) {});
        source->operationQueue().waitUntilAllFinished();
    };
    settle();
    const auto listed = static_cast<std::int64_t>(account.ids.size());
    if (!test::runMainUntil([&] { return source->isReady() && source->itemCount() == listed; },
                            std::chrono::seconds(300)))
        state.SkipWithError("the list never held every article");
    for (auto _ : state) {
        source->setNeedsUpdate();
        io->performAndWait(false, [&](platform::Database&) { source->applySearchIfNeeded(); });
        settle();
    }
    state.counters["rows"] = static_cast<double>(source->itemCount());
    source.reset();
    io->performAndWait(false, [](platform::Database&) {});
    test::drainMainQueue();
    ArticleListSource::installRowCache(nullptr);
}
BENCHMARK(BM_ArticleListUnchanged)->Arg(0)->Arg(250000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame scrolled 20 points on, back and forth through the first 40,000 points so both sizes show the same rows.
void BM_ArticleListScroll(benchmark::State& state) {
    ShownList shown(listAccount(static_cast<int>(state.range(0))));
    auto table = shown.controller->tableView();
    table->changeUpdatesEnabled = false; // the pass runs once per frame, below
    const double end = std::min(40000.0, table->contentSize().height - 800);
    double y = 0, step = 20;
    for (auto _ : state) {
        if (y + step > end || y + step < 0)
            step = -step;
        y += step;
        table->setContentOffsetY(y);
        shown.frame();
    }
    table->changeUpdatesEnabled = true;
}
BENCHMARK(BM_ArticleListScroll)->Arg(1000)->Arg(100000);

// Every entry's title in the shared test documents, as the feeds give them.
const std::vector<std::string>& realTitles() {
    static const std::vector<std::string> found = [] {
        std::vector<std::string> titles;
        bench_fixture::forEachRealEntry([&](const auto& entry) {
            if (entry.title && !entry.title->empty())
                titles.push_back(*entry.title);
        });
        return titles;
    }();
    return found;
}

template <typename Measure> void startRowSizes(benchmark::State& state, Measure measure) {
    const auto& titles = realTitles();
    if (titles.size() < 100) {
        state.SkipWithError("the shared feed documents are missing (../shared/testdata/feeds)");
        return;
    }
    const double padding = lists::SnapshotCache::rowTextPadding();
    for (auto _ : state)
        measure(titles, padding);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * titles.size()));
    state.counters["titles"] = static_cast<double>(titles.size());
}

void BM_StartRowSizes_Measured(benchmark::State& state) {
    const auto font = corekit::fonts::cellTitle();
    startRowSizes(state, [&](const std::vector<std::string>& titles, double padding) {
        for (const auto& title : titles)
            benchmark::DoNotOptimize(corekit::String::candidateSizes(title, *font, padding));
    });
}
BENCHMARK(BM_StartRowSizes_Measured)->Unit(benchmark::kMillisecond);

void BM_StartRowSizes_Baseline_LaidOutAtEachWidth(benchmark::State& state) {
    const auto font = corekit::fonts::cellTitle();
    startRowSizes(state, [&](const std::vector<std::string>& titles, double padding) {
        for (const auto& title : titles)
            benchmark::DoNotOptimize(corekit::String::candidateSizes(title, *font, padding,
                                                                     corekit::String::LineBreaking::layoutAtEachWidth));
    });
}
BENCHMARK(BM_StartRowSizes_Baseline_LaidOutAtEachWidth)->Unit(benchmark::kMillisecond);

void BM_StartRowSizes_Remembered(benchmark::State& state) {
    const auto font = corekit::fonts::cellTitle();
    const test::TempDir folder;
    const auto file = folder.path() / "row-sizes";
    const auto sized = [&](lists::MeasuredSizes& sizes, const std::vector<std::string>& titles, double padding) {
        for (const auto& title : titles)
            benchmark::DoNotOptimize(sizes.sizes(title, padding, "cell title", [&] {
                const auto measured = corekit::String::candidateSizes(title, *font, padding);
                std::vector<ArticleListSourceObject::TextSize> converted;
                for (const auto& size : measured)
                    converted.push_back({size.width, size.height});
                return converted;
            }));
    };
    {
        lists::MeasuredSizes last(file);
        sized(last, realTitles(), lists::SnapshotCache::rowTextPadding());
        if (!last.save()) {
            state.SkipWithError("the sizes could not be written");
            return;
        }
    }
    // Each start reads the file again.
    startRowSizes(state, [&](const std::vector<std::string>& titles, double padding) {
        lists::MeasuredSizes start(file);
        sized(start, titles, padding);
    });
}
BENCHMARK(BM_StartRowSizes_Remembered)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
