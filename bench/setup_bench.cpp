/*
 * Times how long an exported account takes to be written into a fresh store, beside a baseline
 * that makes the same rows directly through the object layer. Both benchmarks build one synthetic
 * export up front and hand a write callback to a shared harness. For each iteration the harness
 * makes a temporary store, fills in the service catalogue, times the callback in a single write
 * transaction, then counts the stored articles and tears the store down off the clock. The
 * callbacks rely on that order: the baseline looks up its service in the catalogue.
 */
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/text/TextScanner.h"
#include "setup/UserSetup_ImportingController.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/ServiceCatalogue.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "store/User_Backup.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

// One local account of the previous version's export: `feeds` listed feeds in ten folders and `starred` starred
// articles spread over them, each with a paragraph of HTML.
struct Export {
    User::Backup user{"Local/bench", "bench", "", "Local", "Feeds", false};
    std::map<std::string, User::StreamsBackup> streams;
};

// `feeds` must be above zero if there are starred articles, because the feed is picked with `i %
// feeds`. With 2000 feeds and 5000 articles, feeds 0 to 999 get three articles and the rest two,
// while feed 13 goes into "Folder 3", one of 200 feeds there.
Export makeExport(int feeds, int starred) {
    Export made;
    auto& content = made.streams["Local/bench"];
    for (int i = 0; i < feeds; ++i) {
        const auto extId = "https://site" + std::to_string(i) + ".example.com/feed";
        content.feeds.push_back({"f" + std::to_string(i),
                                 extId,
                                 true,
                                 "Site " + std::to_string(i),
                                 0,
                                 "https://site" + std::to_string(i) + ".example.com",
                                 extId,
                                 {"Folder " + std::to_string(i % 10)},
                                 std::nullopt});
    }
    // The `1.6e9 + i` values rise by one per article, so no two are equal.
    for (int i = 0; i < starred; ++i)
        content.starredItems.push_back({"i" + std::to_string(i), "item-" + std::to_string(i),
                                        "Article " + std::to_string(i),
                                        "<p>The <b>beginning</b> of article " + std::to_string(i) +
                                            ", as the site wrote it, with a <a href=\"https://x\">link</a>.</p>",
                                        content.feeds[static_cast<std::size_t>(i % feeds)].extId, 1.6e9 + i,
                                        "https://site.example.com/" + std::to_string(i), "Ann", std::nullopt});
    return made;
}

// The timed part is `write` in one writer transaction on a fresh store with the catalogue.
template <typename Body> void runOnFreshStores(benchmark::State& state, const Export& data, Body write) {
    // Dereferencing `begin()` needs at least one entry in `streams`; `makeExport` creates exactly
    // one, even for zero feeds.
    const auto expected = data.streams.begin()->second.starredItems.size();
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        Store::IO::writer()->performAndWait(
            true, [](platform::Database& database) { ServiceCatalogue::write(database, "On this computer"); });
        state.ResumeTiming();
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) { write(database); });
        state.PauseTiming();
        auto user = Store::realm()->object<User>(data.user.serviceId + "/" + data.user.extId);
        // A write that drops or duplicates articles must not yield a timing. The explicit `break`
        // is needed because SkipWithError does not leave a ranged for loop by itself.
        if (!user || user->sortedItems().count() != expected) {
            state.SkipWithError("not every article was stored");
            break;
        }
        // The account object belongs to the store, so it is let go before the store is. The empty
        // blocks then wait for the writer and the reader, so that work queued ahead of them does
        // not run into the teardown.
        user.reset();
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        Store::IO::reader()->performAndWait(false, [](platform::Database&) {});
        store.reset();
        // The timer has to be running when the loop ends its pass, since the library stops it
        // itself after the last one.
        state.ResumeTiming();
    }
    // The rate counts articles only: 5000 per iteration here, with the feeds and folders included
    // in the time but not in the count.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}

// The import's store step as the importing page runs it: the stale-account check, the account, its feeds with
// their rows and folders, and the starred articles in the date-ordered lists.
void BM_ImportTarvel4(benchmark::State& state, int feedCount, int starredCount) {
    const auto data = makeExport(feedCount, starredCount);
    runOnFreshStores(state, data, [&](platform::Database& database) {
        benchmark::DoNotOptimize(
            setup::UserSetup::ImportingController::importAccounts({data.user}, data.streams, database));
    });
}
// Wall time is the figure to use, as the writing happens on the writer's executor while the
// benchmark thread merely waits.
BENCHMARK_CAPTURE(BM_ImportTarvel4, 2000x5000, 2000, 5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same account, feeds, rows, folders and articles made through the object layer in one
// transaction, without the import's lookups.
void BM_Baseline_InsertSameRows(benchmark::State& state, int feedCount, int starredCount) {
    const auto data = makeExport(feedCount, starredCount);
    runOnFreshStores(state, data, [&](platform::Database& database) {
        auto user = std::make_shared<User>(database.object<Service>("Local"), data.user.extId);
        user->setTitle(data.user.title);
        (void)database.add(user);
        const auto& content = data.streams.begin()->second;
        // Keyed by external id so that an article's `feed` value finds its object; `at` below
        // throws for an article whose feed is not listed.
        std::map<std::string, std::shared_ptr<Feed>> feeds;
        std::map<std::string, std::vector<std::shared_ptr<Feed>>> folders;
        for (const auto& record : content.feeds) {
            auto feed = std::make_shared<Feed>();
            feed->setId(Streamable::identifier(user->id(), "Feed", record.extId));
            feed->setExtId(record.extId);
            feed->setUser(user);
            feed->setUrl(record.url);
            auto row = Stream::make(user, feed);
            row->setTitle(record.title);
            row->setLink(record.link);
            row->setListed(true);
            (void)database.add(feed);
            (void)database.add(row);
            feeds[record.extId] = feed;
            for (const auto& name : record.folders)
                folders[name].push_back(feed);
        }
        // Folders wait until their members are all known, which makes one call per folder, ten
        // here, rather than one per feed.
        for (const auto& [name, members] : folders)
            Store::upsertFolder(name, name, members, user, database);
        // Taken once, so every article shares the same whole-second starring time.
        const double now = std::floor(platform::secondsSince1970());
        for (const auto& record : content.starredItems) {
            auto item = std::make_shared<Item>(user, feeds.at(record.feed), record.extId);
            auto html = HTMLContent::create(record.content);
            item->setContent(html->text());
            item->setHtmlContent(record.content);
            item->setSummary(platform::abbreviatedText(html->text(), 280));
            item->setAuthor(record.author);
            item->setLink(record.link);
            item->setTitle(record.title);
            item->setUnread(0, record.published, false);
            item->setStarred(1, false, now);
            // Comes last because a sorted insertion needs the item's values in place. There is no
            // separate `add` for the article.
            Item::insertSorted(item, Items::shared(database)->descending());
        }
    });
}
BENCHMARK_CAPTURE(BM_Baseline_InsertSameRows, 2000x5000, 2000, 5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
