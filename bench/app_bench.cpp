// The widget export against the reads it is made of: 30 accounts of 2,000 articles each, half of them unread, and
// 20 rows shown by widgets. The write is the same reads plus one change of the group suite; the ratio is the figure.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/core/WidgetCenter.h"
#include "app/core/WidgetData.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/SharedDefaults.h"
#include "store/Store-IO.h"
#include "store/Store.h"
#include "store/Stream.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Database;

constexpr int kAccounts = 30;
constexpr int kArticlesPerAccount = 2000;
constexpr int kConfiguredRows = 20;

// Each account has a feed inside a folder holding all its articles; the widgets show the feeds and folders of the
// first accounts. One store for the whole program, in a folder of its own.
const std::vector<std::string>& prepareStore() {
    static const std::vector<std::string> configured = [] {
        static const test::TempDir home;
        ::setenv("TARVEL_HOME", home.path().c_str(), 1);
        Store::setUpConfiguration();
        std::vector<std::string> rows;
        Store::IO::writer()->performAndWait(true, [&rows](Database& database) {
            ServiceCatalogue::write(database, "On My Mac");
            auto service = database.object<Service>("Feedly");
            std::vector<std::shared_ptr<Item>> items;
            for (int account = 0; account < kAccounts; ++account) {
                auto user = std::make_shared<User>(service, "user" + std::to_string(account));
                user->setTitle("Account " + std::to_string(account));
                (void)database.add(user);
                auto feedRow = Streamable::fetchOrCreate<Feed>(user, "feed", true, database);
                feedRow->setTitle("Feed " + std::to_string(account));
                auto folderRow = Streamable::fetchOrCreate<Folder>(user, "folder", true, database);
                folderRow->setTitle("Folder " + std::to_string(account));
                for (const auto& row : {feedRow, folderRow}) {
                    row->setListed(true);
                    (void)database.add(row->representedObject());
                    (void)database.add(row);
                }
                auto feed = std::static_pointer_cast<Feed>(feedRow->representedObject());
                std::static_pointer_cast<Folder>(folderRow->representedObject())->feeds().append(feed);
                if (static_cast<int>(rows.size()) < kConfiguredRows)
                    rows.push_back((account % 2 == 0 ? feedRow : folderRow)->id());
                for (int index = 0; index < kArticlesPerAccount; ++index) {
                    auto item = std::make_shared<Item>();
                    item->setId(user->id() + "/" + std::to_string(index));
                    item->setExtId(std::to_string(index));
                    item->setUser(user);
                    item->setFeed(feed);
                    // Accounts interleaved in time, as syncs leave them.
                    item->setPublishedDate(1.0e9 + index * kAccounts + account);
                    item->setUnreadColumn(index % 2);
                    item->setTitle("Article " + std::to_string(index));
                    item->setThumbnail("tarvel-https://images.example/" + std::to_string(index) + ".png");
                    items.push_back(std::move(item));
                }
            }
            std::sort(items.begin(), items.end(),
                      [](const auto& a, const auto& b) { return a->publishedDate() > b->publishedDate(); });
            auto newestFirst = Items::shared(database)->descending();
            for (const auto& item : items)
                newestFirst.append(item);
        });
        return rows;
    }();
    return configured;
}

// Only the reads: the accounts, their rows, the 5 newest unread articles of each account and shown row, and each
// article's feed title.
void BM_WidgetRead(benchmark::State& state) {
    const auto& configured = prepareStore();
    std::size_t keys = 0;
    for (auto _ : state) {
        Store::IO::writer()->performAndWait(false, [&](Database& database) {
            keys = app::WidgetData::collect(database, configured).size();
        });
    }
    benchmark::DoNotOptimize(keys);
}
BENCHMARK(BM_WidgetRead)->Name("BM_WidgetRead/30x20")->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole export as the writer runs it: the same reads, then every key in one change of the group suite.
void BM_WidgetWrite(benchmark::State& state) {
    const auto& configured = prepareStore();
    std::vector<app::WidgetInfo> widgets;
    for (const auto& id : configured)
        widgets.push_back(app::WidgetInfo{app::WidgetConfigurationIntent{app::WidgetUser{id, "Feed"}}});
    app::WidgetData::collectConfiguredStreams(widgets, [] {});
    for (auto _ : state)
        Store::IO::writer()->performAndWait(false, [](Database& database) { app::WidgetData::write(database); });
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(sharedGroupDefaults().file()));
}
BENCHMARK(BM_WidgetWrite)->Name("BM_WidgetWrite/30x20")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
