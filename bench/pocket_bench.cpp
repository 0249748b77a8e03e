#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "services/common/JSONDecoding.h"
#include "services/readlater/pocket/ServicePocket.h"
#include "services/readlater/pocket/ServicePocket_Entry.h"
#include "services/readlater/pocket/ServicePocket_ItemList.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/CoreKeychain.h"
#include "sync/StoreSubscription.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using services::pocket::ServicePocket;

// One "get" page of `count` entries as the service sends it: ten sites, every third entry with two tags.
std::string pageAnswer(int count) {
    nlohmann::json list = nlohmann::json::object();
    for (int index = 0; index < count; ++index) {
        const auto id = std::to_string(1000 + index);
        const auto url = "https://www.site" + std::to_string(index % 10) + ".example.com/posts/" + id;
        nlohmann::json entry = {{"item_id", id},
                                {"resolved_id", id},
                                {"given_url", url},
                                {"given_title", "Item " + id},
                                {"favorite", index % 7 == 0 ? "1" : "0"},
                                {"status", index % 5 == 0 ? "1" : "0"},
                                {"time_added", "1600000000"},
                                {"resolved_title", "Item " + id},
                                {"resolved_url", url},
                                {"is_article", "1"},
                                {"has_image", "1"},
                                {"has_video", "0"},
                                {"word_count", "900"},
                                {"excerpt", "The beginning of the article, as the service cuts it."}};
        if (index % 3 == 0)
            entry["tags"] = {{"news", {{"item_id", id}, {"tag", "news"}}},
                             {"later", {{"item_id", id}, {"tag", "later"}}}};
        list[id] = entry;
    }
    return nlohmann::json{{"status", 1}, {"complete", 1}, {"since", 1700000000}, {"list", list}}.dump();
}

std::vector<ServicePocket::Entry> decodedPage(int count) {
    auto page = services::decodeBody(pageAnswer(count), &ServicePocket::ItemList::from_json);
    return page ? page->validEntries() : std::vector<ServicePocket::Entry>{};
}

std::size_t storedItems(const std::string& userId) {
    auto user = Store::realm()->object<User>(userId);
    return user ? user->sortedItems().count() : 0;
}

void installKeychain() {
    static const auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
}

// The timed part is `store` in one writer transaction on a fresh account; the account's setup and check are not.
template <typename Body> void runOnFreshAccounts(benchmark::State& state, int count, Body store) {
    installKeychain();
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<test::ItemsAccount<ServicePocket>>(std::string(ServicePocket::kServiceId));
        state.ResumeTiming();
        Store::IO::writer()->performAndWait(true, [&](platform::Database& database) { store(*account, database); });
        state.PauseTiming();
        if (storedItems(account->userId) != static_cast<std::size_t>(count)) {
            state.SkipWithError("not every article was stored");
            break;
        }
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// One decoded page stored by the account: the item preparation, the sites, the items, the filters and tags.
void BM_PocketStorePage(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto entries = decodedPage(count);
    runOnFreshAccounts(state, count, [&](test::ItemsAccount<ServicePocket>& account, platform::Database& database) {
        account.connector->storeEntries(entries, database);
    });
}
BENCHMARK(BM_PocketStorePage)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same articles made through the store alone, their feed rows and placement in the lists
// included, in one transaction.
void BM_StoreItemsOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto entries = decodedPage(count);
    runOnFreshAccounts(state, count, [&](test::ItemsAccount<ServicePocket>& account, platform::Database& database) {
        auto user = database.object<User>(account.userId);
        for (const auto& entry : entries) {
            auto row = feedRow(user, entry.feedExtId(), database);
            if (!row)
                continue;
            if (row->isNew && (!database.add(row->feed) || !database.add(row->stream)))
                continue;
            auto item = std::make_shared<Item>(user, row->feed, entry.item_id);
            item->setTitle(*entry.titleHTML());
            item->setLink(entry.entryURL());
            item->setSummary("\u2193 Not yet downloaded");
            item->setUnread(entry.isUnread() ? 1 : 0, entry.published(), false);
            item->setStarred(entry.isStarred() ? 1 : 0, false, platform::secondsSince1970());
            Item::insertSorted(item, Items::shared(database)->descending());
        }
    });
}
BENCHMARK(BM_StoreItemsOnly)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
