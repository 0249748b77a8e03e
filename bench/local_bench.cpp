// The local account's refresh over 200 loopback feeds of 50 entries each: a first run into an empty account and an
// unchanged run (every feed answering 304), beside parsing the same 200 documents without fetching or storing, and
// beside writing the first run's article rows and list entries with bare prepared statements. The figures to read
// are the ratios: the unchanged run to the parse alone, the first run to the bare writes. A first run over 1,000
// feeds, and one over 5,000, show that neither the time per feed nor the peak memory grows with the number of feeds;
// peak_rss_mb is that of a child process running one first refresh against the benchmark's server.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "feeds/CoreFeedParser.h"
#include "feeds/ServiceLocal.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/http/HTTPURLResponse.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel {
namespace {

constexpr int kFeeds = 200;
constexpr int kEntries = 50;
constexpr int kFeedsPerTransaction = 25; // the refresh's store steps per writer transaction

// Forgets the process's peak resident memory, so the next peakResidentMegabytes() covers only what follows.
void resetPeakResident() {
    if (std::FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

// The process's peak resident memory since the last reset, in MiB.
double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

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

// Every feed served with an ETag, answering 304 to its own validator. Each document is made when asked for, so the
// server holds none of them in the process whose memory is measured.
void serve(test::FakeServer& server, int feeds = kFeeds) {
    for (int feed = 0; feed < feeds; ++feed) {
        server.handle("GET", feedPath(feed), [feed](const test::FakeServer::Request& request) {
            if (request.header("If-None-Match") == std::optional<std::string>("\"1\""))
                return test::FakeServer::Response{304, "", "text/plain", {}};
            return test::FakeServer::Response{200, feedDocument(feed), "application/rss+xml", {{"ETag", "\"1\""}}};
        });
    }
}

// A local account listing a feed at `base` followed by each feed's path, and its connector.
std::shared_ptr<ServiceLocal> account(const std::string& extId, const std::string& base, int feeds = kFeeds) {
    ServiceLocal::registerClass();
    test::addAccount("Local", extId);
    auto user = Store::realm()->object<User>("Local/" + extId);
    User::Defaults::forUser(*user)->set(platform::PropertyValue(std::int64_t{-1}),
                                        User::Defaults::Key::syncingMaxArchive);
    auto connector = std::dynamic_pointer_cast<ServiceLocal>(userConnector(*user));
    const auto userId = user->id();
    test::writeAndWait([&](platform::Database& database) {
        auto row = database.object<User>(userId);
        for (int feed = 0; feed < feeds; ++feed) {
            CoreParser::Feed record(base + feedPath(feed));
            record.title = "Feed";
            connector->upsertFeed(record, row, database);
        }
    });
    return connector;
}

std::shared_ptr<ServiceLocal> account(const std::string& extId, const test::FakeServer& server, int feeds = kFeeds) {
    return account(extId, server.url(""), feeds);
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

// Set in the child process that one first refresh runs in: the address of the parent's server.
constexpr const char* kChildServerVariable = "TARVEL_BENCH_REFRESH_SERVER";

// The child's part: one first refresh against the parent's server, nothing timed; its peak resident size is what
// the parent reads when it ends.
template <int Feeds> bool refreshAsChild(const std::string& base) {
    test::TempStore store;
    auto connector = account("child", base, Feeds);
    return runSync(*connector) && storedItems() == static_cast<std::size_t>(Feeds * kEntries);
}

// Runs this program again for one first refresh against `server` and answers the child's peak resident size in
// MiB, as a system monitor would have shown it: the kernel's account of the whole process, mapped store pages
// included, with neither the server nor the benchmark's own rounds in it.
double childPeakMegabytes(const std::string& benchmarkName, const test::FakeServer& server) {
    const std::string filter = "--benchmark_filter=^" + benchmarkName + "/";
    const std::string variable = std::string(kChildServerVariable) + "=" + server.url("");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(variable);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filterArgument = filter;
    char* argv[] = {program.data(), filterArgument.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

template <int Feeds> void BM_LocalRefreshFirst(benchmark::State& state) {
    if (const char* base = std::getenv(kChildServerVariable)) {
        if (!refreshAsChild<Feeds>(base))
            std::exit(1);
        state.SkipWithError("the child's refresh is measured by its parent");
        return;
    }
    test::FakeServer server(test::FakeServer::Connections::keepAlive);
    serve(server, Feeds);
    int round = 0;
    std::uint64_t statements = 0, commits = 0;
    double writerMilliseconds = 0;
    // The first round is a process's first refresh, as a user's would be; later rounds start from what the
    // allocator kept of the rounds before, which shows as the worst.
    double firstPeak = 0, worstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = account("first" + std::to_string(++round), server, Feeds);
        const auto before = platform::Database::statementCount();
        const auto commitsBefore = platform::Database::commitCount();
        const double writerBefore = test::writerCpuMilliseconds();
        resetPeakResident();
        state.ResumeTiming();
        if (!runSync(*connector) || storedItems() != static_cast<std::size_t>(Feeds * kEntries)) {
            state.SkipWithError("the run did not store every article");
            break;
        }
        state.PauseTiming();
        const auto roundPeak = peakResidentMegabytes();
        if (round == 1)
            firstPeak = roundPeak;
        worstPeak = std::max(worstPeak, roundPeak);
        statements += platform::Database::statementCount() - before;
        commits += platform::Database::commitCount() - commitsBefore;
        writerMilliseconds += test::writerCpuMilliseconds() - writerBefore;
        connector.reset();
        store.reset();
        // The connections to this round's file, with their page caches, would otherwise stay with their threads
        // and count against the next round's peak.
        platform::Database::closeAll();
        state.ResumeTiming();
    }
    if (round > 0)
        state.counters["statements_per_article"] =
            static_cast<double>(statements) / (static_cast<double>(round) * Feeds * kEntries);
    if (round > 0)
        state.counters["writer_cpu_ms"] = writerMilliseconds / round; // beside the bare floor's CPU time
    if (round > 0)
        state.counters["commits"] = static_cast<double>(commits) / round; // the bare floor commits 8 times
    state.counters["peak_rss_mb"] =
        childPeakMegabytes("BM_LocalRefreshFirst/" + std::to_string(Feeds) + "x" + std::to_string(kEntries), server);
    state.counters["peak_rss_mb_in_process"] = firstPeak; // the server's and the earlier rounds' memory beside it
    state.counters["peak_rss_mb_worst"] = worstPeak;
}

// One stored column value, as the first run left it.
struct Cell {
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
};

Cell readCell(sqlite3_stmt* statement, int column) {
    Cell cell;
    cell.type = sqlite3_column_type(statement, column);
    if (cell.type == SQLITE_INTEGER)
        cell.integer = sqlite3_column_int64(statement, column);
    else if (cell.type == SQLITE_FLOAT)
        cell.real = sqlite3_column_double(statement, column);
    else if (cell.type != SQLITE_NULL)
        cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_blob(statement, column)),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    return cell;
}

void bindCell(sqlite3_stmt* statement, int index, const Cell& cell) {
    if (cell.type == SQLITE_INTEGER)
        sqlite3_bind_int64(statement, index, cell.integer);
    else if (cell.type == SQLITE_FLOAT)
        sqlite3_bind_double(statement, index, cell.real);
    else if (cell.type == SQLITE_NULL)
        sqlite3_bind_null(statement, index);
    else
        sqlite3_bind_text(statement, index, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_STATIC);
}

// A raw connection to the store's file, set up as the object layer sets up its own.
struct RawConnection {
    sqlite3* db = nullptr;
    explicit RawConnection(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, 30000);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA mmap_size=16777216; "
                     "PRAGMA cache_size=-8192",
                     nullptr, nullptr, nullptr);
    }
    ~RawConnection() { sqlite3_close_v2(db); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    sqlite3_stmt* prepare(const std::string& sql) const {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
        return statement;
    }
    std::int64_t key(const std::string& table, const std::string& id) const {
        sqlite3_stmt* lookup = prepare("SELECT \"_key\" FROM \"" + table + "\" WHERE \"id\" = ?");
        sqlite3_bind_text(lookup, 1, id.data(), static_cast<int>(id.size()), SQLITE_STATIC);
        const std::int64_t found = sqlite3_step(lookup) == SQLITE_ROW ? sqlite3_column_int64(lookup, 0) : 0;
        sqlite3_finalize(lookup);
        return found;
    }
};

// What the first run stored: each feed's articles in the order they were written, with their list ranks.
struct StoredRun {
    struct Article {
        std::vector<Cell> columns; // in the insert statement's order; the links are rewritten per store
        double rank = 0;
    };
    std::string userId;
    std::vector<std::pair<std::string, std::vector<Article>>> feeds; // feed id, articles
    int userColumn = -1, feedColumn = -1;
};

StoredRun readStoredRun(const std::filesystem::path& path, const std::string& userId) {
    const auto& schema = Item::schema();
    StoredRun run;
    run.userId = userId;
    std::string columns;
    int slot = 0;
    for (int column : schema.columns()) {
        const auto& name = schema.property(column).name;
        if (name == Item::Properties::user.text())
            run.userColumn = slot;
        if (name == Item::Properties::feed.text())
            run.feedColumn = slot;
        columns += (columns.empty() ? "i." : ", i.") + platform::sqlName(name);
        ++slot;
    }
    RawConnection raw(path);
    sqlite3_stmt* all = raw.prepare("SELECT " + columns +
                                    ", f.\"id\", l.\"rank\" FROM \"Item\" i JOIN \"Feed\" f ON f.\"_key\" = i.\"feed\" "
                                    "JOIN \"Items.descending\" l ON l.\"target\" = i.\"_key\" ORDER BY i.\"_key\"");
    std::map<std::string, std::size_t> feedIndex;
    while (sqlite3_step(all) == SQLITE_ROW) {
        StoredRun::Article article;
        for (int column = 0; column < slot; ++column)
            article.columns.push_back(readCell(all, column));
        const std::string feedId = readCell(all, slot).text;
        article.rank = sqlite3_column_double(all, slot + 1);
        auto [found, isNew] = feedIndex.try_emplace(feedId, run.feeds.size());
        if (isNew)
            run.feeds.emplace_back(feedId, std::vector<StoredRun::Article>{});
        run.feeds[found->second].second.push_back(std::move(article));
    }
    sqlite3_finalize(all);
    return run;
}

// The floor of a first run: the same article rows and list entries, into the same schema and indexes, in the same
// transactions, with plain prepared statements and nothing read back.
void writeBare(const StoredRun& run, const std::filesystem::path& path) {
    RawConnection raw(path);
    const auto& listSql = Items::schema().listSql(Items::schema().indexOf(Items::Properties::descending));
    sqlite3_stmt* insertItem = raw.prepare(Item::schema().insertSql());
    sqlite3_stmt* insertEntry = raw.prepare(listSql.insert);
    const std::int64_t userKey = raw.key("User", run.userId);
    sqlite3_stmt* owner = raw.prepare("SELECT \"_key\" FROM \"Items\" LIMIT 1");
    sqlite3_step(owner);
    const std::int64_t itemsKey = sqlite3_column_int64(owner, 0);
    sqlite3_finalize(owner);
    std::unordered_map<std::string, std::int64_t> feedKeys;
    for (const auto& [feedId, articles] : run.feeds)
        feedKeys[feedId] = raw.key("Feed", feedId);
    for (std::size_t first = 0; first < run.feeds.size(); first += kFeedsPerTransaction) {
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const auto last = std::min(run.feeds.size(), first + kFeedsPerTransaction);
        for (std::size_t f = first; f < last; ++f) {
            const std::int64_t feedKey = feedKeys[run.feeds[f].first];
            for (const auto& article : run.feeds[f].second) {
                for (std::size_t column = 0; column < article.columns.size(); ++column) {
                    const int index = static_cast<int>(column) + 1;
                    if (static_cast<int>(column) == run.userColumn)
                        sqlite3_bind_int64(insertItem, index, userKey);
                    else if (static_cast<int>(column) == run.feedColumn)
                        sqlite3_bind_int64(insertItem, index, feedKey);
                    else
                        bindCell(insertItem, index, article.columns[column]);
                }
                sqlite3_step(insertItem);
                sqlite3_reset(insertItem);
                sqlite3_bind_int64(insertEntry, 1, itemsKey);
                sqlite3_bind_double(insertEntry, 2, article.rank);
                sqlite3_bind_int64(insertEntry, 3, sqlite3_last_insert_rowid(raw.db));
                sqlite3_step(insertEntry);
                sqlite3_reset(insertEntry);
            }
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insertItem);
    sqlite3_finalize(insertEntry);
}

void BM_Baseline_BareStore(benchmark::State& state) {
    test::FakeServer server(test::FakeServer::Connections::keepAlive);
    serve(server);
    const std::string extId = "bare";
    StoredRun run;
    {
        test::TempStore store;
        auto connector = account(extId, server);
        if (!runSync(*connector) || storedItems() != static_cast<std::size_t>(kFeeds * kEntries)) {
            state.SkipWithError("the first run did not store every article");
            return;
        }
        run = readStoredRun(store.databasePath(), connector->userid());
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<test::TempStore>();
        auto connector = account(extId, server); // the same account and feed ids as the run read above
        const auto path = store->databasePath();
        state.ResumeTiming();
        writeBare(run, path);
        state.PauseTiming();
        if (storedItems() != static_cast<std::size_t>(kFeeds * kEntries)) {
            state.SkipWithError("the bare writes did not store every article");
            break;
        }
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

BENCHMARK(tarvel::BM_LocalRefreshFirst<200>)
    ->Name("BM_LocalRefreshFirst/200x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(tarvel::BM_LocalRefreshFirst<1000>)
    ->Name("BM_LocalRefreshFirst/1000x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(tarvel::BM_LocalRefreshFirst<5000>)
    ->Name("BM_LocalRefreshFirst/5000x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(tarvel::BM_Baseline_BareStore)
    ->Name("BM_Baseline_BareStore/200x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(tarvel::BM_LocalRefreshUnchanged)
    ->Name("BM_LocalRefreshUnchanged/200x50")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(tarvel::BM_ParseOnly)->Name("BM_ParseOnly/200x50")->Unit(benchmark::kMillisecond)->UseRealTime();
