// The subscription tree: a whole build beside the one collator sort it cannot avoid, and the change set of a
// tree ten times larger beside a small one. The ratios are the figures to read.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lists/SubscriptionTree.h"
#include "lists/TreeChanges.h"
#include "lists/testsupport/SubscriptionFixture.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/User-Defaults.h"

namespace tarvel {
namespace {

constexpr int kFolders = 50;
constexpr int kExpandedFolders = 10;
constexpr int kFeedsPerFolder = 20;

// Titles in no order, with numbers of varying width, as subscription lists have them.
std::string title(int i) {
    static const char* const kWords[] = {"Daily", "tech", "Über", "Notes", "journal", "Café", "weekly", "Radio"};
    return std::string(kWords[(i * 7) % 8]) + " " + std::to_string((i * 7919) % 10007) + " " + kWords[i % 8];
}

// One account with the given number of listed streams: kFolders folders (the first kExpandedFolders open), each
// holding kFeedsPerFolder feeds, and top-level feeds for the rest. Made once per program.
struct Account {
    std::shared_ptr<User> user;
    std::vector<std::shared_ptr<Stream>> streams;
};

const Account& account(int count) {
    static const Account made = [count] {
        static const test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        Store::setUpConfiguration();
        auto database = Store::realm();
        Account result;
        database->write([&] {
            auto service = std::make_shared<Service>();
            service->setId("Bench");
            (void)database->add(service);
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

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
