// The object layer beside raw SQLite on the same schema and file: the ratios are the figures to read.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "platform/dispatch/RunLoopThread.h"
#include "platform/html/HTMLContent.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Observation.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/StoreSchema.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::Database;

// Serves both as the row count of the files and as the number of lookups in one iteration, which
// is why the insert and lookup benchmarks multiply their iterations by it.
constexpr int kItems = 100000;

// The path depends on the directory alone, so a second call with the same dir names the same file.
// The raw benchmarks rely on this to reopen what the layer has made.
Database::Configuration configuration(const test::TempDir& dir) {
    return {.path = dir.path() / kDatabaseFileName, .schemaVersion = kSchemaVersion, .types = storeTypes()};
}

// Inserts and lookups both build their ids here, so an index from 0 up to the inserted count
// always names a stored item.
std::string itemId(int i) {
    return "Local/1/item-" + std::to_string(i);
}

struct Account {
    std::shared_ptr<User> user;
    std::shared_ptr<Feed> feed;
};

// Just the feed is handed to add; the user goes in through the feed's link. Later code looks up
// User "Local/1" by id, in the layer and in raw SQL, and so needs it stored along with the feed.
Account addAccount(Database& db) {
    Account account;
    db.write([&] {
        account.user = std::make_shared<User>();
        account.user->setId("Local/1");
        account.feed = std::make_shared<Feed>();
        account.feed->setId("Local/1/Feed/f");
        account.feed->setUser(account.user);
        (void)db.add(account.feed);
    });
    return account;
}

// Call it inside a write transaction, as it opens none itself. Dates rise by one second with the
// index, item-5 getting 1600000005, so index order is also date order, and the list benchmark
// builds on that.
void insertThroughLayer(Database& db, const Account& account, int count, int offset = 0) {
    for (int i = offset; i < offset + count; ++i) {
        auto item = std::make_shared<Item>();
        item->setId(itemId(i));
        item->setExtId("item-" + std::to_string(i));
        item->setTitle("Title of article " + std::to_string(i));
        item->setPublishedDate(1.6e9 + i);
        item->setUser(account.user);
        item->setFeed(account.feed);
        benchmark::DoNotOptimize(db.add(item));
    }
}

// Owns one plain connection, closed by the destructor. Statements from prepare belong to the
// caller, who finalizes them before the Raw goes out of scope.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::filesystem::path& path) {
        // Without SQLITE_OPEN_CREATE the open fails on a missing file, so the layer must have made
        // the file first. NOMUTEX leaves out the connection's own locking, so a Raw must stay on
        // one thread at a time.
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // The same settings as the layer's connections, so that only the layer's own work differs.
        sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA mmap_size=1073741824; PRAGMA cache_size=-8192", nullptr,
                     nullptr, nullptr);
    }
    ~Raw() { sqlite3_close_v2(db); }
    // The length of -1 reads the SQL up to its terminator. If the SQL doesn't compile, for
    // instance because a column was renamed in the schema, the result is null.
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
};

void BM_InsertItems_Layer(benchmark::State& state) {
    for (auto _ : state) {
        // Each iteration gets a new file and account outside the clock. Inserting into the same
        // file again would meet the ids of the run before.
        state.PauseTiming();
        test::TempDir dir;
        auto db = *Database::open(configuration(dir));
        auto account = addAccount(*db);
        state.ResumeTiming();
        // One transaction holds all the items, so the time covers making the objects, adding them
        // and a single commit, to match the single BEGIN and COMMIT of the raw version.
        db->write([&] { insertThroughLayer(*db, account, kItems); });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_InsertItems_RawSQLite(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        auto db = *Database::open(configuration(dir)); // the same schema, made by the layer
        auto account = addAccount(*db);
        // The layer's handle is let go before the raw connection opens the same file; from here on
        // the layer is there just for the schema and the two account rows.
        db.reset();
        Raw raw(configuration(dir).path);
        state.ResumeTiming();
        // Takes the write lock at once and joins all inserts into one transaction. Without it
        // every step would commit by itself and the figure would mostly measure commits.
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // The link columns hold the target row's _key, not its id, so the two subqueries translate
        // the ids. They run again for every inserted row and are part of the raw cost.
        sqlite3_stmt* insert = raw.prepare("INSERT INTO \"Item\" (\"id\", \"extId\", \"title\", \"publishedDate\", "
                                           "\"user\", \"feed\") VALUES (?, ?, ?, ?, "
                                           "(SELECT \"_key\" FROM \"User\" WHERE \"id\" = 'Local/1'), "
                                           "(SELECT \"_key\" FROM \"Feed\" WHERE \"id\" = 'Local/1/Feed/f'))");
        for (int i = 0; i < kItems; ++i) {
            const std::string id = itemId(i);
            const std::string extId = "item-" + std::to_string(i);
            const std::string title = "Title of article " + std::to_string(i);
            // SQLITE_TRANSIENT makes SQLite take its own copy, because these strings die at the
            // end of the loop body.
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, extId.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 4, 1.6e9 + i);
            sqlite3_step(insert);
            // A stepped statement must be reset before it can be bound and run again. The old
            // bindings survive the reset, but the next pass overwrites all four.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// One file of 100,000 items for the lookups, made once.
const std::filesystem::path& lookupFile() {
    // Declared before the other statics because both of them use it, and static so that the
    // directory lives until the program ends.
    static test::TempDir dir;
    // The initializer runs once, on the first call, however often the benchmark library calls the
    // benchmark functions. The database handle is gone when the lambda returns, so callers open
    // the finished file themselves.
    static const bool made = [] {
        auto db = *Database::open(configuration(dir));
        auto account = addAccount(*db);
        db->write([&] { insertThroughLayer(*db, account, kItems); });
        return true;
    }();
    (void)made;
    static const auto path = configuration(dir).path;
    return path;
}

std::vector<std::string> randomIds() {
    // The fixed seed gives the layer and the raw lookup the same ids in the same order. Draws may
    // repeat, so some items are looked up more than once and others not at all, but each id drawn
    // exists.
    std::mt19937 random(1);
    std::vector<std::string> ids;
    for (int i = 0; i < kItems; ++i)
        ids.push_back(itemId(static_cast<int>(random() % kItems)));
    return ids;
}

void BM_LookupItems_Layer(benchmark::State& state) {
    Database::Configuration config{.path = lookupFile(), .schemaVersion = kSchemaVersion, .types = storeTypes()};
    auto db = *Database::open(config);
    const auto ids = randomIds();
    // All 100,000 lookups share one read block, the counterpart of the BEGIN and COMMIT around the
    // raw loop.
    for (auto _ : state)
        db->read([&] {
            for (const auto& id : ids)
                benchmark::DoNotOptimize(db->object<Item>(id));
        });
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_LookupItems_RawSQLite(benchmark::State& state) {
    Raw raw(lookupFile());
    sqlite3_stmt* lookup = raw.prepare("SELECT \"_key\" FROM \"Item\" WHERE \"id\" = ?");
    const auto ids = randomIds();
    for (auto _ : state) {
        // Keeps one read transaction open over all lookups; otherwise each step would start and
        // end its own.
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& id : ids) {
            // SQLITE_STATIC lets SQLite read the string in place. That holds because ids is
            // neither changed nor destroyed while the statement is in use.
            sqlite3_bind_text(lookup, 1, id.c_str(), static_cast<int>(id.size()), SQLITE_STATIC);
            if (sqlite3_step(lookup) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_int64(lookup, 0));
            // Needed even after a hit: binding to a statement that has been stepped but not reset
            // fails with SQLITE_MISUSE.
            sqlite3_reset(lookup);
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(lookup);
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Inserting 1,000 items at their date positions into the global list of N, newest first, by halving.
void BM_ListInsert(benchmark::State& state) {
    // The length of the list before the inserts, taken from the Arg values at the registration.
    const int size = static_cast<int>(state.range(0));
    test::TempDir dir;
    auto db = *Database::open(configuration(dir));
    auto account = addAccount(*db);
    db->write([&] {
        insertThroughLayer(*db, account, size);
        // No Items object is added here; at(0) counts on one being in the store by now.
        auto descending = db->objects<Items>().at(0)->descending();
        // Counting down appends the highest date first, which gives the newest-first order the
        // halving search below depends on. For size 3 the order is item-2, item-1, item-0.
        for (int i = size - 1; i >= 0; --i)
            descending.append(db->object<Item>(itemId(i)));
    });
    std::mt19937 random(2);
    for (auto _ : state) {
        state.PauseTiming();
        // The transaction is opened and cancelled by hand so that it can span the timed part
        // without being committed. Thus each iteration starts from a list of the same size, and
        // the ids new-0 to new-999 are free again.
        db->beginWrite();
        auto descending = db->objects<Items>().at(0)->descending();
        benchmark::DoNotOptimize(descending.count()); // the list is read once per transaction
        state.ResumeTiming();
        for (int n = 0; n < 1000; ++n) {
            auto item = std::make_shared<Item>();
            item->setId("Local/1/new-" + std::to_string(n));
            // The half second puts the new date between two existing ones: a draw of 42 gives
            // 1600000042.5, between item-42 and item-43.
            item->setPublishedDate(1.6e9 + static_cast<double>(random() % static_cast<unsigned>(size)) + 0.5);
            (void)db->add(item);
            // Finds the first index whose item is older than the new one. Everything before lo is
            // as new or newer, everything from hi on is older, and equal dates go behind those
            // already there. With ten items dated 9 down to 0 and a new 6.5, (lo, hi) goes (0,10),
            // (0,5), (3,5), (3,4), (3,3), so it lands at 3, between 7 and 6.
            std::size_t lo = 0, hi = descending.count();
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (descending.at(mid)->publishedDate() >= item->publishedDate())
                    lo = mid + 1;
                else
                    hi = mid;
            }
            descending.insert(lo, item);
        }
        state.PauseTiming();
        // Undoes the thousand items and their list positions, outside the clock.
        db->cancelWrite();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// 100,000 items of one account, half of them unread and one in ten deleted, for the queries.
const std::filesystem::path& queryFile() {
    // A file of its own, not the one for the lookups, because the rows are changed after the
    // insert.
    static test::TempDir dir;
    static const bool made = [] {
        auto db = *Database::open(configuration(dir));
        auto account = addAccount(*db);
        db->write([&] {
            insertThroughLayer(*db, account, kItems);
            for (int i = 0; i < kItems; ++i) {
                auto item = db->object<Item>(itemId(i));
                // Odd indexes become unread, and the deleted ones, multiples of ten, are all even.
                // So no item is both: item-10 is deleted and read, item-11 unread and kept, and
                // the unread query returns 50,000 rows.
                item->setUnreadColumn(i % 2);
                item->setDeleted(i % 10 == 0);
            }
        });
        return true;
    }();
    (void)made;
    static const auto path = configuration(dir).path;
    return path;
}

// Builds a new result on each call, including the lookup of the user that the link is compared
// with. The conditions and the order must stay the same as in the SQL of the raw benchmark, or the
// two figures can't be compared.
platform::Results<Item> unreadSorted(Database& db) {
    using platform::Field;
    auto user = db.object<User>("Local/1");
    return db.query<Item>()
        .filter(Field(Item::Properties::unread) == 1 && Field(Item::Properties::user) == user &&
                Field(Item::Properties::deleted) == false)
        .sorted(Item::Properties::publishedDate);
}

void BM_QueryUnreadSorted_Layer(benchmark::State& state) {
    Database::Configuration config{.path = queryFile(), .schemaVersion = kSchemaVersion, .types = storeTypes()};
    auto db = *Database::open(config);
    // Kept outside the loop for the item count after it. The file doesn't change, so the last
    // iteration's count holds for all of them.
    std::size_t rows = 0;
    for (auto _ : state) {
        // Asks for the id column alone, without making Item objects, since the raw query selects
        // just the id too.
        auto ids = unreadSorted(*db).values(Item::Properties::id);
        rows = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

void BM_QueryUnreadSorted_RawSQLite(benchmark::State& state) {
    Raw raw(queryFile());
    // Prepared once before the loop, while the layer's benchmark builds its query in every
    // iteration, so that building is part of the layer's figure.
    sqlite3_stmt* query = raw.prepare("SELECT \"id\" FROM \"Item\" WHERE \"unread\" = 1 AND \"user\" = "
                                      "(SELECT \"_key\" FROM \"User\" WHERE \"id\" = 'Local/1') AND \"deleted\" = 0 "
                                      "ORDER BY \"publishedDate\"");
    std::size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> ids;
        // SQLite's text pointer is good only until the next step or reset, so each id is copied
        // into its own string at once.
        while (sqlite3_step(query) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                             static_cast<std::size_t>(sqlite3_column_bytes(query, 0)));
        // Puts the statement back before its first row, so that the next iteration runs the whole
        // query again.
        sqlite3_reset(query);
        rows = ids.size();
        benchmark::DoNotOptimize(ids);
    }
    sqlite3_finalize(query);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}

// The same result counted, and read object by object (each object made and its id read); a fresh result each
// time, so nothing is remembered between runs.
void BM_CountOnly(benchmark::State& state) {
    Database::Configuration config{.path = queryFile(), .schemaVersion = kSchemaVersion, .types = storeTypes()};
    auto db = *Database::open(config);
    for (auto _ : state)
        db->read([&] { benchmark::DoNotOptimize(unreadSorted(*db).count()); });
}

void BM_IterateAll(benchmark::State& state) {
    Database::Configuration config{.path = queryFile(), .schemaVersion = kSchemaVersion, .types = storeTypes()};
    auto db = *Database::open(config);
    for (auto _ : state)
        db->read([&] {
            for (const auto& item : unreadSorted(*db))
                benchmark::DoNotOptimize(item->id()); // as a list does when it makes its rows
        });
}

// A live result of 50,000 items observed on its own run-loop thread; each commit inserts 50, deletes 50 and moves 10.
// The time runs from the end of the commit to the observer's callback, which re-ran the query and diffed it.
constexpr int kLiveItems = 50000;

// Newest first, unlike unreadSorted. The observer and BM_QueryOnly both use it, so that the bare
// query can be set against the notification.
platform::Results<Item> liveItems(Database& db) {
    using platform::Field;
    return db.query<Item>()
        .filter(Field(Item::Properties::user) == db.object<User>("Local/1") &&
                Field(Item::Properties::deleted) == false)
        .sorted(Item::Properties::publishedDate, false);
}

// Makes its own file for each use, not a shared static one, because BM_NotifyUpdate commits
// changes to it. The ids list starts as the file's contents, and whoever adds or removes items
// must update it too.
struct LiveFile {
    test::TempDir dir;
    std::vector<std::string> ids;
    LiveFile() {
        auto db = *Database::open(configuration(dir));
        auto account = addAccount(*db);
        db->write([&] { insertThroughLayer(*db, account, kLiveItems); });
        for (int i = 0; i < kLiveItems; ++i)
            ids.push_back(itemId(i));
    }
};

// Two threads work on one file: this one writes through db, while the observer thread has its own
// Database and gets the callbacks. They meet in lock, deliveries and at.
void BM_NotifyUpdate(benchmark::State& state) {
    LiveFile file;
    auto db = *Database::open(configuration(file.dir));
    platform::RunLoopThread observer("observer");
    std::mutex lock;
    std::condition_variable delivered;
    int deliveries = 0;                       // lock
    std::chrono::steady_clock::time_point at; // lock
    std::shared_ptr<Database> observing;
    platform::NotificationToken token;
    // Opening the database and observing must happen on the observer's thread, as the handle is
    // that of the current thread. Waiting for the post means that observing and token are set
    // before this thread goes on.
    observer.postAndWait([&] {
        observing = *Database::forCurrentThread(configuration(file.dir));
        token = liveItems(*observing).observe([&](const platform::Results<Item>&, const platform::CollectionChange&) {
            std::lock_guard guard(lock);
            at = std::chrono::steady_clock::now();
            ++deliveries;
            delivered.notify_all();
        });
    });
    // Waits for a count, not for a signal, so a delivery that comes before the wait begins isn't
    // missed. Returns false if the count isn't reached in ten seconds.
    auto waitFor = [&](int count) {
        std::unique_lock guard(lock);
        return delivered.wait_for(guard, std::chrono::seconds(10), [&] { return deliveries >= count; });
    };
    // The first delivery comes from observing itself, without a commit. Left unawaited, it could
    // be taken for the answer to the first commit.
    waitFor(1);
    auto user = db->object<User>("Local/1");
    std::mt19937 random(3);
    // Goes on counting over all iterations, so a new id never meets one already used, even that of
    // a removed item.
    int next = kLiveItems;
    for (auto _ : state) {
        db->beginWrite();
        for (int n = 0; n < 50; ++n) {
            auto item = std::make_shared<Item>();
            item->setId(itemId(next));
            item->setUser(user);
            item->setPublishedDate(1.6e9 + static_cast<double>(random() % kLiveItems) + 0.5);
            (void)db->add(item);
            file.ids.push_back(itemId(next++));
        }
        for (int n = 0; n < 50; ++n) {
            // The pick may be an item added just above. Swapping it with the last id and popping
            // removes it without shifting the rest: taking index 1 from a, b, c, d leaves a, d, c.
            // The order is lost, which doesn't matter for random picks, and no later pick can name
            // a removed item.
            const std::size_t pick = random() % file.ids.size();
            db->remove(db->object<Item>(file.ids[pick]));
            std::swap(file.ids[pick], file.ids.back());
            file.ids.pop_back();
        }
        // Drawn after the removals, so every pick still exists. An item can be drawn twice, so ten
        // is the upper bound of items moved.
        for (int n = 0; n < 10; ++n)
            db->object<Item>(file.ids[random() % file.ids.size()])
                ->setPublishedDate(1.6e9 + static_cast<double>(random() % kLiveItems) + 0.25);
        // Read before the commit: the callback may run before commitWrite returns, and a count
        // taken afterwards could then wait for a delivery that never comes.
        int expected;
        {
            std::lock_guard guard(lock);
            expected = deliveries + 1;
        }
        db->commitWrite(); // the file's own sync is the commit's cost, not the notification's
        const auto start = std::chrono::steady_clock::now();
        // Leaves the loop instead of returning, so that the observer is still taken down below.
        if (!waitFor(expected)) {
            state.SkipWithError("no notification within 10 s");
            break;
        }
        // The callback sets at and deliveries under the same lock, so at is read under it too. The
        // time reported here counts because the benchmark is registered with UseManualTime.
        std::lock_guard guard(lock);
        state.SetIterationTime(std::chrono::duration<double>(at - start).count());
    }
    // The callback refers to locals of this function, so the token is invalidated before they go
    // out of scope, and on the thread that made it and the handle.
    observer.postAndWait([&] {
        token.invalidate();
        observing.reset();
    });
}

// The keys of a refresh's notification: a list of that many rows in date order, whose row keys follow their storing,
// and a second's worth of new articles (5,000) spread through it, as a refresh of many feeds brings them.
struct RefreshKeys {
    // Each position is a row's place in the list and each value its key. Both vectors hold every
    // key once.
    std::vector<std::int64_t> before, after;
    std::unordered_set<std::int64_t> written;
    explicit RefreshKeys(std::int64_t count) {
        std::mt19937 random(181);
        for (std::int64_t k = 1; k <= count; ++k)
            before.push_back(k);
        // Mixes the keys 1 to count, so that a key says nothing about its position. The fixed seed
        // gives every run the same lists.
        std::shuffle(before.begin(), before.end(), random);
        after = before;
        for (std::int64_t k = 0; k < 5000; ++k) {
            // The + 1 lets a new row land at the very end too. With a count of 3 the new keys
            // begin at 4, so they can't equal an old one.
            const auto at = after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1));
            after.insert(at, count + 1 + k);
            // Holds the new keys alone, so the diff should find 5,000 insertions, no deletions and
            // no modifications.
            written.insert(count + 1 + k);
        }
    }
};

void BM_CollectionChange(benchmark::State& state) {
    const RefreshKeys keys(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::collectionChange(keys.before, keys.after, keys.written));
}

// The baseline: the same diff with a node-based map from key to position, one allocation per key, as the standard
// library's map makes it.
platform::CollectionChange nodeMapChange(const std::vector<std::int64_t>& before,
                                         const std::vector<std::int64_t>& after,
                                         const std::unordered_set<std::int64_t>& written) {
    // Pairs equal keys of the two lists, then keeps the longest run of pairs whose order is the
    // same in both; the rest become deletions and insertions, so a moved row is one of each. From
    // 1, 2, 3, 4 to 3, 1, 2, 5 it keeps 1 and 2, deletes old positions 2 and 3, and inserts new
    // positions 0 and 3.
    platform::CollectionChange change;
    change.kind = platform::CollectionChange::Kind::update;
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::unordered_map<std::int64_t, std::size_t> first;
    first.reserve(after.size());
    std::vector<std::size_t> later(after.size(), kNone);
    // Walks backwards so that first ends up with a key's lowest position and later links each
    // position to the next one of the same key. For 7, 9, 7 the map has 7 at 0, later[0] is 2 and
    // later[2] is kNone.
    for (std::size_t j = after.size(); j-- > 0;) {
        auto [slot, added] = first.try_emplace(after[j], j);
        if (!added) {
            later[j] = slot->second;
            slot->second = j;
        }
    }
    std::vector<std::size_t> oldIndex, newIndex;
    oldIndex.reserve(before.size());
    newIndex.reserve(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto found = first.find(before[i]);
        if (found == first.end() || found->second == kNone)
            continue;
        oldIndex.push_back(i);
        newIndex.push_back(found->second);
        // Uses up this position, so that a repeated key is paired with its next place. When the
        // chain is at its end the entry is kNone, and further old copies count as deleted.
        found->second = later[found->second];
    }
    // tails[k] is the pair that ends an increasing run of k + 1 new positions with the lowest last
    // position found so far; previous leads from a pair to the one before it in its run. The
    // positions the tails point at therefore rise, which the binary search needs.
    std::vector<std::size_t> tails;
    std::vector<std::ptrdiff_t> previous(newIndex.size(), -1);
    for (std::size_t m = 0; m < newIndex.size(); ++m) {
        // For the new positions 1, 2, 0 the tails become pair 0, then pairs 0 and 1, then pairs 2
        // and 1: the 0 replaces the shortest run's end, and the longest run is still found through
        // pair 1 and its previous, pair 0.
        auto at = std::lower_bound(tails.begin(), tails.end(), newIndex[m],
                                   [&](std::size_t tail, std::size_t value) { return newIndex[tail] < value; });
        if (at != tails.begin())
            previous[m] = static_cast<std::ptrdiff_t>(*(at - 1));
        if (at == tails.end())
            tails.push_back(m);
        else
            *at = m;
    }
    std::vector<bool> keptOld(before.size(), false), keptNew(after.size(), false);
    // Follows the longest run from its end back to its start, where previous is -1. With no pairs
    // at all the walk doesn't begin.
    for (std::ptrdiff_t m = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); m >= 0;
         m = previous[static_cast<std::size_t>(m)]) {
        keptOld[oldIndex[static_cast<std::size_t>(m)]] = true;
        keptNew[newIndex[static_cast<std::size_t>(m)]] = true;
    }
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!keptOld[i])
            change.deletions.push_back(i);
    // A written row counts as modified only if it kept its place in the order; one that moved is
    // already a deletion and an insertion. These indexes refer to after, those of the deletions to
    // before.
    for (std::size_t j = 0; j < after.size(); ++j) {
        if (!keptNew[j])
            change.insertions.push_back(j);
        else if (written.count(after[j]))
            change.modifications.push_back(j);
    }
    return change;
}

void BM_Baseline_CollectionChangeNodeMap(benchmark::State& state) {
    const RefreshKeys keys(state.range(0));
    // Compares the insertions of both diffs once, before the clock runs, so that the baseline
    // isn't timed while giving another answer.
    if (nodeMapChange(keys.before, keys.after, keys.written).insertions !=
        platform::collectionChange(keys.before, keys.after, keys.written).insertions)
        state.SkipWithError("the two diffs disagree");
    for (auto _ : state)
        benchmark::DoNotOptimize(nodeMapChange(keys.before, keys.after, keys.written));
}

// The bare re-run of the same query on the same file, all keys read.
void BM_QueryOnly(benchmark::State& state) {
    LiveFile file;
    auto db = *Database::open(configuration(file.dir));
    for (auto _ : state)
        benchmark::DoNotOptimize(liveItems(*db).core().keys());
}

// Articles' bodies as a store keeps them: the page and the text the sync stores (packed against the page), packed on
// pages of 8 KB, against the baseline of text columns on the 4 KB pages files had before (and text on 8 KB pages, to
// tell the two apart). The bodies are a real page cut in pieces of 2 KB and more; "bytes/article" is the file's size
// over the articles.
class Body final : public platform::Object {
public:
    struct Properties {
        static constexpr platform::PropertyName id{"id"};
        static constexpr platform::PropertyName title{"title"};
        static constexpr platform::PropertyName html{"html"};
        static constexpr platform::PropertyName text{"text"};
    };
    // Each value of Packed has its own static schema with its own table name. Its address goes
    // into the configuration, so it has to outlive the database.
    template <bool Packed> static const platform::ObjectSchema& schema() {
        using platform::Property;
        // The packed text names html as its reference property. The factory calls schema again, so
        // it must not run while this static is still being made.
        static const platform::ObjectSchema s(
            Packed ? "PackedBody" : "TextBody", Properties::id,
            {Property::string(Properties::id), Property::string(Properties::title),
             Packed ? Property::packedString(Properties::html) : Property::string(Properties::html),
             Packed ? Property::packedString(Properties::text, Properties::html) : Property::string(Properties::text)},
            [] { return std::shared_ptr<platform::Object>(std::make_shared<Body>(schema<Packed>())); });
        return s;
    }
    // The schema is passed in because one class serves both tables.
    explicit Body(const platform::ObjectSchema& schema) : Object(schema) {}
    using Object::setString;
    using Object::string;
};

constexpr int kBodies = 5000;

struct Article {
    std::string html, text;
};

const std::vector<Article>& articleBodies() {
    static const std::vector<Article> bodies = [] {
        std::vector<Article> made;
        const std::string page = test::fileBytes(test::fixturePath("feeds/DaringFireball.html"));
        // Cuts at any tag beginning with "<p". The next cut is looked for 2,000 bytes on: from a
        // start at 100 the search begins at 2100, and a hit at 2450 gives a piece of 2,350 bytes.
        // The last piece takes the rest and may be shorter.
        for (std::size_t start = page.find("<p"); start != std::string::npos;) {
            const auto end = page.find("<p", start + 2'000);
            auto html = page.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Must come before the push below, which moves html away.
            auto text = HTMLContent::create(html)->text();
            made.push_back({std::move(html), std::move(text)});
            start = end;
        }
        return made;
    }();
    return bodies;
}

template <bool Packed> Database::Configuration bodiesConfiguration(const test::TempDir& dir) {
    return {.path = dir.path() / "bodies.db", .types = {&Body::schema<Packed>()}};
}

template <bool Packed, bool SmallPages> std::shared_ptr<Database> openBodies(const test::TempDir& dir) {
    // SQLite takes a page size only while the file has no content. Switching to WAL writes the
    // file, which fixes the 4 KB pages before the layer opens it.
    if (SmallPages) { // the older files' pages, set before the layer makes the file
        sqlite3* raw = nullptr;
        sqlite3_open(bodiesConfiguration<Packed>(dir).path.c_str(), &raw);
        sqlite3_exec(raw, "PRAGMA page_size=4096; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    return *Database::open(bodiesConfiguration<Packed>(dir));
}

template <bool Packed> void writeBodies(Database& db) {
    const auto& bodies = articleBodies();
    db.write([&] {
        for (int i = 0; i < kBodies; ++i) {
            // Goes round the pieces again when there are fewer than 5,000, so bodies can repeat
            // under different ids. The modulo needs at least one piece.
            const auto& article = bodies[static_cast<std::size_t>(i) % bodies.size()];
            auto body = std::make_shared<Body>(Body::schema<Packed>());
            body->setString(Body::Properties::id, "b" + std::to_string(i));
            body->setString(Body::Properties::title, "Article " + std::to_string(i));
            body->setString(Body::Properties::html, article.html);
            body->setString(Body::Properties::text, article.text);
            benchmark::DoNotOptimize(db.add(body));
        }
    });
}

template <bool Packed, bool SmallPages> void BM_StoreBodies(benchmark::State& state) {
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        auto db = openBodies<Packed, SmallPages>(dir);
        state.ResumeTiming();
        writeBodies<Packed>(*db);
        state.PauseTiming();
        // Taken while the directory and database of this iteration still exist; the counter
        // reports the last iteration's size.
        bytes = db->fileSize();
        state.ResumeTiming();
    }
    state.counters["bytes/article"] = static_cast<double>(bytes) / kBodies;
    state.SetItemsProcessed(state.iterations() * kBodies);
}

// A search of every article's title and text, as the article list's search asks it.
template <bool Packed, bool SmallPages> void BM_SearchBodies(benchmark::State& state) {
    test::TempDir dir;
    auto db = openBodies<Packed, SmallPages>(dir);
    writeBodies<Packed>(*db);
    // Asks the layer to let go of memory after the writing, before the first timed search.
    db->releaseMemory();
    for (auto _ : state) {
        // The titles are "Article" and a number and never contain the word, so the text has to be
        // tested for every article.
        auto found = db->query(Body::schema<Packed>())
                         .filter(platform::Field(Body::Properties::title).containsText("gruber") ||
                                 platform::Field(Body::Properties::text).containsText("gruber"))
                         .keys();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}

} // namespace
} // namespace tarvel

// The count is fixed at three because each iteration fills a new file with 100,000 items;
// otherwise the library would choose how many to run.
BENCHMARK(tarvel::BM_InsertItems_Layer)->Name("BM_InsertItems/Layer")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(tarvel::BM_InsertItems_RawSQLite)
    ->Name("BM_InsertItems/RawSQLite")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(tarvel::BM_LookupItems_Layer)->Name("BM_LookupItems/Layer")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_LookupItems_RawSQLite)->Name("BM_LookupItems/RawSQLite")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_ListInsert)->Name("BM_ListInsert")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK(tarvel::BM_QueryUnreadSorted_Layer)->Name("BM_QueryUnreadSorted/Layer")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_QueryUnreadSorted_RawSQLite)
    ->Name("BM_QueryUnreadSorted/RawSQLite")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_CountOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_IterateAll)->Unit(benchmark::kMillisecond);

BENCHMARK(tarvel::BM_NotifyUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_QueryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_CollectionChange)->Arg(250000)->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_Baseline_CollectionChangeNodeMap)->Arg(250000)->Unit(benchmark::kMillisecond);

// The template arguments are Packed and then SmallPages. Text4K against Text8K shows the effect of
// the page size, Text8K against Packed8K that of the packing.
BENCHMARK(tarvel::BM_StoreBodies<false, true>)->Name("BM_StoreBodies/Text4K")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_StoreBodies<false, false>)->Name("BM_StoreBodies/Text8K")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_StoreBodies<true, false>)->Name("BM_StoreBodies/Packed8K")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_SearchBodies<false, true>)->Name("BM_SearchBodies/Text4K")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_SearchBodies<false, false>)->Name("BM_SearchBodies/Text8K")->Unit(benchmark::kMillisecond);
BENCHMARK(tarvel::BM_SearchBodies<true, false>)->Name("BM_SearchBodies/Packed8K")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
