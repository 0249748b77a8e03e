// The local account's refresh over 200 loopback feeds of 50 entries each: a first run into an empty account and an
// unchanged run (every feed answering 304), beside parsing the same 200 documents without fetching or storing. The
// figures to read are the two ratios to the parse alone.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/User-Defaults.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

constexpr int kFeeds = 200;
constexpr int kEntries = 50;

std::string feedDocument(int feed) {
    // Appended piece by piece: g++ 12 warns falsely about long chains of string additions.
    const auto f = std::to_string(feed);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>Feed ";
    for (const auto& piece : {f, std::string("</title><link>https://bench.example/"), f, std::string("/</link>\n")})
        xml += piece;
    for (int i = 0; i < kEntries; ++i) {
        const auto n = std::to_string(i);
        for (const auto& piece :
             {std::string("<item><title>Entry "), n, std::string(" of "), f,
              std::string("</title><link>https://bench.example/"), f, std::string("/"), n, std::string("</link><guid>"),
              f, std::string("-"), n, std::string("</guid><pubDate>Tue, 10 Jun 2003 04:"), std::to_string(10 + i),
              std::string(":00 GMT</pubDate><description>&lt;p&gt;Entry "), n,
              std::string(" with &lt;a href=\"https://bench.example/x\"&gt;a link&lt;/a&gt; and some text of its "
                          "own, enough to look like a summary.&lt;/p&gt;&lt;img src=\"https://bench.example/"),
              n, std::string(".jpg\"&gt;</description></item>\n")})
            xml += piece;
    }
    xml += "</channel></rss>\n";
    return xml;
}

std::string feedPath(int feed) {
    std::string path = "/";
    path += std::to_string(feed);
    return path;
}

const std::vector<std::string>& documents() {
    static const auto all = [] {
        std::vector<std::string> list;
        for (int feed = 0; feed < kFeeds; ++feed)
            list.push_back(feedDocument(feed));
        return list;
    }();
    return all;
}

// Every feed served with an ETag, answering 304 to its own validator.
void serve(test::FakeServer& server) {
    for (int feed = 0; feed < kFeeds; ++feed) {
        server.handle("GET", feedPath(feed), [feed](const test::FakeServer::Request& request) {
            if (request.header("If-None-Match") == std::optional<std::string>("\"1\""))
                return test::FakeServer::Response{304, "", "text/plain", {}};
            return test::FakeServer::Response{200, documents()[feed], "application/rss+xml", {{"ETag", "\"1\""}}};
        });
    }
}

// A local account listing every served feed, and its connector.
std::shared_ptr<ServiceLocal> account(const std::string& extId, const test::FakeServer& server) {
    ServiceLocal::registerClass();
    test::addAccount("Local", extId);
    auto user = Store::realm()->object<User>("Local/" + extId);
    User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{-1}),
                                        User::Defaults::Key::syncingMaxArchive);
    auto connector = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*user));
    const auto userId = user->id();
    test::writeAndWait([&](platform::Database& database) {
        auto row = database.object<User>(userId);
        for (int feed = 0; feed < kFeeds; ++feed) {
            CoreParser::Feed record(server.url(feedPath(feed)));
            record.title = "Feed";
            connector->upsertFeed(record, row, database);
        }
    });
    return connector;
}

bool runSync(ServiceLocal& connector) {
    std::atomic<bool> done = false;
    platform::MainQueue::async([&] { connector.sync([&](Result<>) { done = true; }); });
    const bool ended = test::runMainUntil([&] { return done.load(); }, std::chrono::seconds(120));
    test::settleRuns();
    return ended;
}

std::size_t storedItems() {
    return Store::realm()->query<Item>().count();
}

void BM_LocalRefreshFirst(benchmark::State& state) {
    test::FakeServer server(test::FakeServer::Connections::keepAlive);
    serve(server);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = account("first" + std::to_string(++round), server);
        state.ResumeTiming();
        if (!runSync(*connector) || storedItems() != static_cast<std::size_t>(kFeeds * kEntries)) {
            state.SkipWithError("the run did not store every article");
            break;
        }
        state.PauseTiming();
        connector.reset();
        store.reset();
        state.ResumeTiming();
    }
}

void BM_LocalRefreshUnchanged(benchmark::State& state) {
    test::FakeServer server(test::FakeServer::Connections::keepAlive);
    serve(server);
    test::TempStore store;
    auto connector = account("unchanged", server);
    if (!runSync(*connector)) {
        state.SkipWithError("the first run did not end");
        return;
    }
    for (auto _ : state) {
        if (!runSync(*connector) || storedItems() != static_cast<std::size_t>(kFeeds * kEntries)) {
            state.SkipWithError("the unchanged run changed the store");
            break;
        }
    }
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string address = "http://127.0.0.1/feed";
    for (auto _ : state) {
        for (const auto& document : documents()) {
            auto parsed = CoreFeedParser::parseDocument(document, address, {});
            if (!parsed || !parsed->feed.items || parsed->feed.items->size() != static_cast<std::size_t>(kEntries)) {
                state.SkipWithError("a document did not parse");
                return;
            }
            benchmark::DoNotOptimize(parsed->feed.items->data());
        }
    }
}

} // namespace
} // namespace tarvel

BENCHMARK(tarvel::BM_LocalRefreshFirst)
    ->Name("BM_LocalRefreshFirst/200x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(tarvel::BM_LocalRefreshUnchanged)
    ->Name("BM_LocalRefreshUnchanged/200x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(tarvel::BM_ParseOnly)->Name("BM_ParseOnly/200x50")->Unit(benchmark::kMillisecond)->UseRealTime();
