// The cloud record store beside raw SQLite on the same file and schema, its remote back end beside a bare libcurl
// loop to the same loopback server, and the engine's change fetch beside the record store's own: the ratios are the
// figures to read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "extensions/intents/GetReadLaterIntentHandler.h"
#include "extensions/readlater/CloudLater.h"
#include "extensions/readlater/ReadLaterWriter.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/EmbeddedBackend.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/FetchZoneChangesOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/cloud/QueryOperation.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/html/HTMLContent.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/TextScanner.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"

namespace tarvel {
namespace {

using namespace cloud;
using platform::Semaphore;

const ZoneId kZone{"ReadLater/default"};
constexpr std::size_t kBatch = 400;

const char* const kWords[] = {"anchor", "river",  "Garden", "engine", "silver", "Planet", "window",
                              "forest", "market", "bridge", "Summer", "castle", "pencil", "rocket",
                              "valley", "mirror", "Harbor", "island", "tunnel", "meadow"};

// RLItem-sized: what the extensions write, with a title as the application completes it.
std::vector<Record> items(int count, const ZoneId& zone = kZone, const std::string& type = "RLItem") {
    std::vector<Record> records;
    for (int i = 0; i < count; ++i) {
        const std::string name = "item-" + std::to_string(i);
        Record record(type, {name, zone});
        record.set("link", "https://www.example.com/articles/" + std::to_string(i) + "/a-long-enough-path");
        record.set("publishedDate", 1.7e9 + i);
        record.set("stream", std::string("ReadLater/default/Feed/0123456789abcdef0123456789abcdef"));
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{0});
        record.set("htmlContent", std::string("<tarvel-read-later />"));
        record.set("title", std::string(kWords[i % 20]) + " and " + kWords[(i / 20) % 20] + " of the week " +
                                std::to_string(i % 53));
        record.set("tags", std::vector<std::string>{kWords[i % 7]});
        records.push_back(std::move(record));
    }
    return records;
}

void await(Semaphore& done) {
    if (!done.waitFor(std::chrono::minutes(5)))
        std::abort();
}

// Saves the records in operations of kBatch, all in flight at once, and waits for the last.
void saveInBatches(cloud::Database& database, const std::vector<Record>& records) {
    Semaphore done;
    for (std::size_t start = 0; start < records.size(); start += kBatch) {
        std::vector<Record> batch(records.begin() + static_cast<std::ptrdiff_t>(start),
                                  records.begin() +
                                      static_cast<std::ptrdiff_t>(std::min(start + kBatch, records.size())));
        auto operation = std::make_shared<ModifyRecordsOperation>(std::move(batch), std::vector<RecordId>{});
        const bool last = start + kBatch >= records.size();
        operation->onCompleted = [&, last](auto, auto, std::optional<CloudError> error) {
            if (error)
                std::abort();
            if (last)
                done.signal();
        };
        database.add(operation);
    }
    await(done);
}

void makeZone(cloud::Database& database, const ZoneId& zone) {
    Semaphore done;
    auto made = std::make_shared<ModifyZonesOperation>(std::vector{zone}, std::vector<ZoneId>{});
    made->onCompleted = [&](auto, auto, std::optional<CloudError> error) {
        if (error)
            std::abort();
        done.signal();
    };
    database.add(made);
    await(done);
}

struct Store {
    test::TempDir dir;
    std::shared_ptr<EmbeddedBackend> backend =
        std::make_shared<EmbeddedBackend>(dir.path() / "store.sqlite", dir.path() / "account.json");
    std::shared_ptr<Container> container = Container::create("bench", backend);
    std::shared_ptr<cloud::Database> database = container->privateDatabase();

    Store() {
        Semaphore done;
        auto zone = std::make_shared<ModifyZonesOperation>(std::vector{kZone}, std::vector<ZoneId>{});
        zone->onCompleted = [&](auto, auto, auto) { done.signal(); };
        database->add(zone);
        await(done);
    }

    void save(const std::vector<Record>& records) { saveInBatches(*database, records); }
};

void BM_CloudPushPull(benchmark::State& state) {
    const auto records = items(static_cast<int>(state.range(0)));
    std::size_t pulled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        state.ResumeTiming();
        store->save(records);
        Semaphore done;
        auto fetch = std::make_shared<FetchZoneChangesOperation>(kZone, std::nullopt);
        std::size_t changed = 0;
        fetch->onRecordChanged = [&](const Record& record) {
            benchmark::DoNotOptimize(record.fields().size());
            ++changed;
        };
        fetch->onCompleted = [&](std::optional<CloudError> error) {
            if (error)
                std::abort();
            done.signal();
        };
        store->database->add(fetch);
        await(done);
        pulled += changed;
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(pulled));
}
BENCHMARK(BM_CloudPushPull)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same rows, their stored texts made beforehand, inserted straight into the store's file in 25 transactions.
void BM_EmbeddedWriteOnly(benchmark::State& state) {
    const auto records = items(static_cast<int>(state.range(0)));
    struct Row {
        std::string name, fields, search;
    };
    std::vector<Row> rows;
    for (const auto& record : records)
        rows.push_back({record.id().name, encodeFields(record), searchIndex(record)});
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(); // makes the file, its schema and the zone
        sqlite3* db = nullptr;
        sqlite3_open((store->dir.path() / "store.sqlite").c_str(), &db);
        sqlite3_busy_timeout(db, 30000);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO records(zone, name, type, fields, tag, sequence, search) "
                           "VALUES(?1, ?2, 'RLItem', ?3, ?4, ?5, ?6)",
                           -1, &insert, nullptr);
        sqlite3_stmt* bump = nullptr;
        sqlite3_prepare_v2(db, "UPDATE zones SET sequence = ?2 WHERE name = ?1", -1, &bump, nullptr);
        state.ResumeTiming();
        std::int64_t sequence = 0;
        for (std::size_t start = 0; start < rows.size(); start += kBatch) {
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            for (std::size_t i = start; i < std::min(start + kBatch, rows.size()); ++i) {
                const std::string tag = std::to_string(++sequence);
                sqlite3_bind_text(insert, 1, kZone.name.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 2, rows[i].name.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 3, rows[i].fields.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 4, tag.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 5, sequence);
                sqlite3_bind_text(insert, 6, rows[i].search.c_str(), -1, SQLITE_STATIC);
                if (sqlite3_step(insert) != SQLITE_DONE)
                    std::abort();
                sqlite3_reset(insert);
            }
            sqlite3_bind_text(bump, 1, kZone.name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(bump, 2, sequence);
            sqlite3_step(bump);
            sqlite3_reset(bump);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        state.PauseTiming();
        sqlite3_finalize(insert);
        sqlite3_finalize(bump);
        sqlite3_close(db);
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_EmbeddedWriteOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// The intents' batch save of 10,000 links on 100 sites: each link's records built, the account checked, the sites and
// then the articles sent in operations of 400, one after another; beside BM_EmbeddedWriteOnly's as many rows.
void BM_IntentsBatchSave(benchmark::State& state) {
    std::vector<std::string> links;
    for (int i = 0; i < state.range(0); ++i)
        links.push_back("https://www.site" + std::to_string(i % 100) + ".example/articles/" + std::to_string(i) +
                        "/a-long-enough-path");
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>();
        auto writer = ext::ReadLaterWriter::create(
            nullptr, [&store] { return std::make_shared<ext::CloudLater>(store->container, kZone); });
        Semaphore done;
        bool saved = false;
        writer->setHandler([&](bool success, std::optional<std::string>) {
            saved = success;
            done.signal();
        });
        state.ResumeTiming();
        writer->save(links);
        await(done);
        if (!saved)
            std::abort();
        state.PauseTiming();
        writer.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * links.size()));
}
BENCHMARK(BM_IntentsBatchSave)->Arg(10000)->Unit(benchmark::kMillisecond);

// One "self CONTAINS" query over the zone, every page followed to the end, through the interface and its thread.
void BM_TokenSearch(benchmark::State& state) {
    Store store;
    store.save(items(static_cast<int>(state.range(0))));
    std::size_t found = 0;
    for (auto _ : state) {
        Query query{.recordType = "RLItem", .predicate = Predicate::contains("Harbor")};
        std::optional<QueryCursor> cursor;
        bool first = true;
        while (first || cursor) {
            auto operation =
                first ? std::make_shared<QueryOperation>(kZone, query) : std::make_shared<QueryOperation>(*cursor);
            first = false;
            Semaphore done;
            operation->onRecordFetched = [&](const Record& record) {
                benchmark::DoNotOptimize(record.fields().size());
                ++found;
            };
            operation->onCompleted = [&](std::optional<QueryCursor> next, std::optional<CloudError> error) {
                if (error)
                    std::abort();
                cursor = std::move(next);
                done.signal();
            };
            store.database->add(operation);
            await(done);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(found));
}
BENCHMARK(BM_TokenSearch)->Arg(10000)->Unit(benchmark::kMillisecond);

// The intents' "list" with two words over the same records: the predicate, the account check, every page newest
// first with five desired keys, each record made an item; beside BM_TokenSearch's one-word search.
void BM_IntentsQuery(benchmark::State& state) {
    Store store;
    store.save(items(static_cast<int>(state.range(0))));
    std::size_t found = 0;
    for (auto _ : state) {
        intents::GetReadLaterIntentHandler handler(
            [&store] { return std::make_shared<ext::CloudLater>(store.container, kZone); });
        std::optional<intents::Response> answer;
        handler.handleGetReadLater({.search = "Harbor week"},
                                   [&answer](intents::Response response) { answer = std::move(response); });
        if (!test::runMainUntil([&] { return answer.has_value(); }, std::chrono::minutes(5)) || answer->code != 4)
            std::abort();
        found += answer->payload["items"].size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(found));
}
BENCHMARK(BM_IntentsQuery)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same records' stored string fields read in one pass, straight from the file.
void BM_ScanOnly(benchmark::State& state) {
    Store store;
    store.save(items(static_cast<int>(state.range(0))));
    sqlite3* db = nullptr;
    sqlite3_open((store.dir.path() / "store.sqlite").c_str(), &db);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, fields FROM records WHERE zone = ?1 AND type = 'RLItem'", -1, &scan, nullptr);
    std::size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_bind_text(scan, 1, kZone.name.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(scan) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(scan, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(scan, 1));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(scan, 1));
        }
        sqlite3_reset(scan);
    }
    sqlite3_finalize(scan);
    sqlite3_close(db);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ScanOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// One loopback server for the program, over a folder of its own; each run writes into a zone of its own, so every
// run starts from an empty database.
struct Couch {
    test::TempDir dir;
    test::CouchServer server{dir.path() / "server"};
    std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
    int runs = 0;

    Couch() {
        if (const std::string failure = server.start(); !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            std::abort();
        }
        std::ofstream(dir.path() / "account.json")
            << R"({"server": ")" << server.url() << R"(", "user": ")" << test::CouchServer::kUser << R"("})";
        const std::string password = test::CouchServer::kPassword;
        (void)keychain->add({std::string(RemoteBackend::kKeychainService), test::CouchServer::kUser, false, {}},
                            platform::KeychainBytes(password.begin(), password.end()));
    }
    ZoneId nextZone() { return ZoneId{"Bench/" + std::to_string(++runs)}; }
    static Couch& shared() {
        static auto* couch = new Couch; // the server ends with the program
        return *couch;
    }
};

void BM_RemotePushPull(benchmark::State& state) {
    Couch& couch = Couch::shared();
    auto backend = std::make_shared<RemoteBackend>("bench", couch.dir.path() / "account.json", couch.keychain);
    auto database = Container::create("bench", backend)->privateDatabase();
    std::size_t pulled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ZoneId zone = couch.nextZone();
        const auto records = items(static_cast<int>(state.range(0)), zone);
        makeZone(*database, zone);
        state.ResumeTiming();
        saveInBatches(*database, records);
        Semaphore fetched;
        auto fetch = std::make_shared<FetchZoneChangesOperation>(zone, std::nullopt);
        fetch->pageSize = kBatch;
        std::size_t changed = 0;
        fetch->onRecordChanged = [&](const Record& record) {
            benchmark::DoNotOptimize(record.fields().size());
            ++changed;
        };
        fetch->onCompleted = [&](std::optional<CloudError> error) {
            if (error)
                std::abort();
            fetched.signal();
        };
        database->add(fetch);
        await(fetched);
        if (changed != records.size())
            std::abort();
        pulled += changed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(pulled));
}
BENCHMARK(BM_RemotePushPull)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new machine's first sync of a feed zone on the server: the initial fetch's query of every "Item" ("published"
// at most now, newest first) read page by page from its cursor, as the engine asks for it. The zone of each size is
// filled once; the figure to read is /10000 against ten times /1000, and the requests per run.
void BM_RemoteFirstSync(benchmark::State& state) {
    Couch& couch = Couch::shared();
    auto backend = std::make_shared<RemoteBackend>("bench", couch.dir.path() / "account.json", couch.keychain);
    auto database = Container::create("bench", backend)->privateDatabase();
    const ZoneId zone = couch.nextZone();
    {
        makeZone(*database, zone);
        std::vector<Record> records;
        for (int i = 0; i < state.range(0); ++i) {
            Record record("Item", {"item-" + std::to_string(i), zone});
            record.set("title", std::string(kWords[i % 20]) + " of the week " + std::to_string(i % 53));
            record.set("content", "<p>" + std::string(kWords[(i / 20) % 20]) + " and more text of the article</p>");
            record.set("published", 1.7e9 + i);
            record.set("feed", std::string("Cloud/default/Feed/0123456789abcdef0123456789abcdef"));
            record.set("unread", std::int64_t{1});
            record.set("starred", std::int64_t{0});
            records.push_back(std::move(record));
        }
        saveInBatches(*database, records);
    }
    Query query{.recordType = "Item",
                .predicate = Predicate::compare("published", Predicate::Comparison::lessOrEqual, 2e9),
                .sort = SortDescriptor{"published", false}};
    std::size_t fetched = 0;
    const auto requestsBefore = backend->requestsSent();
    for (auto _ : state) {
        std::optional<QueryCursor> cursor;
        std::size_t run = 0;
        do {
            Semaphore done;
            auto operation =
                cursor ? std::make_shared<QueryOperation>(*cursor) : std::make_shared<QueryOperation>(zone, query);
            operation->onRecordFetched = [&](const Record& record) {
                benchmark::DoNotOptimize(record.fields().size());
                ++run;
            };
            operation->onCompleted = [&](std::optional<QueryCursor> next, std::optional<CloudError> error) {
                if (error)
                    std::abort();
                cursor = std::move(next);
                done.signal();
            };
            database->add(operation);
            await(done);
        } while (cursor);
        if (run != static_cast<std::size_t>(state.range(0)))
            std::abort();
        fetched += run;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(fetched));
    state.counters["requests"] = benchmark::Counter(static_cast<double>(backend->requestsSent() - requestsBefore),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RemoteFirstSync)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

// The same documents as the remote back end writes them, posted with _bulk_docs in 25 requests and read back with
// _changes in pages of 400, by one bare libcurl handle (one kept-alive connection) to the same server.
void BM_RawCouch(benchmark::State& state) {
    Couch& couch = Couch::shared();
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_USERNAME, test::CouchServer::kUser);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, test::CouchServer::kPassword);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    auto request = [&](const char* method, const std::string& path, const std::string* payload) {
        body.clear();
        const std::string url = couch.server.url() + path;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        if (payload) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload->c_str());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload->size()));
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        } else {
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
        }
        const std::string_view verb(method);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb == "GET" || verb == "POST" ? nullptr : method);
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK)
            std::abort();
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300)
            std::abort();
    };
    std::size_t pulled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ZoneId zone = couch.nextZone();
        const std::string database = "/" + RemoteBackend::databaseName("bench", zone);
        request("PUT", database, nullptr);
        std::vector<std::string> bodies;
        const auto records = items(static_cast<int>(state.range(0)), zone);
        for (std::size_t start = 0; start < records.size(); start += kBatch) {
            nlohmann::json docs = nlohmann::json::array();
            for (std::size_t i = start; i < std::min(start + kBatch, records.size()); ++i) {
                nlohmann::json fields = nlohmann::json::object();
                for (const auto& [key, value] : records[i].fields()) {
                    if (const auto* text = std::get_if<std::string>(&value))
                        fields[key] = {{"s", *text}};
                    else if (const auto* integer = std::get_if<std::int64_t>(&value))
                        fields[key] = {{"i", *integer}};
                    else if (const auto* real = std::get_if<double>(&value))
                        fields[key] = {{"d", *real}};
                    else
                        fields[key] = {{"l", std::get<std::vector<std::string>>(value)}};
                }
                docs.push_back({{"_id", records[i].id().name}, {"type", "RLItem"}, {"fields", fields}});
            }
            bodies.push_back(nlohmann::json{{"docs", docs}}.dump());
        }
        state.ResumeTiming();
        for (const auto& payload : bodies)
            request("POST", database + "/_bulk_docs", &payload);
        std::string since = "0";
        for (;;) {
            request("GET",
                    database + "/_changes?since=" + since + "&include_docs=true&limit=" + std::to_string(kBatch) +
                        "&style=main_only",
                    nullptr);
            const auto page = nlohmann::json::parse(body);
            const auto& results = page["results"];
            pulled += results.size();
            benchmark::DoNotOptimize(results.size());
            const auto& last = page["last_seq"];
            since = last.is_string() ? last.get<std::string>() : std::to_string(last.get<std::uint64_t>());
            if (results.size() < kBatch)
                break;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(static_cast<std::int64_t>(pulled));
}
BENCHMARK(BM_RawCouch)->Arg(10000)->Unit(benchmark::kMillisecond);

// The signed-in cloud account and the feed account "Cloud/default" in the current store.
void addFeedsAccount() {
    const auto account = Container::accountPath();
    std::filesystem::create_directories(account.parent_path());
    std::ofstream(account) << "{\"status\": 1, \"userRecordName\": \"_0123456789abcdef0123456789abcdef\"}";
    tarvel::Store::IO::writer()->performAndWait(true, [](platform::Database& database) {
        auto service = std::make_shared<tarvel::Service>();
        service->setId("Cloud");
        (void)database.add(service);
        (void)database.add(std::make_shared<User>(database.object<tarvel::Service>("Cloud"), "default"));
    });
}

// The feed account's zone of 50,000 articles, made once for both change fetches: its engine, its store and its user.
class FeedsZone final : public services::CoreCloudDelegate {
public:
    static FeedsZone& shared() {
        static auto* zone = new FeedsZone(); // kept to the end: the engine's worker may still hold it
        return *zone;
    }

    void coreCloudDidChangeAccountStatus(services::CoreCloud&) override {}
    std::shared_ptr<User> user() override { return tarvel::Store::realm()->object<User>(std::string(kUserId)); }
    bool isSyncStopped() override { return false; }

    std::shared_ptr<services::CoreCloudFeeds> engine;

private:
    static constexpr std::string_view kUserId = "Cloud/default";

    FeedsZone() {
        addFeedsAccount();
        engine = std::make_shared<services::CoreCloudFeeds>(m_self);
        Semaphore prepared;
        engine->prepare([&](bool ok) {
            if (!ok)
                std::abort();
            prepared.signal();
        });
        await(prepared);
        const auto records = items(50000, engine->zone(), "Item");
        saveInBatches(*engine->database(), records);
    }

    test::TempStore m_store;
    // The engine holds its delegate weakly; this one lives for the program, so its pointer owns nothing.
    std::shared_ptr<CoreCloudDelegate> m_self{this, [](CoreCloudDelegate*) {}};
};

// The engine's change fetch of the whole zone: what a first sync of the feed account asks for before it applies
// anything, each page handed over as one change list.
void BM_EngineFetchChanges(benchmark::State& state) {
    auto& zone = FeedsZone::shared();
    std::size_t fetched = 0;
    for (auto _ : state) {
        Semaphore done;
        zone.engine->fetchChanges(
            std::nullopt, {},
            [&](bool success, auto, std::vector<services::CoreCloud::Change> changes, auto, bool finished) {
                if (!success)
                    std::abort();
                fetched += changes.size();
                benchmark::DoNotOptimize(changes.data());
                if (finished)
                    done.signal();
            });
        await(done);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(fetched));
}
BENCHMARK(BM_EngineFetchChanges)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same fetch through the record store's operation alone, every record looked at and dropped.
void BM_StoreFetchChanges(benchmark::State& state) {
    auto& zone = FeedsZone::shared();
    std::size_t fetched = 0;
    for (auto _ : state) {
        Semaphore done;
        auto fetch = std::make_shared<FetchZoneChangesOperation>(zone.engine->zone(), std::nullopt);
        fetch->onRecordChanged = [&](const Record& record) {
            benchmark::DoNotOptimize(record.fields().size());
            ++fetched;
        };
        fetch->onCompleted = [&](std::optional<CloudError> error) {
            if (error)
                std::abort();
            done.signal();
        };
        zone.engine->database()->add(fetch);
        await(done);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(fetched));
}
BENCHMARK(BM_StoreFetchChanges)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh store with the feed account and one feed, for the appliers and their baseline: each run starts empty.
struct FeedsAccount {
    static constexpr std::string_view kFeed = "0123456789abcdef0123456789abcdef";

    test::TempStore store;
    std::shared_ptr<User> user;
    std::shared_ptr<Feed> feed;

    FeedsAccount() {
        addFeedsAccount();
        tarvel::Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto account = database.object<User>("Cloud/default");
            auto row = Streamable::fetchOrCreate<Feed>(account, kFeed, true, database);
            row->setListed(true);
            if (!database.add(row->representedObject()) || !database.add(row))
                std::abort();
        });
    }

    // The writer's own objects, as a store step sees them.
    void resolve(platform::Database& database) {
        user = database.object<User>("Cloud/default");
        feed = database.object<Feed>(Streamable::identifier("Cloud/default", "Feed", kFeed));
    }
};

// Whole "Item" records of the account's feed, as a first sync delivers them.
std::vector<Record> feedItems(int count) {
    std::vector<Record> records;
    const ZoneId zone{"Cloud/default"};
    for (int i = 0; i < count; ++i) {
        Record record("Item", {"article-" + std::to_string(i), zone});
        record.set("title", std::string(kWords[i % 20]) + " and " + kWords[(i / 20) % 20] + " of the week");
        record.set("link", "https://www.example.com/articles/" + std::to_string(i));
        record.set("author", std::string("A. Writer"));
        record.set("content", "<p>The " + std::string(kWords[i % 20]) + " by the " + kWords[(i / 7) % 20] +
                                  ", a paragraph of an article as feeds deliver them, with <a href=\"https://"
                                  "www.example.com/\">a link</a> and <b>bold</b> text.</p>");
        record.set("published", 1.7e9 + (i * 7919) % count); // not in date order
        record.set("feed", "Cloud/default/Feed/" + std::string(FeedsAccount::kFeed));
        record.set("unread", std::int64_t{i % 3 == 0 ? 0 : 1});
        record.set("starred", std::int64_t{i % 50 == 0 ? 1 : 0});
        record.set("tags", std::vector<std::string>{kWords[i % 7]});
        records.push_back(std::move(record));
    }
    return records;
}

// 10,000 "Item" records applied in deliveries of 400, one writer transaction each: the articles with their parsed
// content, their place in the global lists and their tags.
void BM_ApplyItems(benchmark::State& state) {
    const auto records = feedItems(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<FeedsAccount>();
        state.ResumeTiming();
        for (std::size_t start = 0; start < records.size(); start += kBatch) {
            tarvel::Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
                account->resolve(database);
                for (std::size_t i = start; i < std::min(start + kBatch, records.size()); ++i)
                    services::ServiceCloud::applyItemRecord(records[i], account->user, database);
            });
        }
        state.PauseTiming();
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(records.size() * state.iterations()));
}
BENCHMARK(BM_ApplyItems)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same articles made directly with Item::object and insertSorted in the same 25 transactions, their text already
// plain and their tags added by hand: what the store itself costs.
void BM_StoreItemsOnly(benchmark::State& state) {
    const auto records = feedItems(static_cast<int>(state.range(0)));
    struct Plain {
        std::string extId, title, link, author, html, text, summary, tag;
        double published;
        std::int64_t unread, starred;
    };
    std::vector<Plain> articles;
    for (const auto& record : records) {
        const auto content = HTMLContent::create(*record.string("content"));
        articles.push_back({record.id().name, *record.string("title"), *record.string("link"), *record.string("author"),
                            *record.string("content"), content->text(), platform::abbreviatedText(content->text(), 280),
                            record.strings("tags")->front(), *record.number("published"), *record.integer("unread"),
                            *record.integer("starred")});
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto account = std::make_unique<FeedsAccount>();
        state.ResumeTiming();
        for (std::size_t start = 0; start < articles.size(); start += kBatch) {
            tarvel::Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
                account->resolve(database);
                for (std::size_t i = start; i < std::min(start + kBatch, articles.size()); ++i) {
                    const auto& plain = articles[i];
                    auto item = Item::object(account->user, account->feed, plain.extId, true, database);
                    item->setContent(plain.text);
                    item->setHtmlContent(plain.html);
                    item->setSummary(plain.summary);
                    item->setAuthor(plain.author);
                    item->setLink(plain.link);
                    item->setTitle(plain.title);
                    item->setUnread(plain.unread, plain.published, true);
                    item->setStarred(plain.starred, true, 1.7e9);
                    Item::insertSorted(item, Items::shared(database)->descending());
                    auto stored = database.object<Item>(item->id());
                    auto row = Streamable::fetchOrCreate<Tag>(account->user, plain.tag, true, database);
                    if (!row->isManaged()) {
                        if (!database.add(row->representedObject()) || !database.add(row))
                            std::abort();
                        row = database.object<Stream>(row->id());
                    }
                    database.object<Tag>(row->id())->add(stored, true);
                    row->setListed(true);
                }
            });
        }
        state.PauseTiming();
        account.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(articles.size() * state.iterations()));
}
BENCHMARK(BM_StoreItemsOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The system clock with every delay injected as 0: the batch runs' pauses post their next batch at once.
class NoPauseClock final : public platform::Clock {
public:
    TimePoint now() const override { return Clock::system().now(); }
    void schedule(Duration, Closure closure) override { closure(); }
    bool wait(Semaphore& semaphore, TimePoint deadline) override { return Clock::system().wait(semaphore, deadline); }
};

// The feed account with its connector and its prepared engine on a store of its own, for the edit push.
class PushAccount final {
public:
    class Connector final : public services::ServiceCloud {
    public:
        using ServiceCloud::ServiceCloud;
        void editDidFinish(bool success, std::optional<Error> error) override {
            if (!success)
                std::abort();
            // Counted once the writer has committed what the phase wrote, which it reports before its last commit.
            tarvel::Store::IO::writer()->perform(false, [this](platform::Database& database) {
                if (!Edit::queue(database, *database.object<User>("Cloud/default")).isEmpty())
                    std::abort();
                ++finished;
                platform::MainQueue::async([] {}); // wakes main's wait at once
            });
            ServiceCloud::editDidFinish(success, std::move(error));
        }
        std::atomic<int> finished = 0;
    };

    static PushAccount& shared() {
        static auto* account = new PushAccount(); // kept to the end, as the engine's worker may still hold it
        return *account;
    }

    // Three edits of 400, 400 and 200 read marks, as marking 1,000 articles read leaves them.
    void queueReadMarks(int count) {
        tarvel::Store::IO::writer()->performAndWait(true, [&](platform::Database& database) {
            auto user = database.object<User>("Cloud/default");
            for (int start = 0; start < count; start += static_cast<int>(kBatch)) {
                std::string data;
                for (int i = start; i < std::min(count, start + static_cast<int>(kBatch)); ++i) {
                    if (i > start)
                        data += ',';
                    data += readMark(i);
                }
                Edit::record(database, user, Edit::Action::itemsRead, data);
            }
        });
    }
    // To the end of the phase and the commit that deleted its edits.
    void push() {
        const int before = connector->finished;
        connector->edit();
        if (!test::runMainUntil([&] { return connector->finished > before; }, std::chrono::minutes(5)))
            std::abort();
    }
    static std::string readMark(int i) { return "article-" + std::to_string(i); }

    // The change tags of the first and last marked records, so a benchmark can show that it saved them.
    std::vector<std::string> changeTags(int count) {
        const auto& zone = connector->cloud()->zone();
        std::vector<RecordId> ids{{readMark(0), zone}, {readMark(count - 1), zone}};
        std::vector<std::string> tags;
        Semaphore done;
        auto operation = std::make_shared<FetchRecordsOperation>(ids);
        operation->onCompleted = [&](std::map<RecordId, Record> records, auto) {
            for (const auto& id : ids)
                tags.push_back(records.count(id) ? records.at(id).changeTag() : std::string());
            done.signal();
        };
        connector->cloud()->database()->add(operation);
        await(done);
        return tags;
    }
    // Aborts unless both records were saved since `before` was taken.
    void checkSaved(const std::vector<std::string>& before, int count) {
        const auto after = changeTags(count);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i].empty() || after[i] == before[i])
                std::abort();
    }

    test::TempStore store;
    NoPauseClock clock;
    std::shared_ptr<Connector> connector;

private:
    PushAccount() {
        addFeedsAccount();
        connector = services::ServiceCloud::make<Connector>(
            *tarvel::Store::realm()->object<User>(std::string("Cloud/default")));
        Semaphore prepared;
        connector->cloud()->prepare([&](bool ok) {
            if (!ok)
                std::abort();
            prepared.signal();
        });
        await(prepared);
    }
};

// 1,000 read marks pushed as three action-7 edits: each edit's records built, sent in batches and its edit deleted.
void BM_PushReadMarks(benchmark::State& state) {
    auto& account = PushAccount::shared();
    platform::ClockOverride useClock(account.clock);
    const int count = static_cast<int>(state.range(0));
    const auto before = account.changeTags(count);
    for (auto _ : state) {
        state.PauseTiming();
        account.queueReadMarks(count);
        state.ResumeTiming();
        account.push();
    }
    account.checkSaved(before, count);
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_PushReadMarks)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 1,000 "unread" updates saved through the record store alone, in three operations.
void BM_StoreUpdateOnly(benchmark::State& state) {
    auto& account = PushAccount::shared();
    const auto& zone = account.connector->cloud()->zone();
    const int count = static_cast<int>(state.range(0));
    const auto before = account.changeTags(count);
    for (auto _ : state) {
        for (int start = 0; start < count; start += static_cast<int>(kBatch)) {
            std::vector<Record> batch;
            for (int i = start; i < std::min(count, start + static_cast<int>(kBatch)); ++i) {
                Record record("Item", {PushAccount::readMark(i), zone});
                record.set("unread", std::int64_t{0});
                batch.push_back(std::move(record));
            }
            Semaphore done;
            auto operation = std::make_shared<ModifyRecordsOperation>(std::move(batch), std::vector<RecordId>{});
            operation->onCompleted = [&](auto, auto, std::optional<CloudError> error) {
                if (error)
                    std::abort();
                done.signal();
            };
            account.connector->cloud()->database()->add(operation);
            await(done);
        }
    }
    account.checkSaved(before, count);
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(BM_StoreUpdateOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tarvel

BENCHMARK_MAIN();
