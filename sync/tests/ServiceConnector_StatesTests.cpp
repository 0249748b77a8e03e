/*
 * Checks how a connector stores fetched articles, merges read and star states from a service, and
 * queues read marks as edits. Tests call the batched fetchItems or updateItemStates; the connector
 * splits the ids and calls back into the fake's fetchItems override once per batch, and the answer
 * decides what is stored and how the run goes on. One fake answers by itself through a post to
 * main, the other keeps the completions until the test picks an order. The fetch and merge tests
 * first bring the account's run into its sync step with holdInSync, because a finished or failed
 * batch acts on that run. Rows are read back from the store under the id "<user id>/<service id>".
 */
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/objectdb/Database.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using platform::Database;
using test::writeAndWait;

// A service that answers each batch on main with a record per id, or fails the batch numbered `failing`.
class BatchConnector final : public test::TestConnector {
public:
    using ServiceConnector::fetchItems;
    using TestConnector::TestConnector;

    // Zero-based number of the batch to fail. The default of -1 matches no request, so each one is
    // answered with records.
    int failing = -1;
    std::vector<std::vector<std::string>> requests; // main

    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override {
        // Worked out before the push, while the size is still this request's own number: with
        // failing = 1 the first request sees 0 and is answered, the second sees 1 and fails.
        const bool fails = static_cast<int>(requests.size()) == failing;
        requests.push_back(ids);
        // Posted, so the completion runs after fetchItems has returned and not inside the caller's
        // loop. The captures are copies because the parameters are gone by then.
        platform::MainQueue::async([ids, fails, completion] {
            if (fails) {
                completion(fail(unknownError()));
                return;
            }
            ServiceConnectorItems records;
            for (const auto& id : ids) {
                auto record = std::make_shared<test::ItemRecord>(id);
                record->text = "Text of " + id;
                records.push_back(record);
            }
            completion(records);
        });
    }
};

// Three requests at a time; each answer waits until the test gives it, on main.
class HeldBatchConnector final : public test::TestConnector {
public:
    using ServiceConnector::fetchItems;
    using TestConnector::TestConnector;

    // Grows in step with answers: the ids at one index belong to the completion at the same index.
    std::vector<std::vector<std::string>> requests; // main
    std::vector<ItemsCompletion> answers;           // main

    // Sets how many requests may be unanswered at once. With 450 ids, three batches go out
    // immediately and each later one waits for an answer to make room.
    std::size_t itemFetchWidth() const override { return 3; }
    void fetchItems(std::vector<std::string> ids, ItemsCompletion completion) override {
        requests.push_back(std::move(ids));
        answers.push_back(std::move(completion));
    }
    // The request numbered `index` answered with a record per id, or failed.
    void answer(std::size_t index, bool fails = false) {
        // Completions are called on main, as the other fake does. Answering may make the connector
        // send its next request at once, which adds an entry to both vectors.
        test::onMain([&] {
            if (fails) {
                answers[index](fail(unknownError()));
                return;
            }
            ServiceConnectorItems records;
            for (const auto& id : requests[index])
                records.push_back(std::make_shared<test::ItemRecord>(id));
            answers[index](records);
        });
        // An empty write queued behind the batch's own and waited for, which lets a test count
        // stored rows as soon as answer() returns.
        writeAndWait([](Database&) {}); // the batch's store, if it was posted
    }
};

// Gives n0 up to n(count - 1), without padding. The number in an id is its position, so with
// batches of 100 the second batch starts at "n100".
std::vector<std::string> numbered(int count) {
    std::vector<std::string> ids;
    for (int index = 0; index < count; ++index)
        ids.push_back("n" + std::to_string(index));
    return ids;
}

// Filters on the owning user, so rows of other accounts in the same store do not add to the count.
std::size_t storedItems(const std::string& userId) {
    auto database = Store::realm();
    return database->query<Item>()
        .filter(platform::Field(Item::Properties::user, User::Properties::id) == userId)
        .count();
}

// 250 ids make batches of 100, 100 and 50. The unread ids sit in the first and the last batch, so
// the user's unread count has to add up across batches.
TEST(ServiceConnectorStates, FetchesMissingIdsInBatchesEachInOneTransaction) {
    test::ItemsAccount<BatchConnector> account("batches");
    account.holdInSync();
    // Set before the fetch, because a fetched row takes its unread state from the run's set and
    // not from the record: n249 is stored with 1, n1 with 0.
    account.connector->syncer()->setUnreadItemIds({"n0", "n249"});
    bool done = false;
    test::onMain([&] { account.connector->fetchItems(ItemFetchKind::all, numbered(250), 0, [&] { done = true; }); });
    ASSERT_TRUE(test::runMainUntil([&] { return done; }));
    ASSERT_EQ(account.connector->requests.size(), 3u);
    EXPECT_EQ(account.connector->requests[0].size(), 100u);
    EXPECT_EQ(account.connector->requests[1].front(), "n100");
    EXPECT_EQ(account.connector->requests[2].size(), 50u);
    EXPECT_EQ(storedItems(account.userId), 250u);
    auto database = Store::realm();
    EXPECT_EQ(database->object<Item>(account.userId + "/n249")->unread(), 1);
    EXPECT_EQ(database->object<Item>(account.userId + "/n1")->unread(), 0);
    EXPECT_EQ(account.user(*database)->unreadCount(), 2);
}

TEST(ServiceConnectorStates, AFailedBatchKeepsTheEarlierOnesAndEndsTheStep) {
    test::ItemsAccount<BatchConnector> account("batches");
    // The second of three batches fails, which leaves one stored batch before it and one that must
    // not be requested.
    account.connector->failing = 1;
    account.holdInSync();
    bool done = false;
    test::onMain([&] { account.connector->fetchItems(ItemFetchKind::unread, numbered(250), 0, [&] { done = true; }); });
    // Waits for the run's outcome, since done is not called when a batch fails and waiting for it
    // would time out.
    ASSERT_TRUE(test::runMainUntil([&] { return account.outcome->has_value(); }));
    EXPECT_FALSE(**account.outcome);
    // Gives a late completion or a third request the chance to turn up before the checks that
    // neither did.
    test::settleRuns();
    EXPECT_FALSE(done);
    EXPECT_EQ(account.connector->requests.size(), 2u); // no third request
    EXPECT_EQ(storedItems(account.userId), 100u);
}

// 450 ids make five batches, four of 100 and one of 50. An answered batch is held back until those
// before it are in, while its free place is already used for the next request.
TEST(ServiceConnectorStates, ConcurrentBatchesAreStoredInIdOrderWhateverOrderTheyAnswerIn) {
    test::ItemsAccount<HeldBatchConnector> account("held");
    account.holdInSync();
    bool done = false;
    test::onMain([&] { account.connector->fetchItems(ItemFetchKind::all, numbered(450), 0, [&] { done = true; }); });
    // Checked without running main in between: the first three requests go out within the
    // fetchItems call itself.
    ASSERT_EQ(account.connector->requests.size(), 3u);

    // Each of these two answers frees a place, so requests 3 and 4 go out and the total rises from
    // three to five although nothing is stored yet.
    account.connector->answer(2);
    account.connector->answer(1);
    EXPECT_EQ(storedItems(account.userId), 0u); // both wait for the first batch
    EXPECT_EQ(account.connector->requests.size(), 5u);
    EXPECT_EQ(account.connector->requests[4].size(), 50u);
    // The missing first batch releases the two waiting behind it, so 3 x 100 rows are stored at
    // once.
    account.connector->answer(0);
    EXPECT_EQ(storedItems(account.userId), 300u);
    // The last batch is answered before the fourth, so it waits and the count stays at 300. Having
    // heard the last batch is not the same as being finished.
    account.connector->answer(4);
    EXPECT_EQ(storedItems(account.userId), 300u);
    test::onMain([] {}); // a completion posted too early would have run by now
    EXPECT_FALSE(done);
    // Stores the fourth batch and then the waiting fifth: 300 + 100 + 50 = 450, and now done may
    // be called.
    account.connector->answer(3);
    ASSERT_TRUE(test::runMainUntil([&] { return done; }));
    EXPECT_EQ(storedItems(account.userId), 450u);
    EXPECT_EQ(account.connector->requests.size(), 5u);
}

// 650 ids would make seven batches. Answers 0 and 2 let requests 3 and 4 out, five in all; the
// failure of batch 1 then stops further requests, and batch 2 is dropped though its answer had
// arrived.
TEST(ServiceConnectorStates, AFailedBatchAmongConcurrentOnesEndsTheStepAndKeepsOnlyTheBatchesBeforeIt) {
    test::ItemsAccount<HeldBatchConnector> account("held");
    account.holdInSync();
    bool done = false;
    test::onMain([&] { account.connector->fetchItems(ItemFetchKind::all, numbered(650), 0, [&] { done = true; }); });
    account.connector->answer(0);
    account.connector->answer(2); // waits for the second batch
    account.connector->answer(1, true);
    ASSERT_TRUE(test::runMainUntil([&] { return account.outcome->has_value(); }));
    EXPECT_FALSE(**account.outcome);
    // These two requests were already out when the run failed. Their answers must neither store
    // rows nor call done.
    account.connector->answer(3);
    account.connector->answer(4);
    test::settleRuns();
    EXPECT_FALSE(done);
    EXPECT_EQ(storedItems(account.userId), 100u);
    EXPECT_EQ(account.connector->requests.size(), 5u); // none after the failure
}

// A batched fetch belongs to the run it began in: an answer that comes once that run was cancelled and the next one
// is going is neither stored with the next run's sets nor taken for the end of the next run's own fetch.
TEST(ServiceConnectorStates, ACancelledRunsBatchesDoNotEndInTheNextRun) {
    test::ItemsAccount<HeldBatchConnector> account("heldcancel");
    account.holdInSync();
    bool done = false;
    // One block on main starts the fetch and cancels the run, so the request is out and unanswered
    // at the moment of the cancel.
    test::onMain([&] {
        account.connector->syncer()->setUnreadItemIds({"n0", "n1"});
        account.connector->fetchItems(ItemFetchKind::all, numbered(2), 0, [&] { done = true; });
        account.connector->syncer()->cancel();
    });
    ASSERT_TRUE(test::runMainUntil([&] { return account.outcome->has_value(); }));
    // Starts a second run and brings it to the same phase as the first. A check of the phase alone
    // could not tell the old answer from one of the new run.
    account.holdInSync();
    // The second run has sent no request, so the completion at index 0 is the cancelled run's.
    ASSERT_EQ(account.connector->requests.size(), 1u);
    account.connector->answer(0);
    test::settleRuns();
    EXPECT_EQ(storedItems(account.userId), 0u) << "stored as read by the next run's empty sets";
    EXPECT_FALSE(done) << "the next run heard the cancelled run's fetch end";
    // The second run is still held in its sync step; the old answer neither moved it on nor ended
    // it.
    EXPECT_EQ(account.connector->syncer()->phase(), ServiceConnectorSyncPhase::sync);
}

// Each stored row is one case of the merge, named for what should happen to it. The last two
// numbers given to addStoredItem are its unread and starred values.
TEST(ServiceConnectorStates, MergeFollowsTheServerButSparesPendingChangesAndTheOpenArticle) {
    test::ItemsAccount<BatchConnector> account("merge");
    const auto id = [&](const std::string& extId) { return account.userId + "/" + extId; };
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = test::addFeedRow(database, user, "f");
        test::addStoredItem(database, user, feed, "to-read", 1, 0);
        test::addStoredItem(database, user, feed, "to-unread", 0, 0);
        // Any value other than 0 is unread, and the merge brings an unread row the server also
        // lists back to 1.
        test::addStoredItem(database, user, feed, "marker", 5, 0);
        test::addStoredItem(database, user, feed, "pending", 0, 1);
        test::addStoredItem(database, user, feed, "open", 1, 0);
        test::addStoredItem(database, user, feed, "unstar", 0, 1);
        // A deleted row counts as missing: since the server still lists it as unread, it has to be
        // fetched again.
        test::addStoredItem(database, user, feed, "gone", 1, 0)->setDeleted(true);
        // Brings the stored counts in line with the rows before the merge, so the totals checked
        // at the end start from correct figures.
        account.connector->updateUnreadCounts(database);
        account.connector->updateStarredCounts(database);
    });
    // Leaves pending local changes that the server's lists below contradict: they hold "pending"
    // as unread and leave it out of the starred ids. Without the exception the row would turn
    // unread and lose its star.
    Item::State::setUnread(id("pending"), 0); // read locally since the edit phase
    Item::State::setStarred(id("pending"), 1);
    SyncEnvironment environment;
    // Names "open" as the article on screen. The server no longer lists it as unread, but it must
    // not simply become 0 like "to-read".
    environment.currentItemId = [&] { return std::optional<std::string>(id("open")); };
    SyncEnvironment::install(environment);

    account.holdInSync();
    account.connector->syncer()->setUnreadItemIds({"to-unread", "marker", "pending", "gone", "new"});
    account.connector->syncer()->setStarredItemIds({"to-unread", "new"});
    bool done = false;
    account.connector->updateItemStates(false, [&] { done = true; });
    ASSERT_TRUE(test::runMainUntil([&] { return done; }));
    test::settleRuns();
    // The environment is installed globally, so an empty one is put back to keep the open article
    // from affecting later tests.
    SyncEnvironment::install({});

    auto database = Store::realm();
    auto unread = [&](const std::string& extId) { return database->object<Item>(id(extId))->unread(); };
    auto starred = [&](const std::string& extId) { return database->object<Item>(id(extId))->starred(); };
    EXPECT_EQ(unread("to-read"), 0);
    EXPECT_EQ(unread("to-unread"), 1);
    EXPECT_EQ(starred("to-unread"), 1);
    EXPECT_EQ(unread("marker"), 1);
    EXPECT_EQ(unread("pending"), 0);  // the local change wins
    EXPECT_EQ(starred("pending"), 1); // as does its star
    // The open article gets the temporary generation in place of 0 or 1, and it is not part of the
    // unread count of 4 below.
    EXPECT_EQ(unread("open"), Item::tempGeneration());
    EXPECT_EQ(starred("unstar"), 0);
    // Missing, deleted and unknown ids are fetched once each: "new" stands in both lists.
    std::vector<std::string> fetched;
    for (const auto& request : account.connector->requests)
        fetched.insert(fetched.end(), request.begin(), request.end());
    // Sorted because this test asks which ids were fetched; their order is checked in the next
    // test.
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"gone", "new"}));
    EXPECT_EQ(unread("new"), 1);
    EXPECT_EQ(starred("new"), 1);
    auto user = account.user(*database);
    EXPECT_EQ(user->unreadCount(), 4);  // to-unread, marker, gone, new
    EXPECT_EQ(user->starredCount(), 3); // to-unread, pending, new
}

// Uses ids repeated within a list ("a") and across both ("b"). Fetched together, the unread ids
// come first and the starred ones add only "d"; fetched separately, each list drops its own
// repeats, so "b" is asked for twice but stored once.
TEST(ServiceConnectorStates, MissingIdsAreFetchedInTheServersOrderEachOnce) {
    for (bool separately : {false, true}) {
        SCOPED_TRACE(separately);
        // A separate account for each pass keeps the rows and requests of the first out of the
        // second.
        test::ItemsAccount<BatchConnector> account(separately ? "separately" : "together");
        account.holdInSync();
        account.connector->syncer()->setUnreadItemIds({"c", "a", "b", "a"});
        account.connector->syncer()->setStarredItemIds({"d", "b"});
        bool done = false;
        account.connector->updateItemStates(separately, [&] { done = true; });
        ASSERT_TRUE(test::runMainUntil([&] { return done; }));
        test::settleRuns();
        const auto expected = separately ? std::vector<std::vector<std::string>>{{"c", "a", "b"}, {"d", "b"}}
                                         : std::vector<std::vector<std::string>>{{"c", "a", "b", "d"}};
        EXPECT_EQ(account.connector->requests, expected);
        EXPECT_EQ(storedItems(account.userId), 4u);
    }
}

TEST(ServiceConnectorStates, ReadMarksGoAThousandToAnEditAndNoneForALocalAccount) {
    struct LocalConnector final : test::TestConnector {
        using TestConnector::TestConnector;
        bool isLocal() const override { return true; }
    };
    test::ItemsAccount<test::TestConnector> synced("edits");
    // The class name is the prefix followed by the service part of the user id, so "edits-local/1"
    // finds this factory. It has to be registered before userConnector looks the account up.
    ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) + "edits-local",
                                    [](const User& user) { return ServiceConnector::create<LocalConnector>(user); });
    test::addAccount("edits-local", "1");
    auto local = userConnector(*Store::realm()->object<User>("edits-local/1"));
    writeAndWait([&](Database& database) {
        // Both accounts get the same rows and the same marks, so the difference in their queues
        // comes from isLocal().
        for (auto* account : {static_cast<ServiceConnector*>(synced.connector.get()), local.get()}) {
            auto user = database.object<User>(account->userid());
            auto feed = test::addFeedRow(database, user, "f");
            std::vector<std::shared_ptr<Item>> items;
            for (int index = 0; index < 2500; ++index)
                items.push_back(test::addStoredItem(database, user, feed, "i" + std::to_string(index)));
            // Ids in an edit's data are separated by commas, so an id that contains one cannot
            // share an edit with others.
            items.push_back(test::addStoredItem(database, user, feed, "a,b"));
            account->recordReadEdits(items, std::nullopt, database);
            // Marks i0 unread after it was marked read above. This becomes an edit of its own, and
            // the first chunk still holds its 1000 ids.
            account->recordUnreadEdit(*items[0], 1, database);
        }
    });
    auto database = Store::realm();
    auto edits = Edit::queue(*database, *synced.user(*database)).objects();
    // Three chunks for the 2500 plain ids, one edit for "a,b" and one for the unread mark.
    ASSERT_EQ(edits.size(), 5u);
    std::vector<std::int64_t> actions, chunkSizes;
    for (const auto& edit : edits) {
        actions.push_back(edit->action());
        const auto data = edit->data();
        // The ids are counted as commas plus one, so 999 commas mean 1000 ids.
        if (edit->action() == 7)
            chunkSizes.push_back(std::count(data.begin(), data.end(), ',') + 1);
    }
    EXPECT_EQ(chunkSizes, (std::vector<std::int64_t>{1000, 1000, 500}));
    // The actions are compared as a set of kinds, whatever their order in the queue.
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, (std::vector<std::int64_t>{0, 1, 7, 7, 7})); // "a,b" travels alone
    EXPECT_TRUE(Edit::queue(*database, *database->object<User>(local->userid())).isEmpty());
}

} // namespace
} // namespace tarvel
