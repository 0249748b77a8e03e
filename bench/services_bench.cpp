#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreParser_Feed.h"
#include "feeds/ServiceLocal.h"
#include "feeds/SocialFeedRoute.h"
#include "feeds/StringHelpers.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/common/testsupport/ServiceDocuments.h"
#include "services/feedbin/ServiceFeedbin.h"
#include "services/feedbin/testsupport/FeedbinServer.h"
#include "services/feedly/ServiceFeedly.h"
#include "services/feedly/testsupport/FeedlyServer.h"
#include "services/feedwrangler/ServiceFeedWrangler.h"
#include "services/feedwrangler/testsupport/FeedWranglerServer.h"
#include "services/fever/ServiceFever.h"
#include "services/fever/ServiceFever_Entry.h"
#include "services/greader/ServiceConnectorReaderBaseAuth.h"
#include "services/greader/StreamContents.h"
#include "services/greader/StreamItemIds.h"
#include "services/newsblur/ServiceNewsBlur.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
#include "services/reddit/ServiceReddit.h"
#include "services/reddit/testsupport/RedditServer.h"
#include "services/twitter/ServiceTwitter.h"
#include "services/twitter/ServiceTwitter_Records.h"
#include "services/twitter/testsupport/TwitterServer.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceClientKeys.h"
#include "sync/ServiceConnectorAuthenticating.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/StoreSubscription.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

// One article body of some 4 KB: paragraphs with links and entities, a list and two images, as feeds send them.
std::string articleBody(int index) {
    std::string body = "<div class=\"entry\"><img src=\"https://example.com/images/" + std::to_string(index) +
                       "/header.jpg\" width=\"800\" height=\"400\">";
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        body += "<p>Paragraph " + std::to_string(paragraph) + " of article " + std::to_string(index) +
                ": the quick brown fox jumps over the lazy dog &amp; keeps going, while the text runs on "
                "<a href=\"https://example.com/posts/" +
                std::to_string(index) + "/" + std::to_string(paragraph) +
                "\">with a link</a>, some <em>emphasis</em>, and a few more words to make the line as long "
                "as a real one, with &ldquo;quotes&rdquo; and an ellipsis&hellip;</p>";
    }
    body += "<ul><li>one</li><li>two</li><li>three</li></ul><p><img src=\"/images/" + std::to_string(index) +
            "/inline.png\" alt=\"inline\"></p></div>";
    return body;
}

// "stream/items/contents" with `count` entries shaped as FreshRSS and Inoreader send them.
std::string contentsAnswer(int count) {
    nlohmann::json items = nlohmann::json::array();
    for (int index = 0; index < count; ++index) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", 0x662cd69e0d63eULL + static_cast<unsigned long long>(index));
        items.push_back({
            {"id", std::string("tag:google.com,2005:reader/item/") + hex},
            {"crawlTimeMsec", "1797484244424"},
            {"timestampUsec", std::to_string(1797484244424254LL + index)},
            {"published", 1496466347 + index},
            {"title", "Article " + std::to_string(index) + " &amp; more"},
            {"canonical", {{{"href", "https://example.com/posts/" + std::to_string(index)}}}},
            {"alternate", {{{"href", "https://example.com/posts/" + std::to_string(index)}, {"type", "text/html"}}}},
            {"categories", {"user/-/state/com.google/reading-list", "user/-/label/Blogs"}},
            {"origin",
             {{"streamId", "feed/" + std::to_string(index % 7)},
              {"title", "A Blog"},
              {"htmlUrl", "https://example.com/"}}},
            {"summary", {{"content", articleBody(index)}}},
            {"author", "Author " + std::to_string(index % 5)},
        });
    }
    return nlohmann::json{{"id", "user/-/state/com.google/reading-list"}, {"updated", 1797484246}, {"items", items}}
        .dump();
}

void BM_ReaderDecodeIds(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    nlohmann::json refs = nlohmann::json::array();
    for (int index = 0; index < count; ++index)
        refs.push_back({{"id", std::to_string(1797484244424254LL - index)}});
    const auto answer = nlohmann::json{{"itemRefs", refs}, {"continuation", "1797484244414254"}}.dump();
    for (auto _ : state) {
        auto page = services::greader::StreamItemIds::decode(answer);
        if (!page) {
            state.SkipWithError("the answer did not decode");
            break;
        }
        std::vector<std::string> ids;
        ids.reserve(page->itemRefs.size());
        for (auto& ref : page->itemRefs)
            ids.push_back(std::move(ref.id));
        std::unordered_set<std::string> set(ids.begin(), ids.end());
        benchmark::DoNotOptimize(set);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ReaderDecodeIds)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ReaderDecodeContents(benchmark::State& state) {
    const auto answer = contentsAnswer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto contents = services::greader::StreamContents::decode(answer);
        if (!contents) {
            state.SkipWithError("the answer did not decode");
            break;
        }
        contents->setOptions(true, false);
        ServiceConnectorItems items(contents->items.begin(), contents->items.end());
        ServiceConnectorItems prepared;
        prepareItemsHTML(items, prepared);
        benchmark::DoNotOptimize(prepared);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ReaderDecodeContents)->Arg(100)->Unit(benchmark::kMillisecond);

// The same bodies and links through the preparation alone: what the articles cost without the answer.
void BM_Baseline_PrepareItemsHTML(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> bodies;
    for (int index = 0; index < count; ++index)
        bodies.push_back(articleBody(index));
    for (auto _ : state) {
        ServiceConnectorItems items;
        for (int index = 0; index < count; ++index) {
            auto record = std::make_shared<test::ItemRecord>(std::to_string(index));
            record->html = bodies[index];
            record->url = "https://example.com/posts/" + std::to_string(index);
            items.push_back(record);
        }
        ServiceConnectorItems prepared;
        prepareItemsHTML(items, prepared);
        benchmark::DoNotOptimize(prepared);
    }
    std::size_t bytes = 0;
    for (const auto& body : bodies)
        bytes += body.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Baseline_PrepareItemsHTML)->Arg(100)->Unit(benchmark::kMillisecond);

// A Reader API account of unread articles in 500 feeds, as the loopback server answers it: the subscription list, id
// pages of 10,000 and "stream/items/contents" for any ids, from entries made once. With `readEvery`, every so many
// articles are read, fetched by the server today but published two years ago, as FreshRSS lists them for "ot".
class FirstSyncServer final {
public:
    static constexpr int kFeeds = 500;

    explicit FirstSyncServer(int articles, int readEvery = 0) {
        const auto now = static_cast<std::int64_t>(platform::secondsSince1970());
        nlohmann::json subscriptions = nlohmann::json::array();
        for (int feed = 0; feed < kFeeds; ++feed)
            subscriptions.push_back({{"id", "feed/" + std::to_string(feed)},
                                     {"title", "Feed " + std::to_string(feed)},
                                     {"url", "https://example.com/" + std::to_string(feed) + "/feed"},
                                     {"htmlUrl", "https://example.com/" + std::to_string(feed) + "/"},
                                     {"categories", {{{"id", "user/-/label/L" + std::to_string(feed % 10)}}}}});
        m_subscriptions = nlohmann::json{{"subscriptions", subscriptions}}.dump();
        for (int index = 0; index < articles; ++index) {
            const auto id = std::to_string(1797484243000000LL + index);
            const bool read = readEvery > 0 && index % readEvery == 0;
            (read ? m_readIds : m_ids).push_back(id);
            m_entries[id] = nlohmann::json{
                {"id", "tag:google.com,2005:reader/item/" + hex16FromDecimal(id)},
                {"title", "Article " + std::to_string(index)},
                {"timestampUsec", id},
                {"published", read ? now - 2 * 365 * 86400 : now},
                {"alternate", {{{"href", "https://example.com/posts/" + id}, {"type", "text/html"}}}},
                {"origin", {{"streamId", "feed/" + std::to_string(index % kFeeds)}}},
                {"summary",
                 {{"content", "<p>Article " + id +
                                  " with <a href=\"/x\">a link</a> and "
                                  "<img src=\"/i.png\"> an image.</p>"}}},
                {"author",
                 "Author"}}.dump();
        }
        m_unreadPages = pagesOf(m_ids);
        m_readPages = pagesOf(m_readIds);
        m_server.handle("GET", "/api/0/subscription/list",
                        [this](const test::FakeServer::Request&) { return json(m_subscriptions); });
        m_server.handle("GET", "/api/0/stream/items/ids",
                        [this](const test::FakeServer::Request& request) { return idPage(request); });
        m_server.handle("POST", "/api/0/stream/items/contents",
                        [this](const test::FakeServer::Request& request) { return contents(request); });
    }

    std::string base() const { return m_server.url("/api/0/"); }
    const std::vector<std::string>& ids() const { return m_ids; }
    std::size_t contentsRequests() const { return m_contentsRequests.load(); }
    // The answer for one batch of ids, as the server sends it.
    std::string contents(const std::vector<std::string>& ids) const {
        std::string body = "{\"items\":[";
        for (std::size_t index = 0; index < ids.size(); ++index) {
            if (auto found = m_entries.find(ids[index]); found != m_entries.end())
                body += (index ? "," : "") + found->second;
        }
        return body + "]}";
    }

private:
    static test::FakeServer::Response json(std::string body) {
        return {.body = std::move(body), .contentType = "application/json"};
    }
    static constexpr std::size_t kPage = 10000;
    // The id pages of a list, made once like the entries: the server's own work stays out of the figures.
    static std::vector<std::string> pagesOf(const std::vector<std::string>& ids) {
        std::vector<std::string> pages;
        for (std::size_t from = 0; from == 0 || from < ids.size(); from += kPage) {
            nlohmann::json page = {{"itemRefs", nlohmann::json::array()}};
            for (std::size_t index = from; index < std::min(ids.size(), from + kPage); ++index)
                page["itemRefs"].push_back({{"id", ids[index]}});
            if (from + kPage < ids.size())
                page["continuation"] = std::to_string(from + kPage);
            pages.push_back(page.dump());
        }
        return pages;
    }
    test::FakeServer::Response idPage(const test::FakeServer::Request& request) const {
        const auto stream = request.parameter("s");
        const bool read = stream == "user/-/state/com.google/read";
        if (stream != "user/-/state/com.google/reading-list" && !read)
            return json(R"({"itemRefs":[]})");
        const auto& pages = read ? m_readPages : m_unreadPages; // every article was fetched today: "ot" keeps all
        const std::size_t page = (request.parameter("c") ? std::stoul(*request.parameter("c")) : 0) / kPage;
        return json(page < pages.size() ? pages[page] : R"({"itemRefs":[]})");
    }
    test::FakeServer::Response contents(const test::FakeServer::Request& request) {
        ++m_contentsRequests;
        std::vector<std::string> ids;
        for (const auto& [key, value] : request.parameters)
            if (key == "i")
                ids.push_back(value);
        return json(contents(ids));
    }

    std::string m_subscriptions;
    std::vector<std::string> m_ids; // unread
    std::vector<std::string> m_readIds;
    std::vector<std::string> m_unreadPages, m_readPages;
    std::unordered_map<std::string, std::string> m_entries;
    std::atomic<std::size_t> m_contentsRequests = 0;
    test::FakeServer m_server{test::FakeServer::Connections::keepAlive};
};

// The base connector against the loopback server, holding a token as a signed-in account does.
class BenchReader final : public services::greader::ServiceConnectorReaderBaseAuth {
public:
    using ServiceConnectorReaderBaseAuth::ServiceConnectorReaderBaseAuth;
    static std::string& base() {
        static std::string s_base;
        return s_base;
    }
    bool loadCredentials() override {
        auto data = keychainData();
        data.username = "bench";
        data.password = "token";
        setKeychainData(std::move(data));
        return true;
    }
    std::string apiBaseURL() const override { return base(); }
    bool usesPublishedDate() const override { return true; } // as FreshRSS
};

// The account's 500 feeds in their 10 label folders, as the first sync stores them before its articles, so that
// both benchmarks store into the same subscriptions.
void storeSubscriptions(const std::string& userId) {
    struct Subscription final : ServiceConnectorFeed {
        int feed = 0;
        std::string extId() const override { return "feed/" + std::to_string(feed); }
        std::string title() const override { return "Feed " + std::to_string(feed); }
        std::optional<std::string> url() const override {
            return "https://example.com/" + std::to_string(feed) + "/feed";
        }
    };
    struct Label final : ServiceConnectorFolder {
        int label = 0;
        std::string extId() const override { return "user/-/label/L" + std::to_string(label); }
        std::string title() const override { return "L" + std::to_string(label); }
    };
    test::writeAndWait([&](platform::Database& database) {
        auto user = database.object<User>(userId);
        std::vector<std::vector<std::shared_ptr<Feed>>> groups(10);
        for (int feed = 0; feed < FirstSyncServer::kFeeds; ++feed) {
            Subscription record;
            record.feed = feed;
            groups[feed % 10].push_back(storeSubscription(record, true, user, database));
        }
        for (int label = 0; label < 10; ++label) {
            Label record;
            record.label = label;
            upsertFolder(record, groups[label], user, database);
        }
    });
}

std::size_t storedItems() {
    return Store::realm()->query<Item>().count();
}

// Runs one sync from main and waits for its completion, not for what it handed on; false when it failed or did not
// end within ten minutes.
bool syncFromMain(ServiceConnector& connector) {
    std::atomic<bool> done = false;
    std::atomic<bool> synced = false;
    platform::MainQueue::async([&] {
        connector.sync([&](Result<> result) {
            synced = result.has_value();
            done = true;
        });
    });
    return test::runMainUntil([&] { return done.load(); }, std::chrono::seconds(600)) && synced;
}

void BM_ReaderFirstSync(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    FirstSyncServer server(articles);
    BenchReader::base() = server.base();
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<test::ItemsAccount<BenchReader>>("BenchReader");
        test::writeAndWait([&](platform::Database& database) {
            User::Defaults::forUser(*account->user(database))
                ->set(platform::PropertyValue(std::int64_t{0}), User::Defaults::Key::syncingMaxArchive);
        });
        const double writerBefore = test::writerCpuMilliseconds();
        state.ResumeTiming();
        if (!syncFromMain(*account->connector) || storedItems() != static_cast<std::size_t>(articles)) {
            state.SkipWithError("the sync did not store every article");
            break;
        }
        state.PauseTiming();
        state.counters["writer_cpu_ms"] = test::writerCpuMilliseconds() - writerBefore;
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * articles);
}
BENCHMARK(BM_ReaderFirstSync)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A second sync of an unchanged account whose read articles the server lists inside its 30-day window though they
// were published long ago: the lists are read and compared, and no article is downloaded again. Against
// BM_ReaderFirstSync of the same size.
void BM_ReaderUnchangedSync(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    FirstSyncServer server(articles, 3);
    BenchReader::base() = server.base();
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<test::ItemsAccount<BenchReader>>("BenchUnchanged");
        test::writeAndWait([&](platform::Database& database) {
            User::Defaults::forUser(*account->user(database))
                ->set(platform::PropertyValue(std::int64_t{30}), User::Defaults::Key::syncingMaxArchive);
        });
        if (!syncFromMain(*account->connector)) {
            state.SkipWithError("the first sync failed");
            break;
        }
        test::settleRuns();
        const auto stored = storedItems();
        const auto requests = server.contentsRequests();
        state.ResumeTiming();
        if (!syncFromMain(*account->connector)) {
            state.SkipWithError("the second sync failed");
            break;
        }
        state.PauseTiming();
        test::settleRuns();
        if (stored != static_cast<std::size_t>(articles) || storedItems() != stored ||
            server.contentsRequests() != requests) {
            state.SkipWithError("the second sync downloaded or dropped articles");
            break;
        }
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * articles);
}
BENCHMARK(BM_ReaderUnchangedSync)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same records stored through storeItem, a transaction per batch of 100, with no HTTP, into an account holding
// the same subscriptions: they are decoded and prepared before the clock runs.
void BM_LocalStoreSameItems(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    FirstSyncServer server(articles);
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<test::ItemsAccount<BenchReader>>("BenchLocal");
        storeSubscriptions(account->userId);
        std::vector<ServiceConnectorItems> batches;
        const auto& ids = server.ids();
        for (std::size_t from = 0; from < ids.size(); from += 100) {
            const std::vector<std::string> batch(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                                 ids.begin() +
                                                     static_cast<std::ptrdiff_t>(std::min(from + 100, ids.size())));
            auto contents = services::greader::StreamContents::decode(server.contents(batch));
            if (!contents) {
                state.SkipWithError("the records did not decode");
                return;
            }
            contents->setOptions(true, false);
            ServiceConnectorItems prepared;
            prepareItemsHTML(ServiceConnectorItems(contents->items.begin(), contents->items.end()), prepared);
            batches.push_back(std::move(prepared));
        }
        const double writerBefore = test::writerCpuMilliseconds();
        state.ResumeTiming();
        auto connector = account->connector;
        const auto userId = account->userId;
        for (const auto& batch : batches)
            Store::IO::writer()->perform(true, [&connector, &batch, userId](platform::Database& database) {
                auto user = database.object<User>(userId);
                for (const auto& record : batch)
                    connector->storeItem(*record, 1, 0, user, database);
            });
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        if (storedItems() != static_cast<std::size_t>(articles)) {
            state.SkipWithError("not every article was stored");
            break;
        }
        state.PauseTiming();
        state.counters["writer_cpu_ms"] = test::writerCpuMilliseconds() - writerBefore;
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * articles);
}
BENCHMARK(BM_LocalStoreSameItems)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A Fever server with `articles` unread items in 200 feeds (no groups), answering the item pages of 50 after
// "since_id" and the id lists from items made once; every verb is read from the query, as a server does.
class FeverFirstSyncServer final {
public:
    static constexpr int kFeeds = 200;
    static constexpr std::size_t kPage = 50;
    static constexpr long long kFirstId = 1797484243000000LL;

    explicit FeverFirstSyncServer(int articles) {
        nlohmann::json feeds = nlohmann::json::array();
        for (int feed = 0; feed < kFeeds; ++feed)
            feeds.push_back({{"id", feed},
                             {"title", "Feed " + std::to_string(feed)},
                             {"url", "https://example.com/" + std::to_string(feed) + "/feed"},
                             {"site_url", "https://example.com/" + std::to_string(feed) + "/"},
                             {"is_spark", 0}});
        m_feeds = nlohmann::json{{"api_version", 3}, {"auth", 1}, {"feeds", feeds}}.dump();
        const auto now = static_cast<std::int64_t>(platform::secondsSince1970());
        for (int index = 0; index < articles; ++index) {
            const auto id = std::to_string(kFirstId + index);
            m_entries.push_back(nlohmann::json{
                {"id", id},
                {"feed_id", index % kFeeds},
                {"title", "Article " + std::to_string(index)},
                {"author", "Author"},
                {"html", "<p>Article " + id +
                             " with <a href=\"/x\">a link</a> and "
                             "<img src=\"/i.png\"> an image.</p>"},
                {"url", "https://example.com/posts/" + id},
                {"is_saved", 0},
                {"is_read", 0},
                {"created_on_time",
                 now - index}}.dump());
            m_unread += (index ? "," : "") + id;
        }
        m_server.handle("POST", "/fever/",
                        [this](const test::FakeServer::Request& request) { return answer(request); });
    }

    std::string address() const { return m_server.url("/fever/"); }
    std::size_t pages() const { return (m_entries.size() + kPage - 1) / kPage; }
    // Page `index` of the items, as the server sends it.
    std::string page(std::size_t index) const {
        std::string body = R"({"api_version":3,"auth":1,"items":[)";
        for (std::size_t at = index * kPage; at < std::min(m_entries.size(), (index + 1) * kPage); ++at)
            body += (at == index * kPage ? "" : ",") + m_entries[at];
        return body + "]}";
    }

private:
    static test::FakeServer::Response json(std::string body) {
        return {.body = std::move(body), .contentType = "application/json"};
    }
    test::FakeServer::Response answer(const test::FakeServer::Request& request) const {
        const auto query = request.target.substr(request.target.find('?') + 1);
        if (query == "api&feeds")
            return json(m_feeds);
        if (query == "api&groups")
            return json(R"({"api_version":3,"auth":1,"groups":[],"feeds_groups":[]})");
        if (query == "api&unread_item_ids")
            return json(R"({"api_version":3,"auth":1,"unread_item_ids":")" + m_unread + "\"}");
        if (query == "api&saved_item_ids")
            return json(R"({"api_version":3,"auth":1,"saved_item_ids":""})");
        if (query == "api&items")
            return json(page(0));
        constexpr std::string_view kSince = "api&items&since_id=";
        if (query.starts_with(kSince)) {
            const auto after = std::stoll(query.substr(kSince.size())) - kFirstId + 1;
            if (after % static_cast<long long>(kPage) == 0)
                return json(page(static_cast<std::size_t>(after) / kPage));
        }
        return json(R"({"api_version":3,"auth":1,"items":[]})");
    }

    std::string m_feeds;
    std::string m_unread;
    std::vector<std::string> m_entries;
    test::FakeServer m_server{test::FakeServer::Connections::keepAlive};
};

// A Fever account of the server's address, signed in with a password in the memory keychain.
std::shared_ptr<services::fever::ServiceFever> feverAccount(const std::string& address) {
    using services::fever::ServiceFever;
    test::writeAndWait([&](platform::Database& database) {
        auto service = std::make_shared<Service>();
        service->setId("Fever");
        (void)database.add(service);
        auto user = std::make_shared<User>(service, address);
        user->setUsername("bench");
        (void)database.add(user);
        User::Defaults::forUser(*user)->set(platform::PropertyValue(true),
                                            User::Defaults::Key::syncingSkipServerRefresh);
    });
    if (!ServiceFever::keychainItem(address, "bench").savePassword("password", true))
        return nullptr;
    auto connector = ServiceConnector::create<ServiceFever>(*Store::realm()->object<User>("Fever/" + address));
    return connector->isAuthenticated() ? connector : nullptr;
}

void BM_FeverFirstSync(benchmark::State& state) {
    const int articles = static_cast<int>(state.range(0));
    FeverFirstSyncServer server(articles);
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = feverAccount(server.address());
        if (!connector) {
            state.SkipWithError("no account");
            break;
        }
        state.ResumeTiming();
        if (!syncFromMain(*connector) || storedItems() != static_cast<std::size_t>(articles)) {
            state.SkipWithError("the sync did not store every article");
            break;
        }
        state.PauseTiming();
        test::settleRuns();
        connector.reset();
        store.reset();
        state.ResumeTiming();
    }
    CoreKeychain::setBackend(nullptr);
    state.SetItemsProcessed(state.iterations() * articles);
}
BENCHMARK(BM_FeverFirstSync)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The Fever server's records stored through storeItem, a transaction per page of 50, with no HTTP, into an
// account holding the same feeds: decoded and prepared before the clock runs.
void BM_LocalStoreSameFeverItems(benchmark::State& state) {
    using services::fever::ServiceFever;
    const int articles = static_cast<int>(state.range(0));
    FeverFirstSyncServer server(articles);
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = feverAccount(server.address());
        if (!connector) {
            state.SkipWithError("no account");
            break;
        }
        struct Subscription final : ServiceConnectorFeed {
            int feed = 0;
            std::string extId() const override { return std::to_string(feed); }
            std::string title() const override { return "Feed " + std::to_string(feed); }
            std::optional<std::string> link() const override {
                return "https://example.com/" + std::to_string(feed) + "/";
            }
            std::optional<std::string> url() const override {
                return "https://example.com/" + std::to_string(feed) + "/feed";
            }
        };
        const auto userId = connector->userid();
        test::writeAndWait([&](platform::Database& database) {
            auto user = database.object<User>(userId);
            for (int feed = 0; feed < FeverFirstSyncServer::kFeeds; ++feed) {
                Subscription record;
                record.feed = feed;
                storeSubscription(record, true, user, database);
            }
        });
        std::vector<ServiceConnectorItems> batches;
        for (std::size_t index = 0; index < server.pages(); ++index) {
            auto page = services::decodeBody(server.page(index), &ServiceFever::Items::from_json);
            if (!page) {
                state.SkipWithError("the records did not decode");
                return;
            }
            ServiceConnectorItems prepared;
            prepareItemsHTML(page->records(), prepared);
            batches.push_back(std::move(prepared));
        }
        state.ResumeTiming();
        for (const auto& batch : batches)
            Store::IO::writer()->perform(true, [&connector, &batch, userId](platform::Database& database) {
                auto user = database.object<User>(userId);
                Item::CountBatch counts(database);
                for (const auto& record : batch)
                    connector->storeItem(*record, 1, 0, user, database);
            });
        Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
        if (storedItems() != static_cast<std::size_t>(articles)) {
            state.SkipWithError("not every article was stored");
            break;
        }
        state.PauseTiming();
        test::settleRuns();
        connector.reset();
        store.reset();
        state.ResumeTiming();
    }
    CoreKeychain::setBackend(nullptr);
    state.SetItemsProcessed(state.iterations() * articles);
}
BENCHMARK(BM_LocalStoreSameFeverItems)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first sync of 5,000 articles over 50 feeds (100 each), the same article text in every service, beside the
// local account's first refresh of the same articles as 50 JSON Feed documents: each service's figure is read
// against the local one.
constexpr int kFirstSyncFeeds = 50;
constexpr int kFirstSyncPerFeed = 100;

std::string firstSyncBody(int feed, int entry) {
    const auto id = std::to_string(feed) + "-" + std::to_string(entry);
    return "<p>Article " + id + " with <a href=\"https://example.com/posts/" + id +
           "\">a link</a>, some <em>emphasis</em> and &ldquo;quotes&rdquo;.</p><p><img src=\"https://example.com/" +
           id + ".jpg\"> and a second paragraph, long enough to look like a summary of its own.</p>";
}

// Seconds before now for the article: recent, so that no archive limit keeps any of them out.
double firstSyncAge(int feed, int entry) {
    return 3600.0 + feed * kFirstSyncPerFeed + entry;
}

// "/<feed>", appended: g++ 12 at -O3 warns falsely about "/" + std::string.
std::string firstSyncFeedPath(int feed) {
    std::string path = "/";
    path += std::to_string(feed);
    return path;
}

std::string firstSyncPermalink(int feed, int entry) {
    return "https://example.com/" + std::to_string(feed) + "/" + std::to_string(entry);
}

// Runs one sync from main and waits for it, and for what it handed on; false when it failed or did not end.
bool runFirstSync(ServiceConnector& connector) {
    const bool synced = syncFromMain(connector);
    test::settleRuns();
    return synced;
}

constexpr std::size_t kFirstSyncArticles = static_cast<std::size_t>(kFirstSyncFeeds) * kFirstSyncPerFeed;

// An account's first sync per iteration, each into a store of its own: `makeAccount` (untimed) returns the
// account's connector.
template <typename MakeAccount> void firstSyncLoop(benchmark::State& state, MakeAccount makeAccount) {
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = makeAccount(++round);
        state.ResumeTiming();
        if (!connector || !runFirstSync(*connector) || storedItems() != kFirstSyncArticles) {
            state.SkipWithError("the first sync did not store every article");
            break;
        }
        state.PauseTiming();
        connector.reset();
        // The next repetition makes its accounts under the same ids in a store of its own: their old connectors go,
        // as a removed account's do.
        for (const auto& user : Store::realm()->objects<User>())
            ServiceConnector::forget(user->id());
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kFirstSyncArticles));
}

std::string jsonFeedDocument(int feed) {
    nlohmann::json items = nlohmann::json::array();
    const double now = platform::secondsSince1970();
    for (int entry = 0; entry < kFirstSyncPerFeed; ++entry) {
        const auto published = static_cast<std::time_t>(now - firstSyncAge(feed, entry));
        char date[32];
        std::tm utc{};
        gmtime_r(&published, &utc);
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
        items.push_back({{"id", std::to_string(feed) + "-" + std::to_string(entry)},
                         {"url", firstSyncPermalink(feed, entry)},
                         {"title", "Article " + std::to_string(entry) + " of feed " + std::to_string(feed)},
                         {"content_html", firstSyncBody(feed, entry)},
                         {"date_published", date},
                         {"authors", {{{"name", "Author"}}}}});
    }
    return nlohmann::json{{"version", "https://jsonfeed.org/version/1.1"},
                          {"title", "Feed " + std::to_string(feed)},
                          {"home_page_url", "https://example.com/" + std::to_string(feed) + "/"},
                          {"items", items}}
        .dump();
}

// A new local account "Local/<extId>" subscribed to the 50 feeds at `address(feed)`; its connector.
template <typename Address>
std::shared_ptr<ServiceLocal> localAccountWithFeeds(const std::string& extId, Address address) {
    test::addAccount("Local", extId);
    auto user = Store::realm()->object<User>("Local/" + extId);
    auto connector = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*user));
    const auto userId = user->id();
    test::writeAndWait([&](platform::Database& database) {
        auto row = database.object<User>(userId);
        for (int feed = 0; feed < kFirstSyncFeeds; ++feed) {
            CoreParser::Feed record(address(feed));
            record.title = "Feed " + std::to_string(feed);
            connector->upsertFeed(record, row, database);
        }
    });
    return connector;
}

void BM_LocalFirstSync(benchmark::State& state) {
    test::FakeServer server(test::FakeServer::Connections::keepAlive);
    std::vector<std::string> documents;
    for (int feed = 0; feed < kFirstSyncFeeds; ++feed)
        documents.push_back(jsonFeedDocument(feed));
    for (int feed = 0; feed < kFirstSyncFeeds; ++feed)
        server.handle("GET", firstSyncFeedPath(feed), [&documents, feed](const test::FakeServer::Request&) {
            return test::FakeServer::Response{.body = documents[feed], .contentType = "application/feed+json"};
        });
    ServiceLocal::registerClass();
    firstSyncLoop(state, [&](int round) {
        return localAccountWithFeeds("first" + std::to_string(round),
                                     [&](int feed) { return server.url(firstSyncFeedPath(feed)); });
    });
}
BENCHMARK(BM_LocalFirstSync)
    ->Name("BM_LocalFirstSync/5000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A Twitter timeline of kFirstSyncPerFeed tweets for one feed's user, recent enough for any archive limit.
std::string twitterTimeline(const std::string& screenName, int feed) {
    auto tweets = nlohmann::json::array();
    const double now = platform::secondsSince1970();
    for (int entry = 0; entry < kFirstSyncPerFeed; ++entry) {
        const auto created = static_cast<std::time_t>(now - firstSyncAge(feed, entry));
        char date[40];
        std::tm utc{};
        gmtime_r(&created, &utc);
        std::strftime(date, sizeof date, "%a %b %d %H:%M:%S +0000 %Y", &utc);
        const auto id = std::to_string(1600000000000000000LL + feed * 1000 + entry);
        tweets.push_back({{"created_at", date},
                          {"id_str", id},
                          {"full_text", "#topic: tweet " + std::to_string(entry) + " of @" + screenName},
                          {"entities", {{"hashtags", {{{"text", "topic"}, {"indices", {0, 6}}}}}}},
                          {"user",
                           {{"id_str", std::to_string(3000 + feed)},
                            {"name", "User " + std::to_string(feed)},
                            {"screen_name", screenName},
                            {"profile_image_url_https", "https://pbs.twimg.com/profile_images/1/a_normal.jpg"}}}});
    }
    return tweets.dump();
}

void BM_TwitterFirstLoad(benchmark::State& state) {
    test::TwitterServer server(test::FakeServer::Connections::keepAlive);
    std::map<std::string, std::string> timelines;
    for (int feed = 0; feed < kFirstSyncFeeds; ++feed) {
        const auto name = "user" + std::to_string(feed);
        timelines[name] = twitterTimeline(name, feed);
    }
    server.answer("statuses/user_timeline.json", [&timelines](const test::FakeServer::Request& request) {
        const auto found = timelines.find(request.parameter("screen_name").value_or(""));
        if (found == timelines.end())
            return test::FakeServer::Response{.status = 404};
        return test::FakeServer::Response{.body = found->second, .contentType = "application/json"};
    });
    auto& defaults = *platform::UserDefaults::standard();
    defaults.set(server.origin(), ServiceTwitter::kAPIOriginKey);
    defaults.set(std::string(test::TwitterServer::kConsumerKey),
                 ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerKey));
    defaults.set(std::string(test::TwitterServer::kConsumerSecret),
                 ServiceClientKeys::settingsKey(ServiceClientKeys::Key::twitterConsumerSecret));
    CoreKeychain::setBackend(std::make_shared<platform::MemoryKeychain>());
    ServiceLocal::registerClass();
    ServiceTwitter::registerClass();
    ServiceTwitter::installFeedRoute();
    firstSyncLoop(state, [&](int round) {
        test::writeAndWait([](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId("Twitter");
            service->setTitle("Twitter");
            (void)database.add(service);
        });
        test::addAccount("Twitter", test::TwitterServer::kUserId);
        if (!accountKeychainItem("Twitter", test::TwitterServer::kUserId)
                 .saveData(storedCredentialData({.oauthToken = test::TwitterServer::kToken,
                                                 .oauthTokenSecret = test::TwitterServer::kTokenSecret,
                                                 .version = platform::OAuthCredential::Version::oauth1}),
                           false))
            return std::shared_ptr<ServiceLocal>();
        return localAccountWithFeeds("twitter" + std::to_string(round),
                                     [](int feed) { return "https://twitter.com/user" + std::to_string(feed); });
    });
    SocialFeedRoutes::uninstall("Twitter");
    CoreKeychain::setBackend(nullptr);
    defaults.removeObject(ServiceTwitter::kAPIOriginKey);
}
BENCHMARK(BM_TwitterFirstLoad)
    ->Name("BM_TwitterFirstLoad/50x100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The account's connector once it holds its credentials, else none.
template <typename Connector> std::shared_ptr<Connector> authenticatedConnector(const std::string& userId) {
    auto connector = std::dynamic_pointer_cast<Connector>(userConnector(*Store::realm()->object<User>(userId)));
    return connector && connector->isAuthenticated() ? connector : nullptr;
}

// Signs in a new account of the service on the keychain with the loopback server's tokens.
template <typename Connector, typename Server>
std::shared_ptr<Connector> signedInAccount(const std::string& serviceId, const std::string& extId) {
    Connector::registerClass();
    test::addAccount(serviceId, extId);
    if (!accountKeychainItem(serviceId, extId)
             .saveData(
                 storedCredentialData({.oauthToken = Server::kFirstToken, .oauthRefreshToken = Server::kRefreshToken}),
                 false))
        return nullptr;
    return authenticatedConnector<Connector>(serviceId + "/" + extId);
}

void BM_FeedlyFirstSync(benchmark::State& state) {
    test::FeedlyServer server(test::FakeServer::Connections::keepAlive);
    server.edit([](test::FeedlyServer::State& account) {
        const auto nowMs = platform::secondsSince1970() * 1000;
        account.subscriptions = nlohmann::json::array();
        account.entries = nlohmann::json::array();
        for (int feed = 0; feed < kFirstSyncFeeds; ++feed) {
            const auto feedId = "feed/https://example.com/" + std::to_string(feed) + "/feed";
            account.subscriptions.push_back({{"id", feedId},
                                             {"title", "Feed " + std::to_string(feed)},
                                             {"website", "https://example.com/" + std::to_string(feed) + "/"},
                                             {"categories", nlohmann::json::array()}});
            for (int entry = 0; entry < kFirstSyncPerFeed; ++entry)
                account.entries.push_back(
                    {{"id", std::to_string(feed) + "-" + std::to_string(entry)},
                     {"title", "Article " + std::to_string(entry) + " of feed " + std::to_string(feed)},
                     {"author", "Author"},
                     {"crawled", static_cast<std::int64_t>(nowMs - firstSyncAge(feed, entry) * 1000)},
                     {"unread", true},
                     {"origin", {{"streamId", feedId}, {"title", "Feed " + std::to_string(feed)}}},
                     {"alternate", {{{"href", firstSyncPermalink(feed, entry)}, {"type", "text/html"}}}},
                     {"summary", {{"content", firstSyncBody(feed, entry)}}}});
        }
        account.collections = nlohmann::json::array();
        account.tags = nlohmann::json::array();
    });
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    firstSyncLoop(state, [&](int round) {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedly::kAPIBaseKey);
        return signedInAccount<ServiceFeedly, test::FeedlyServer>("Feedly", "first" + std::to_string(round));
    });
    CoreKeychain::setBackend(nullptr);
}
BENCHMARK(BM_FeedlyFirstSync)
    ->Name("BM_FeedlyFirstSync/5000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One listing answer of 100 text posts, the same articles as the JSON Feed document of that feed.
std::string redditListing(int feed) {
    nlohmann::json children = nlohmann::json::array();
    const double now = platform::secondsSince1970();
    const auto community = "sub" + std::to_string(feed);
    for (int entry = 0; entry < kFirstSyncPerFeed; ++entry) {
        const auto id = std::to_string(feed) + "x" + std::to_string(entry);
        children.push_back({{"kind", "t3"},
                            {"data",
                             {{"name", "t3_" + id},
                              {"id", id},
                              {"created", now - firstSyncAge(feed, entry)},
                              {"subreddit", community},
                              {"title", "Article " + std::to_string(entry) + " of feed " + std::to_string(feed)},
                              {"permalink", "/r/" + community + "/comments/" + id + "/article/"},
                              {"author", "Author"},
                              {"subreddit_name_prefixed", "r/" + community},
                              {"selftext_html", firstSyncBody(feed, entry)},
                              {"secure_media_embed", nlohmann::json::object()},
                              {"secure_media", nullptr},
                              {"url", "https://reddit.com/r/" + community + "/comments/" + id + "/article/"}}}});
    }
    return nlohmann::json{{"kind", "Listing"}, {"data", {{"children", children}, {"after", nullptr}}}}.dump();
}

// The local account's first refresh of 50 subscribed listings through the loopback Reddit, beside
// BM_LocalFirstSync's 50 JSON Feed documents of the same articles: the route's extra work is the signed request, the
// listing's decoding and each post's rendering.
void BM_RedditFirstLoad(benchmark::State& state) {
    test::RedditServer server(test::FakeServer::Connections::keepAlive);
    for (int feed = 0; feed < kFirstSyncFeeds; ++feed)
        server.setListing("/r/sub" + std::to_string(feed) + "/new", redditListing(feed));
    auto& defaults = *platform::UserDefaults::standard();
    defaults.set(server.origin(), ServiceReddit::kWebOriginKey);
    defaults.set(server.origin(), ServiceReddit::kAPIOriginKey);
    defaults.set(std::string("TarvelBenchClient00001"),
                 ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    ServiceLocal::registerClass();
    ServiceReddit::installFeedRoute();
    firstSyncLoop(state, [&](int round) -> std::shared_ptr<ServiceLocal> {
        const auto extId = "first" + std::to_string(round);
        if (!signedInAccount<ServiceReddit, test::RedditServer>("Reddit", extId))
            return nullptr;
        return localAccountWithFeeds(
            extId, [](int feed) { return "https://reddit.com/r/sub" + std::to_string(feed) + "/new"; });
    });
    CoreKeychain::setBackend(nullptr);
    defaults.removeObject(ServiceReddit::kWebOriginKey);
    defaults.removeObject(ServiceReddit::kAPIOriginKey);
    defaults.removeObject(ServiceClientKeys::settingsKey(ServiceClientKeys::Key::redditClientId));
}
BENCHMARK(BM_RedditFirstLoad)
    ->Name("BM_RedditFirstLoad/50x100")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_NewsBlurFirstSync(benchmark::State& state) {
    test::NewsBlurServer server(test::FakeServer::Connections::keepAlive);
    server.clear();
    const double now = platform::secondsSince1970();
    for (int feed = 1; feed <= kFirstSyncFeeds; ++feed) {
        server.addFeed({.id = feed,
                        .title = "Feed " + std::to_string(feed),
                        .address = "https://example.com/" + std::to_string(feed) + "/feed",
                        .link = "https://example.com/" + std::to_string(feed) + "/"});
        for (int entry = 0; entry < kFirstSyncPerFeed; ++entry)
            server.addStory(
                {{"story_hash", std::to_string(feed) + ":" + std::to_string(entry)},
                 {"story_feed_id", feed},
                 {"story_title", "Article " + std::to_string(entry) + " of feed " + std::to_string(feed)},
                 {"story_content", firstSyncBody(feed, entry)},
                 {"story_authors", "Author"},
                 {"story_timestamp", std::to_string(static_cast<std::int64_t>(now - firstSyncAge(feed, entry)))},
                 {"story_permalink", firstSyncPermalink(feed, entry)}},
                true, false);
    }
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    firstSyncLoop(state, [&](int round) {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceNewsBlur::kAPIBaseKey);
        return signedInAccount<ServiceNewsBlur, test::NewsBlurServer>("NewsBlur", std::to_string(round));
    });
    CoreKeychain::setBackend(nullptr);
}
BENCHMARK(BM_NewsBlurFirstSync)
    ->Name("BM_NewsBlurFirstSync/5000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_FeedbinFirstSync(benchmark::State& state) {
    test::FeedbinServer server(test::FakeServer::Connections::keepAlive);
    const double now = platform::secondsSince1970();
    server.edit([now](test::FeedbinServer::State& account) {
        account.subscriptions = nlohmann::json::array();
        account.taggings = nlohmann::json::array();
        account.savedSearches = nlohmann::json::array();
        account.entries = nlohmann::json::array();
        account.unread.clear();
        account.starred.clear();
        for (int feed = 1; feed <= kFirstSyncFeeds; ++feed) {
            account.subscriptions.push_back({{"id", 1000 + feed},
                                             {"feed_id", feed},
                                             {"title", "Feed " + std::to_string(feed)},
                                             {"feed_url", "https://example.com/" + std::to_string(feed) + "/feed"},
                                             {"site_url", "https://example.com/" + std::to_string(feed) + "/"}});
            for (int entry = 0; entry < kFirstSyncPerFeed; ++entry) {
                const auto id = static_cast<std::int64_t>(feed) * 1000 + entry;
                const auto date =
                    ServiceFeedbin::formatEntryDate(static_cast<std::int64_t>((now - firstSyncAge(feed, entry)) * 1e6));
                account.entries.push_back(
                    {{"id", id},
                     {"feed_id", feed},
                     {"title", "Article " + std::to_string(entry) + " of feed " + std::to_string(feed)},
                     {"url", firstSyncPermalink(feed, entry)},
                     {"author", "Author"},
                     {"content", firstSyncBody(feed, entry)},
                     {"published", date},
                     {"created_at", date}});
                account.unread.insert(id);
            }
        }
    });
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    ServiceFeedbin::registerClass();
    firstSyncLoop(state, [&](int round) -> std::shared_ptr<ServiceFeedbin> {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedbin::kAPIBaseKey);
        // Every round's account signs in as the one user the server knows.
        const auto extId = "first" + std::to_string(round);
        test::addAccount("Feedbin", extId);
        test::writeAndWait([&](platform::Database& database) {
            database.object<User>("Feedbin/" + extId)->setUsername(test::FeedbinServer::kUsername);
        });
        if (!accountKeychainItem("Feedbin", test::FeedbinServer::kUsername)
                 .savePassword(test::FeedbinServer::kPassword, true))
            return nullptr;
        return authenticatedConnector<ServiceFeedbin>("Feedbin/" + extId);
    });
    CoreKeychain::setBackend(nullptr);
}
BENCHMARK(BM_FeedbinFirstSync)
    ->Name("BM_FeedbinFirstSync/5000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// 5,000 unread ids in six listing pages (five full, one empty), then 50 item requests of 100.
void BM_FeedWranglerFirstSync(benchmark::State& state) {
    test::FeedWranglerServer server(test::FakeServer::Connections::keepAlive);
    const double now = platform::secondsSince1970();
    std::int64_t id = 0;
    for (int feed = 1; feed <= kFirstSyncFeeds; ++feed) {
        server.addFeed({.id = feed,
                        .title = "Feed " + std::to_string(feed),
                        .feedURL = "https://example.com/" + std::to_string(feed) + "/feed",
                        .siteURL = "https://example.com/" + std::to_string(feed) + "/"});
        for (int entry = 0; entry < kFirstSyncPerFeed; ++entry)
            server.addItem({.id = ++id,
                            .feed = feed,
                            .publishedAt = now - firstSyncAge(feed, entry),
                            .title = "Article " + std::to_string(entry) + " of feed " + std::to_string(feed),
                            .url = firstSyncPermalink(feed, entry),
                            .author = "Author",
                            .body = firstSyncBody(feed, entry)});
    }
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    CoreKeychain::setBackend(keychain);
    ServiceFeedWrangler::registerClass();
    firstSyncLoop(state, [&](int round) -> std::shared_ptr<ServiceFeedWrangler> {
        platform::UserDefaults::standard()->set(server.apiBase(), ServiceFeedWrangler::kAPIBaseKey);
        const auto email = "reader" + std::to_string(round) + "@example.com";
        test::writeAndWait([&](platform::Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(std::string(ServiceFeedWrangler::kServiceId));
            (void)database.add(service);
            auto user = std::make_shared<User>(service, email);
            user->setUsername(email);
            (void)database.add(user);
        });
        if (!accountKeychainItem("FeedWrangler", email).savePassword(test::FeedWranglerServer::kToken, true))
            return nullptr;
        return authenticatedConnector<ServiceFeedWrangler>("FeedWrangler/" + email);
    });
    CoreKeychain::setBackend(nullptr);
}
BENCHMARK(BM_FeedWranglerFirstSync)
    ->Name("BM_FeedWranglerFirstSync/5000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// `count` tweets of 280 characters, each with ten entities (hashtags, mentions and links, spread over the text) or,
// for the baseline, the same text with none; built on a recorded tweet.
std::vector<ServiceTwitter::v1_1::TweetRef> tweetsToRender(int count, bool withEntities) {
    const auto base = test::serviceDocument("twitter", "same-start.json", "BM_RenderTweets");
    std::vector<ServiceTwitter::v1_1::TweetRef> tweets;
    for (int index = 0; index < count; ++index) {
        std::string text = "Caf\u00e9 notes " + std::to_string(index) + ": ";
        nlohmann::json hashtags = nlohmann::json::array();
        nlohmann::json mentions = nlohmann::json::array();
        nlohmann::json urls = nlohmann::json::array();
        for (int entity = 0; entity < 10; ++entity) {
            // Positions count scalars: the "é" before them is two bytes and one scalar.
            const auto start = static_cast<std::int64_t>(text.size()) - 1;
            std::string piece;
            if (entity % 3 == 0) {
                piece = "#topic" + std::to_string(entity);
                hashtags.push_back(
                    {{"text", piece.substr(1)}, {"indices", {start, start + std::int64_t(piece.size())}}});
            } else if (entity % 3 == 1) {
                piece = "@writer" + std::to_string(entity);
                mentions.push_back({{"screen_name", piece.substr(1)},
                                    {"name", "Writer"},
                                    {"id_str", std::to_string(entity)},
                                    {"indices", {start, start + std::int64_t(piece.size())}}});
            } else {
                piece = "https://t.co/AbCdE" + std::to_string(10000 + entity);
                urls.push_back({{"url", piece},
                                {"expanded_url", "https://example.com/posts/" + std::to_string(entity)},
                                {"display_url", "example.com/posts/" + std::to_string(entity)},
                                {"indices", {start, start + std::int64_t(piece.size())}}});
            }
            text += piece + " and words ";
        }
        text.resize(281, '.'); // 280 characters: "é" takes two bytes
        auto json = base;
        json["id_str"] = std::to_string(1500000000000000000LL + index);
        json["full_text"] = text;
        json["display_text_range"] = {0, 280};
        json["entities"] = withEntities
                               ? nlohmann::json{{"hashtags", hashtags}, {"user_mentions", mentions}, {"urls", urls}}
                               : nlohmann::json(nullptr);
        tweets.push_back(*ServiceTwitter::v1_1::Tweet::from_json(json));
    }
    return tweets;
}

void renderTweetsLoop(benchmark::State& state, bool withEntities) {
    const auto tweets = tweetsToRender(static_cast<int>(state.range(0)), withEntities);
    // The author line's anchor and, with entities, one for each of the ten.
    const auto html = tweets.front()->bodyHTML();
    std::size_t anchors = 0;
    for (auto found = html.find("<a href"); found != std::string::npos; found = html.find("<a href", found + 1))
        ++anchors;
    if (anchors != (withEntities ? 11u : 1u)) {
        state.SkipWithError("the tweets do not hold the entities they should");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& tweet : tweets) {
            auto entry = tweet->feedEntry("https://twitter.com/second_user");
            bytes += entry->content_html->size();
            benchmark::DoNotOptimize(entry);
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_RenderTweets(benchmark::State& state) {
    renderTweetsLoop(state, true);
}
BENCHMARK(BM_RenderTweets)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_RenderTweetsPlain(benchmark::State& state) {
    renderTweetsLoop(state, false);
}
BENCHMARK(BM_RenderTweetsPlain)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
