/*
 * Checks change notifications, from the comparison of two key lists up to observers running on
 * other threads. The first tests call collectionChange directly with keys. The others write
 * through the test's own connection while an observer thread, with a connection to the same
 * database file, receives the changes. Delivery is asynchronous, so a test waits for a count or a
 * state before it compares, and reads what the handlers recorded under a mutex. Each observing
 * connection is closed on the thread that opened it.
 */
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dispatch/RunLoopThread.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Observation.h"
#include "platform/testsupport/TestSupport.h"
#include "store/Item.h"
#include "store/StoreSchema.h"
#include "store/Tag.h"
#include "store/User.h"

namespace tarvel {
namespace {

using platform::CollectionChange;
using platform::Database;
using platform::Field;
using platform::NotificationToken;
using platform::ObjectChange;
using platform::Results;
using Ids = std::vector<std::string>;
using namespace std::chrono_literals;

// Both sides of a test build their configuration from the same directory and so open the same
// file, which is how a commit on one connection reaches an observer on the other.
Database::Configuration notificationConfiguration(const test::TempDir& dir) {
    return {.path = dir.path() / kDatabaseFileName, .schemaVersion = kSchemaVersion, .types = storeTypes()};
}

// Polls a condition that other threads make true, for at most the deadline.
template <typename F> bool waitFor(F&& condition, std::chrono::milliseconds deadline = 10s) {
    // The condition is tried at least once, and no lock is held here, so a condition that reads
    // shared state must take the lock itself. A steady clock keeps the deadline unaffected by
    // changes to the system time.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Reads only the id column, in result order. std::get throws if a value is not a string.
Ids idsOf(const Results<Item>& results) {
    Ids ids;
    for (const auto& value : results.values(Item::Properties::id))
        ids.push_back(std::get<std::string>(value));
    return ids;
}

TEST(CollectionChange, DiffsKeysKeepingTheLongestOrderedRun) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> before, after;
        std::unordered_set<std::int64_t> written;
        std::vector<std::size_t> deletions, insertions, modifications;
    };
    // Deletions are positions in the old list; insertions and modifications are positions in the
    // new one. In the move case, 1 leaves position 0 and comes back at 2, so it is not also
    // reported as modified although it was written; 2 was written and kept, and is reported at its
    // new position 0. Written keys that are not in the new list, such as 9, are ignored.
    const Case cases[] = {
        {"unchanged", {1, 2, 3}, {1, 2, 3}, {}, {}, {}, {}},
        {"written in place", {1, 2, 3}, {1, 2, 3}, {2, 9}, {}, {}, {1}},
        {"delete and insert", {1, 2, 3}, {4, 1, 3, 5}, {}, {1}, {0, 3}, {}},
        {"a move is a deletion and an insertion", {1, 2, 3}, {2, 3, 1}, {1, 2}, {0}, {2}, {0}},
        {"reversed: one row stays", {1, 2, 3}, {3, 2, 1}, {}, {0, 1}, {1, 2}, {}},
        {"emptied", {1, 2}, {}, {1}, {0, 1}, {}, {}},
        {"duplicates match in order", {7, 8, 7}, {7, 7}, {}, {1}, {}, {}},
        {"keys of every sign", {INT64_MIN, -1, 0, INT64_MAX}, {0, INT64_MIN, -1, 5}, {-1}, {2, 3}, {0, 3}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CollectionChange change = platform::collectionChange(c.before, c.after, c.written);
        EXPECT_EQ(change.deletions, c.deletions);
        EXPECT_EQ(change.insertions, c.insertions);
        EXPECT_EQ(change.modifications, c.modifications);
    }
}

// Long lists of keys that collide in a hash table's low bits (multiples of a large power of two) and keys in runs,
// as refreshes shift them: the change applied to the old keys gives the new ones, and keeps as many rows as the
// longest common subsequence.
TEST(CollectionChange, KeepsTheMostRowsOfLongShuffledLists) {
    // A fixed seed repeats the same forty rounds on each run, so the round number in a failure is
    // enough to find the case again.
    std::mt19937 random(181);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Odd rounds space the keys 2^40 apart, so their low 40 bits are all zero; even rounds use
        // neighbouring numbers.
        const std::int64_t stride = round % 2 ? std::int64_t{1} << 40 : 1;
        std::vector<std::int64_t> before;
        for (std::int64_t k = 0; k < 300; ++k)
            before.push_back((k - 150) * stride);
        std::vector<std::int64_t> after;
        for (const auto key : before)
            if (random() % 5 != 0)
                after.push_back(key);
        // New keys start at 1000 times the stride, above the old ones, which end at 149 times it,
        // so a new key never equals an old one. The largest factor is 1000 + 3900 + 59 = 4959,
        // which times 2^40 still fits in 64 bits.
        for (int k = 0; k < 60; ++k) {
            const auto at = after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1));
            // The position may be the end of the list. An insertion accepts that. The rotation
            // moves the single element at the position to the back, and with 0 in place of 1 it
            // does nothing when no element is there.
            if (random() % 2)
                after.insert(at, (1000 + round * 100 + k) * stride); // new
            else if (!after.empty())
                std::rotate(at, at + (at == after.end() ? 0 : 1), after.end()); // moved to the end
        }
        const CollectionChange change = platform::collectionChange(before, after, {});

        // Removing the deleted rows from the old list and the inserted rows from the new one must
        // leave the same keys in the same order; only then does the change really lead from one
        // list to the other.
        std::vector<char> deleted(before.size(), 0), inserted(after.size(), 0);
        for (const auto d : change.deletions)
            deleted[d] = 1;
        for (const auto n : change.insertions)
            inserted[n] = 1;
        std::vector<std::int64_t> keptOld, keptNew;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (!deleted[i])
                keptOld.push_back(before[i]);
        for (std::size_t j = 0; j < after.size(); ++j)
            if (!inserted[j])
                keptNew.push_back(after[j]);
        EXPECT_EQ(keptOld, keptNew);

        // common[i][j] is the length of the longest common subsequence of the old keys from i on
        // and the new keys from j on. It is filled from the back, where the extra row and column
        // of zeros stand for an empty rest, so common[0][0] covers both whole lists. Testing i-- >
        // 0 before the body lets the unsigned counter reach 0 without wrapping.
        std::vector<std::vector<int>> common(before.size() + 1, std::vector<int>(after.size() + 1, 0));
        for (std::size_t i = before.size(); i-- > 0;)
            for (std::size_t j = after.size(); j-- > 0;)
                common[i][j] =
                    before[i] == after[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
        EXPECT_EQ(static_cast<int>(keptOld.size()), common[0][0]);
    }
}

// The observer side of the tests: a run-loop thread with a connection of its own, whose results keep the ids the
// notifications make of them.
struct Observer {
    test::TempDir& dir;
    // Declared before the fields its work uses and therefore destroyed after them, which is why
    // the destructor has to end the observation first.
    platform::RunLoopThread thread{"observer"};
    std::mutex lock;
    Ids ids;                         // lock: the previous ids with every delivered change applied
    Ids actual;                      // lock: the results' own ids at the last delivery
    Ids modified;                    // lock: the ids the last update named as modified
    std::set<std::string> survivors; // lock: the ids the last update kept in place
    int deliveries = 0;              // lock
    std::shared_ptr<Database> db;
    NotificationToken token;

    explicit Observer(test::TempDir& folder) : dir(folder) {}
    ~Observer() {
        // The token is invalidated and the connection closed on the observer's own thread. Waiting
        // for that job means no handler can touch the fields once they start to go away.
        thread.postAndWait([&] {
            token.invalidate();
            db.reset();
        });
    }

    void observe(const std::function<Results<Item>(Database&)>& query) {
        // Returns only when the observation has been set up. The initial delivery may still be to
        // come, so tests wait for a count of 1 before they write.
        thread.postAndWait([&] {
            db = *Database::forCurrentThread(notificationConfiguration(dir));
            token = query(*db).observe([this](const Results<Item>& results, const CollectionChange& change) {
                // The ids are read from the results before the lock is taken, so the test's thread
                // is not kept waiting for the query.
                Ids now = idsOf(results);
                std::lock_guard guard(lock);
                ++deliveries;
                // The first delivery has no earlier list to change, so the ids are simply taken
                // over.
                if (change.kind == CollectionChange::Kind::initial) {
                    ids = now;
                } else {
                    // Deletions name positions in the old list, so they are applied from the back.
                    // Going forward, deleting {0, 1} from a, b, c would take a, shift the rest,
                    // and then take c instead of b.
                    for (auto at = change.deletions.rbegin(); at != change.deletions.rend(); ++at)
                        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(*at));
                    // Insertions name positions in the new list and are applied from the front: by
                    // the time one is reached, everything before it is already in place.
                    for (std::size_t position : change.insertions)
                        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(position), now.at(position));
                    // These ids describe the latest update only. A test that compares them with
                    // one commit must see to it that the commit was delivered on its own.
                    modified.clear();
                    for (std::size_t position : change.modifications)
                        modified.push_back(now.at(position));
                    survivors.clear();
                    std::set<std::size_t> inserted(change.insertions.begin(), change.insertions.end());
                    // A row of the new results that is not among the insertions was there before
                    // and kept its place in the order.
                    for (std::size_t j = 0; j < now.size(); ++j)
                        if (!inserted.count(j))
                            survivors.insert(now[j]);
                }
                actual = now;
            });
        });
    }
    int deliveryCount() {
        std::lock_guard guard(lock);
        return deliveries;
    }
};

// The item is only built here; the caller adds it inside a write. The user may be null.
std::shared_ptr<Item> newItem(const std::string& id, const std::shared_ptr<User>& user, double published) {
    auto item = std::make_shared<Item>();
    item->setId(id);
    item->setUser(user);
    item->setPublishedDate(published);
    return item;
}

// The account the items of a test belong to, with the given number of items.
std::shared_ptr<User> addAccount(Database& db, int items) {
    // Item number i gets i as its published date, so the order by date can be read off the ids.
    std::shared_ptr<User> user;
    db.write([&] {
        user = std::make_shared<User>();
        user->setId("Local/1");
        (void)db.add(user);
        for (int i = 0; i < items; ++i)
            (void)db.add(newItem("item-" + std::to_string(i), user, i));
    });
    return user;
}

TEST(Notifications, UpdatesTurnThePreviousIdsIntoTheNewResultsAcrossRandomCommits) {
    test::TempDir dir;
    auto db = *Database::open(notificationConfiguration(dir));
    auto user = addAccount(*db, 30);
    Observer observer(dir);
    observer.observe([](Database& odb) {
        // The account is looked up again through the observer's connection, because this query
        // runs on another thread than the one that made user.
        auto account = odb.object<User>("Local/1");
        return odb.query<Item>()
            .filter(Field(Item::Properties::user) == account && Field(Item::Properties::deleted) == false)
            .sorted({{platform::keyPath(Item::Properties::publishedDate), false}});
    });
    ASSERT_TRUE(waitFor([&] { return observer.deliveryCount() == 1; }));

    std::mt19937 random(7);
    int next = 30;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::set<std::string> written;
        // Each round is a single commit, so its operations, up to six and the added item, must
        // arrive as one update.
        db->write([&] {
            // Collected before the new item is added, so the random operations touch only items
            // from earlier rounds.
            auto live = db->query<Item>()
                            .filter(Field(Item::Properties::user) == user && Field(Item::Properties::deleted) == false)
                            .objects();
            const int operations = 1 + static_cast<int>(random() % 6);
            (void)db->add(newItem("item-" + std::to_string(next++), user, random() % 100)); // always a change
            for (int n = 0; n < operations && !live.empty(); ++n) {
                auto& item = live[random() % live.size()];
                // The same item can be drawn twice in a round. If it was removed the first time,
                // isInvalidated stops the test here before deleted() is read.
                if (item->isInvalidated() || item->deleted())
                    continue;
                // Ids are noted for every kind of operation, including removal; those that do not
                // stay in place are filtered out when the modifications are compared.
                written.insert(item->id());
                switch (random() % 4) {
                case 0:
                    db->remove(item);
                    break;
                case 1:
                    item->setDeleted(true);
                    break;
                case 2:
                    // Round and operation number make each title new, because writing a value that
                    // is already stored would not count as a change.
                    item->setTitle("title " + std::to_string(round) + "." + std::to_string(n));
                    break;
                default:
                    item->setPublishedDate(static_cast<double>(random() % 100) + 0.5); // a re-sort
                }
            }
        });
        // Round 0 expects delivery 2, after the initial one. The added item gives each round
        // something to report, and waiting here keeps two rounds from being merged into one
        // delivery.
        ASSERT_TRUE(waitFor([&] { return observer.deliveryCount() == round + 2; }));
        const Ids expected =
            idsOf(db->query<Item>()
                      .filter(Field(Item::Properties::user) == user && Field(Item::Properties::deleted) == false)
                      .sorted({{platform::keyPath(Item::Properties::publishedDate), false}}));
        // Held until the end of the round, since the observer's thread writes the same fields.
        std::lock_guard guard(observer.lock);
        EXPECT_EQ(observer.actual, expected);
        EXPECT_EQ(observer.ids, expected);
        // Only items that were written and kept in place count as modified. One that was re-sorted
        // past others may be reported as a deletion and an insertion instead, and one removed or
        // marked deleted has left the results.
        std::set<std::string> expectedModified;
        for (const auto& id : written)
            if (observer.survivors.count(id))
                expectedModified.insert(id);
        EXPECT_EQ(std::set<std::string>(observer.modified.begin(), observer.modified.end()), expectedModified);
    }
}

TEST(Notifications, CoalesceABurstOfCommitsAndSkipWritesOfTheStoredValue) {
    test::TempDir dir;
    auto db = *Database::open(notificationConfiguration(dir));
    auto user = addAccount(*db, 0);
    Observer observer(dir);
    observer.observe([](Database& odb) { return odb.query<Item>().sorted(Item::Properties::publishedDate); });
    ASSERT_TRUE(waitFor([&] { return observer.deliveryCount() == 1; }));

    // Hold the observer's thread while 200 commits land.
    std::promise<void> release;
    // The job blocks until the promise is set, so no notification can be handled in the meantime.
    // A shared future can be copied along with the job, which a plain one cannot.
    observer.thread.post([gate = release.get_future().share()] { gate.wait(); });
    for (int i = 0; i < 200; ++i)
        db->write([&] { (void)db->add(newItem("burst-" + std::to_string(i), user, 200 - i)); });
    release.set_value();
    const Ids expected = idsOf(db->query<Item>().sorted(Item::Properties::publishedDate));
    // Waits for the content rather than a count, because how many commits are merged into one
    // delivery depends on timing.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(observer.lock);
        return observer.ids == expected;
    }));
    const int deliveries = observer.deliveryCount();
    // The initial delivery and one for each commit would make 201, so any merging at all stays
    // below that.
    EXPECT_LT(deliveries, 1 + 200);

    // Writing the values already stored, or touching a table the query does not read, notifies nothing.
    db->write([&] {
        // burst-0 was added with the date 200 - 0 = 200, so this writes the value it already has.
        db->object<Item>("burst-0")->setPublishedDate(200);
        db->object<Item>("burst-0")->setTitle("");
        user->setTitle("a title of the account");
    });
    // The absence of a notification cannot be waited for. The pause gives a wrong one time to
    // arrive, and the empty job then lets the observer's thread finish what was queued before the
    // count is compared.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(observer.thread.postAndWait([] {}));
    EXPECT_EQ(observer.deliveryCount(), deliveries);
}

// A paced update waits with no snapshot open, then delivers the results as they are after the wait, without asking
// again; an observation ended during a wait delivers nothing more, and ending it does not wait for the wait.
TEST(Notifications, APacedUpdateWaitsOutsideItsSnapshotAndDeliversTheResultsAfterIt) {
    test::TempDir dir;
    auto db = *Database::open(notificationConfiguration(dir));
    auto user = addAccount(*db, 0);
    platform::RunLoopThread thread{"observer"};
    std::shared_ptr<Database> odb;
    NotificationToken token;
    std::mutex lock;
    std::vector<std::size_t> asked, delivered; // lock: the insertions of each update asked about, and delivered
    // One pair for each of the two expected waits: waiting[n] tells the test that wait n has
    // begun, and proceed[n] lets it end.
    std::promise<void> waiting[2], proceed[2];
    // Taken once up front, since get_future may be called only once for a promise.
    std::shared_future<void> go[2] = {proceed[0].get_future().share(), proceed[1].get_future().share()};
    int waits = 0; // the observer's thread only
    thread.postAndWait([&] {
        odb = *Database::forCurrentThread(notificationConfiguration(dir));
        token = odb->query<Item>().observe(
            [&](const Results<Item>&, const CollectionChange& change) {
                std::lock_guard guard(lock);
                if (change.kind == CollectionChange::Kind::update)
                    delivered.push_back(change.insertions.size());
            },
            {.delay =
                 [&](const CollectionChange& change) {
                     std::lock_guard guard(lock);
                     asked.push_back(change.insertions.size());
                     return 0.5;
                 },
             .wait =
                 [&](double seconds) {
                     EXPECT_EQ(seconds, 0.5);
                     const int at = waits++;
                     waiting[at].set_value();
                     go[at].wait();
                 }});
    });
    // Copies both lists under one lock, so that a comparison sees them as they were at the same
    // moment.
    const auto counts = [&] {
        std::lock_guard guard(lock);
        return std::pair(asked, delivered);
    };
    using Counts = std::pair<std::vector<std::size_t>, std::vector<std::size_t>>;

    db->write([&] { (void)db->add(newItem("a", user, 1)); });
    waiting[0].get_future().wait();
    // The observer is held inside its wait at this point, so a snapshot it had left open would
    // still be open now.
    EXPECT_TRUE(db->checkpoint()) << "the observer kept its snapshot through the wait";
    db->write([&] { (void)db->add(newItem("b", user, 2)); });
    proceed[0].set_value();
    ASSERT_TRUE(waitFor([&] { return counts().second.size() == 1; }));
    // The observer was asked once, about the 1 insertion of "a". By the end of the wait "b" was
    // committed too, so a single delivery carries 2 insertions and no second question is asked.
    // The initial delivery is not paced, or asked would begin with another entry.
    EXPECT_EQ(counts(), (Counts{{1}, {2}}));

    db->write([&] { (void)db->add(newItem("c", user, 3)); });
    waiting[1].get_future().wait();
    // The second wait ends only on the next line, so if invalidating waited for it, the test would
    // hang here.
    token.invalidate();
    proceed[1].set_value();
    // The job can run only after the wait has ended on that thread, so a late delivery of "c"
    // would have had its chance before the counts are read.
    EXPECT_TRUE(thread.postAndWait([&] { odb.reset(); }));
    // "c" was asked about, which adds the second 1, but it was never delivered.
    EXPECT_EQ(counts(), (Counts{{1, 1}, {2}}));
}

// A query over a list reads the list's table and its elements' table, and an edit of the list alone writes neither
// element: the list's table is what tells the observer.
TEST(Notifications, AListsResultsFollowEditsThatTouchOnlyTheList) {
    test::TempDir dir;
    auto db = *Database::open(notificationConfiguration(dir));
    auto user = addAccount(*db, 6);
    db->write([&] {
        auto tag = std::make_shared<Tag>();
        tag->setId("tag");
        (void)db->add(tag);
    });
    Observer observer(dir);
    observer.observe([](Database& odb) { return odb.object<Tag>("tag")->descending().results(); });
    ASSERT_TRUE(waitFor([&] { return observer.deliveryCount() == 1; }));

    // The edits build on one another: the list holds one item, then two, then four, then three.
    // They use items that are already stored, so no item row is written.
    const std::vector<std::pair<const char*, std::function<void(platform::List<Item>)>>> edits = {
        {"appended", [&](auto list) { list.append(db->object<Item>("item-1")); }},
        {"inserted in front", [&](auto list) { list.insert(0, db->object<Item>("item-2")); }},
        {"inserted in order, deferred",
         [&](auto list) {
             // Both ordered inserts belong to the same write and must reach the observer as one
             // update, even though they are deferred.
             db->deferListInserts();
             list.insertOrdered(db->object<Item>("item-5"), Item::Properties::publishedDate);
             list.insertOrdered(db->object<Item>("item-0"), Item::Properties::publishedDate);
         }},
        {"removed", [&](auto list) { list.remove(1); }},
    };
    for (std::size_t n = 0; n < edits.size(); ++n) {
        SCOPED_TRACE(edits[n].first);
        db->write([&] { edits[n].second(db->object<Tag>("tag")->descending()); });
        // The initial delivery is number 1, so edit n, counted from 0, is number n + 2.
        ASSERT_TRUE(waitFor([&] { return observer.deliveryCount() == static_cast<int>(n) + 2; }));
        Ids expected;
        db->read([&] { expected = idsOf(db->object<Tag>("tag")->descending().results()); });
        std::lock_guard guard(observer.lock);
        EXPECT_EQ(observer.actual, expected);
        EXPECT_EQ(observer.ids, expected);
    }
}

TEST(Notifications, AnObjectObserverSeesAChangeThenTheDeleteAndNothingAfterInvalidation) {
    test::TempDir dir;
    auto db = *Database::open(notificationConfiguration(dir));
    db->write([&] {
        (void)db->add(newItem("watched", nullptr, 1));
        (void)db->add(newItem("other", nullptr, 2));
        auto tag = std::make_shared<Tag>();
        tag->setId("tag");
        (void)db->add(tag);
    });

    platform::RunLoopThread thread("observer");
    std::mutex lock;
    std::vector<ObjectChange::Kind> watched, other; // lock
    std::vector<std::size_t> tagInsertions;         // lock
    std::shared_ptr<Database> odb;
    NotificationToken watchedToken, otherToken, tagsToken;
    thread.postAndWait([&] {
        odb = *Database::forCurrentThread(notificationConfiguration(dir));
        // The returned handler refers to the test's own lock and vector, not to anything local to
        // this job, so it can still be called after the job has ended.
        auto record = [&](std::vector<ObjectChange::Kind>& into) {
            return [&lock, &into](const ObjectChange& change) {
                std::lock_guard guard(lock);
                into.push_back(change.kind);
            };
        };
        watchedToken = odb->object<Item>("watched")->observe(record(watched));
        otherToken = odb->object<Item>("other")->observe(record(other));
        // Observes the tags that hold the article. Adding the article to a tag's list shows up
        // here as an insertion at position 0.
        tagsToken =
            odb->object<Item>("watched")->tags().observe([&](const Results<Tag>&, const CollectionChange& change) {
                std::lock_guard guard(lock);
                tagInsertions.insert(tagInsertions.end(), change.insertions.begin(), change.insertions.end());
            });
    });
    // Waits for an exact count, so a list that receives too many changes fails at the deadline
    // just as one that receives too few.
    auto seen = [&](const std::vector<ObjectChange::Kind>& list, std::size_t count) {
        return waitFor([&] {
            std::lock_guard guard(lock);
            return list.size() == count;
        });
    };

    db->write([&] { db->object<Item>("watched")->setTitle("changed"); });
    ASSERT_TRUE(seen(watched, 1));
    // Appending the article to a tag's list is no change of the article itself: watched stays at
    // one entry, as the next count and the final comparison confirm.
    db->write([&] { db->object<Tag>("tag")->descending().append(db->object<Item>("watched")); });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return tagInsertions == std::vector<std::size_t>{0};
    }));
    db->write([&] { db->remove(db->object<Item>("watched")); });
    ASSERT_TRUE(seen(watched, 2));
    // The deletion ends the observation by itself; nobody has called invalidate on this token yet.
    EXPECT_FALSE(watchedToken.isValid());

    otherToken.invalidate(); // from another thread than the observer's
    db->write([&] { db->object<Item>("other")->setTitle("unseen"); });
    // Leaves time for a delivery that should not come, so that the empty list at the end means
    // something.
    std::this_thread::sleep_for(100ms);
    // The remaining tokens and the connection are let go on the observer's thread, while the lock
    // and the lists their handlers refer to still exist.
    thread.postAndWait([&] {
        watchedToken.invalidate();
        tagsToken.invalidate();
        odb.reset();
    });
    std::lock_guard guard(lock);
    EXPECT_EQ(watched, (std::vector<ObjectChange::Kind>{ObjectChange::Kind::changed, ObjectChange::Kind::deleted}));
    EXPECT_TRUE(other.empty());
}

} // namespace
} // namespace tarvel
