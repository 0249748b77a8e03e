/*
 * Tests the way local changes become queued edits, go up to the cloud zone and leave the queue
 * again, against a cloud database whose faults and latency a fault plan sets. A test fills the
 * local store, queues edits through the connector's hooks or by hand, runs one edit phase, and
 * then compares the queue with what a second engine reads from the zone. The connector under test
 * counts its runs and edit phases, so a test reads a count first, acts, and waits for it to pass.
 * Time is a manual clock that the tests move on themselves. The last test needs none of this and
 * checks just the rule for dropping an edit.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceError.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services {
namespace {

using cloud::Record;
using cloud::RecordId;
using platform::Database;

// Serves both as the id of the account's user and as the first part of its row ids: feed "feed"
// has the id "Cloud/default/Feed/feed".
constexpr const char* kEditsAccount = "Cloud/default";

// The account with its runs' starts counted (each ends at its prepare step unless the test asks for the real one)
// and the end of each edit phase noted.
class EditingCloud final : public ServiceCloud {
public:
    using ServiceCloud::ServiceCloud;

    // The short form reports an unsuccessful prepare at once, so a run started by a hook leaves
    // the queued edits in place for the test to look at.
    void prepare() override {
        ++runs;
        if (realPrepare)
            ServiceCloud::prepare();
        else
            prepareDidFinish(false, std::nullopt);
    }
    // The order matters to push(): the result is stored before the count goes up, so whoever sees
    // the new count also finds the result that belongs to it.
    void editDidFinish(bool success, std::optional<Error> error) override {
        {
            // A failure without an error is stored as silentFailure(), so lastEdit still tells it
            // from success. The error is copied here, as it is moved on to the base method below,
            // and the block frees the lock before that call.
            std::lock_guard guard(lock);
            lastEdit = success ? Result<>() : Result<>(fail(error.value_or(silentFailure())));
        }
        ++editEnds;
        ServiceCloud::editDidFinish(success, std::move(error));
    }

    // Atomic because the test's thread polls these while a run may be working on another one; one
    // test calls prepare() from the background queue.
    std::atomic<int> runs = 0;
    std::atomic<int> editEnds = 0;
    std::atomic<bool> realPrepare = false;
    std::mutex lock;
    std::optional<Result<>> lastEdit; // lock
};

// What a change fetch of the whole zone gives another engine of the same account: its records in change order.
struct Zone {
    std::vector<Record> records;

    // The pointer leads into this Zone's records, so a test that keeps it must keep the Zone in a
    // variable too. Used within one expression, as in zone().find("x0")->integer("unread"), a
    // temporary Zone lives long enough. Null if no record has the name.
    const Record* find(const std::string& name) const {
        for (const auto& record : records)
            if (record.id().name == name)
                return &record;
        return nullptr;
    }
    // Keeps the change order, so comparing with a list checks the order of the uploads as well as
    // which records exist.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& record : records)
            out.push_back(record.id().name);
        return out;
    }
};

class ServiceCloudEditsTest : public test::CloudEngineTest {
protected:
    void SetUp() override {
        CloudEngineTest::SetUp();
        // Both values are static and outlive a connector, so each test starts from the defaults
        // whatever the one before it left there.
        CoreCloud::batchSize = CoreCloud::kDefaultBatchSize;
        CoreCloud::batchSizeResetTime = 0;
        connector = ServiceCloud::make<EditingCloud>(*m_feedsUser);
        // The connector's own start-up work ends before the fault plan goes in, so faults and
        // latency a test sets hit the test's operations and not the set-up.
        test::settleCloud();
        connector->cloud()->database()->installFaultPlan(plan);
    }
    // The plan is taken out first so that leftover faults or latency can't touch the work still
    // being settled. The connector must exist here, which is why a test that drops it has to make
    // a new one.
    void TearDown() override {
        connector->cloud()->database()->installFaultPlan(nullptr);
        test::settleRuns();
        test::settleCloud();
        connector.reset();
        CloudEngineTest::TearDown();
    }

    RecordId id(const std::string& name) const { return {name, connector->cloud()->zone()}; }
    // Puts records into the zone directly, past the edit queue, to set up what an earlier upload
    // would have left. It returns once the cloud worker has drained, so the records are there for
    // the next step.
    void save(std::vector<Record> records) {
        auto operation = std::make_shared<cloud::ModifyRecordsOperation>(std::move(records), std::vector<RecordId>{});
        connector->cloud()->database()->add(operation);
        ASSERT_TRUE(test::drainCloudWorker());
    }
    // Reads through a separate engine with its own delegate and no earlier change token, so it
    // shows what was really uploaded and not what the connector believes it sent.
    Zone zone() {
        auto delegate = std::make_shared<test::CloudTestDelegate>(kEditsAccount);
        auto other = CoreCloudFeeds::create(delegate);
        test::settleCloud();
        Zone seen;
        std::atomic<bool> done = false;
        // The callback can come several times, with records added up until one call says finished.
        // It writes to locals by reference, so the wait below must not be left out.
        other->fetchChanges(std::nullopt, {},
                            [&](bool, auto, std::vector<CoreCloud::Change> changes, auto, bool finished) {
                                for (auto& change : changes) {
                                    // A change can also be something other than a Record; those
                                    // are passed over, which leaves just records in the result.
                                    if (auto* record = std::get_if<Record>(&change))
                                        seen.records.push_back(std::move(*record));
                                }
                                if (finished)
                                    done = true;
                            });
        EXPECT_TRUE(test::runMainUntil([&] { return done.load(); }));
        return seen;
    }

    // A listed feed of the account with `count` articles "<prefix>0", "<prefix>1"…, newest first.
    std::vector<std::string> addFeed(const std::string& extId, int count, const std::string& prefix = "item") {
        // These are the articles' store ids, for lookups through articles(). Edits carry the
        // external ids instead, such as "item0".
        std::vector<std::string> ids;
        test::writeAndWait([&](Database& database) {
            auto user = database.object<User>(kEditsAccount);
            auto row = Streamable::fetchOrCreate<Feed>(user, extId, true, database);
            row->setTitle("Feed " + extId);
            row->setListed(true);
            std::dynamic_pointer_cast<Feed>(row->representedObject())->setUrl("https://" + extId + ".example/feed");
            ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
            // The row and the feed it represents share one id, so the same id finds a Stream or a
            // Feed depending on the type asked for.
            auto feed = database.object<Feed>(row->id());
            for (int i = 0; i < count; ++i) {
                auto item = std::make_shared<Item>(user, feed, prefix + std::to_string(i));
                item->setTitle("Title " + std::to_string(i));
                item->setHtmlContent("<p>Body</p>");
                // Each article is one second older than the one before: article 0 is at
                // 1700000000, article 2 at 1699999998. Index order is therefore newest first.
                item->setPublishedDate(1.7e9 - i);
                // Starts unread, so that a read mark has something to change.
                item->setUnreadColumn(1);
                Item::insertSorted(item, Items::shared(database)->descending());
                ids.push_back(item->id());
            }
        });
        return ids;
    }
    // Looks the articles up anew in the given database, so a write block works with its own
    // objects, in the order of the ids.
    static std::vector<std::shared_ptr<Item>> articles(Database& database, const std::vector<std::string>& ids) {
        std::vector<std::shared_ptr<Item>> items;
        for (const auto& itemId : ids)
            items.push_back(database.object<Item>(itemId));
        return items;
    }
    // Writes the edit row itself, not through a connector hook, so a test picks the stamp and can
    // queue ids that no article has. The stamp, not the order of the calls, decides which edit
    // goes first.
    void addEdit(Edit::Action action, const std::string& data, double stamp) {
        test::writeAndWait([&](Database& database) {
            auto edit = std::make_shared<Edit>();
            edit->setUser(database.object<User>(kEditsAccount));
            edit->setAction(static_cast<std::int64_t>(action));
            edit->setData(data);
            edit->setStamp(stamp);
            ASSERT_TRUE(database.add(edit).has_value());
        });
    }
    // Plain copies of an edit's values, so they can still be compared after the edit has been sent
    // and deleted.
    struct Queued {
        std::int64_t action;
        std::size_t ids;
        std::string data;
    };
    static std::vector<Queued> queue() {
        std::vector<Queued> out;
        auto realm = Store::realm();
        for (const auto& edit : Edit::queue(*realm, *realm->object<User>(kEditsAccount)).objects()) {
            // The ids are joined by commas, so their number is the commas plus one: "item0,item1"
            // gives 2. Empty data would count as 1.
            const auto data = edit->data();
            out.push_back(
                {edit->action(), static_cast<std::size_t>(std::count(data.begin(), data.end(), ',') + 1), data});
        }
        return out;
    }
    void clearQueue() {
        test::writeAndWait([](Database& database) {
            for (const auto& edit : Edit::queue(database, *database.object<User>(kEditsAccount)).objects())
                database.remove(edit);
        });
    }
    // One edit phase to its end, the clock moving on through the batch pauses.
    Result<> push() {
        // Taken before edit() is called; read later, it could already include the end being waited
        // for.
        const int before = connector->editEnds;
        test::onMain([&] { connector->edit(); });
        EXPECT_TRUE(test::runMainUntil(
            [&] {
                // Each poll moves the clock by 100 ms, since a pause between batches would
                // otherwise not end.
                clock.advance(std::chrono::milliseconds(100));
                return connector->editEnds > before;
            },
            std::chrono::seconds(60)));
        // Lets pending writes land, so a test that calls queue() next sees the deletion of the
        // edits that were sent.
        test::drainWriter();
        std::lock_guard guard(connector->lock);
        return connector->lastEdit.value_or(Result<>(fail(unknownError())));
    }
    // The count must be read before the step that should start the run, or a quick start is missed
    // and the wait fails.
    bool runStarted(int before) {
        return test::runMainUntil([&] { return connector->runs > before; });
    }

    // Members are destroyed in reverse order, so the connector goes first and the clock outlasts
    // the override that refers to it.
    platform::ManualClock clock;
    platform::ClockOverride useClock{clock};
    std::shared_ptr<cloud::FaultPlan> plan = cloud::FaultPlan::create();
    std::shared_ptr<EditingCloud> connector;
};

TEST_F(ServiceCloudEditsTest, TheHooksWriteEditsOfAtMost400IdsAndStartAnEditOnlyRun) {
    const auto ids = addFeed("feed", 1000);
    const auto feedId = Streamable::identifier(kEditsAccount, "Feed", "feed");
    struct Case {
        const char* name;
        Edit::Action action;
        std::size_t count;
        std::vector<std::size_t> sizes;
    };
    // 401 is the smallest count that needs a second edit, split as 400 and 1. With no articles
    // there must be neither an edit nor a run.
    const Case cases[] = {
        {"changed", Edit::Action::itemsChanged, 401, {400, 1}},
        {"purged", Edit::Action::feedItemsChanged, 401, {400, 1}},
        {"purged, none", Edit::Action::feedItemsChanged, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A run left over from the previous case could raise the count late and pass for this
        // one's, so it is settled before the count is read.
        test::settleRuns();
        const int before = connector->runs;
        test::writeAndWait([&](Database& database) {
            auto items = articles(database, std::vector<std::string>(ids.begin(), ids.begin() + c.count));
            auto stream = database.object<Stream>(feedId);
            auto feed = database.object<Feed>(feedId);
            if (c.action == Edit::Action::itemsChanged)
                connector->recordItemChanges(items, *feed, *stream, database);
            else
                connector->recordFeedChanges(items, *feed, *stream, database);
        });
        auto queued = queue();
        std::vector<std::size_t> sizes;
        for (const auto& edit : queued) {
            EXPECT_EQ(edit.action, static_cast<std::int64_t>(c.action));
            sizes.push_back(edit.ids);
        }
        EXPECT_EQ(sizes, c.sizes);
        if (!queued.empty()) {
            EXPECT_TRUE(queued.front().data.starts_with("item0,item1,item2,"));
            // The 401st article has index 400, so the second edit holds that id alone; the split
            // neither loses nor repeats one.
            EXPECT_EQ(queued.back().data, "item400");
            EXPECT_TRUE(runStarted(before));
        } else {
            // That nothing started can be told only after pending work is done; an immediate check
            // would pass too early.
            test::settleRuns();
            EXPECT_EQ(connector->runs, before);
        }
        clearQueue();
    }

    // Read marks: edits of 400 ids, and the caller starts the run.
    test::settleRuns();
    int before = connector->runs;
    test::writeAndWait(
        [&](Database& database) { connector->recordReadEdits(articles(database, ids), feedId, database); });
    std::vector<std::size_t> sizes;
    for (const auto& edit : queue()) {
        EXPECT_EQ(edit.action, static_cast<std::int64_t>(Edit::Action::itemsRead));
        sizes.push_back(edit.ids);
    }
    // 1000 ids split as 400, 400 and 200.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{400, 400, 200}));
    test::settleRuns();
    EXPECT_EQ(connector->runs, before);
    clearQueue();

    // A changed feed: one edit with its external id; a row without an account records nothing.
    test::writeAndWait([&](Database& database) {
        auto stream = database.object<Stream>(feedId);
        auto feed = database.object<Feed>(feedId);
        // The count read before the read marks still holds here, because the check above proved
        // that no run has started since.
        connector->streamDidChange(*feed, *stream, database);
        auto orphan = std::make_shared<Stream>();
        orphan->setExtId("orphan");
        connector->streamDidChange(*feed, *orphan, database);
    });
    auto queued = queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, static_cast<std::int64_t>(Edit::Action::streamChanged));
    EXPECT_EQ(queued[0].data, "feed");
    EXPECT_TRUE(runStarted(before));
}

TEST_F(ServiceCloudEditsTest, UnsubscribingUnlistsTheRecordAndRemovesOnlyWhatNobodyKeeps) {
    const auto ids = addFeed("feed", 10);
    test::writeAndWait([&](Database& database) {
        auto user = database.object<User>(kEditsAccount);
        // Articles 0 and 1 are kept by a star and article 2 by a tag, which leaves 3 to 9 for
        // removal.
        database.object<Item>(ids[0])->setStarred(1, true, 1.7e9);
        database.object<Item>(ids[1])->setStarred(1, true, 1.7e9);
        auto tag = Streamable::fetchOrCreate<Tag>(user, "keep", true, database);
        ASSERT_TRUE(database.add(tag->representedObject()) && database.add(tag));
        database.object<Tag>(tag->id())->add(database.object<Item>(ids[2]), true);
        Store::upsertFolder("News", "News",
                            {database.object<Feed>(Streamable::identifier(kEditsAccount, "Feed", "feed"))}, user,
                            database);
        // Built after the folder is set, within the same write, so the later check for an empty
        // folder list has a folder to clear.
        save({CloudFeedRecords::streamRecord(
            *database.object<Stream>(Streamable::identifier(kEditsAccount, "Feed", "feed")),
            connector->cloud()->zone())});
    });
    auto unsubscribe = [&](const std::string& extId) {
        // Empty until the answer comes, which tells a failed answer from none yet. The callback
        // refers to this local, so the lambda waits before it returns.
        std::optional<bool> answered;
        test::onMain([&] { connector->unsubscribe(extId, [&](Result<> result) { answered = result.has_value(); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return answered.has_value(); }));
        test::drainWriter();
        return answered.value_or(false);
    };

    // Offline: a failure, and nothing changes here or in the zone.
    plan->setNetworkOff(true);
    EXPECT_FALSE(unsubscribe("feed"));
    plan->setNetworkOff(false);
    // Unsubscribing needs the cloud's answer first: when that fails, no removals are queued and
    // the record stays listed.
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(zone().find("feed")->integer("f_listed"), 1);

    EXPECT_TRUE(unsubscribe("feed"));
    // Held in a variable because the record pointer below leads into it.
    const auto seen = zone();
    const auto* record = seen.find("feed");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->integer("f_listed"), 0);
    EXPECT_EQ(record->strings("f_folders"), std::vector<std::string>{});
    EXPECT_EQ(record->string("f_title"), "Feed feed"); // kept
    auto queued = queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, static_cast<std::int64_t>(Edit::Action::feedItemsChanged));
    // The ten articles less two starred and one tagged: seven ids in one edit. Their records are
    // deleted by a later edit phase, not by the unsubscribe itself.
    EXPECT_EQ(queued[0].data, "item3,item4,item5,item6,item7,item8,item9");

    // A feed whose record never went up still leaves.
    addFeed("local", 0);
    // Having no record to unlist counts as success, and none may be created along the way.
    EXPECT_TRUE(unsubscribe("local"));
    EXPECT_FALSE(zone().find("local"));
}

TEST_F(ServiceCloudEditsTest, EditsGoOutOldestFirstAndEachIsDeletedAfterItsAnswer) {
    // An empty queue still ends its phase, and with success; otherwise push() would wait until its
    // limit.
    EXPECT_TRUE(push().has_value()); // nothing queued
    for (const auto* name : {"a", "b", "c"})
        addFeed(name, 0, name);
    const auto items = addFeed("items", 2, "x");
    test::writeAndWait([&](Database& database) {
        Store::upsertFolder("News", "News", {database.object<Feed>(Streamable::identifier(kEditsAccount, "Feed", "b"))},
                            database.object<User>(kEditsAccount), database);
        save({CloudFeedRecords::itemRecord(*database.object<Item>(items[0]), connector->cloud()->zone())});
    });
    // Queued out of order on purpose: the stamps put b first, then c, then a.
    addEdit(Edit::Action::streamChanged, "a", 3);
    addEdit(Edit::Action::streamChanged, "b", 1);
    addEdit(Edit::Action::streamAdded, "c", 2);
    addEdit(Edit::Action::read, "x0", 4);
    addEdit(Edit::Action::starred, "x1", 5); // its record was never uploaded
    // No feed has this id, so there is nothing to send, yet the edit must still leave the queue
    // and not block it.
    addEdit(Edit::Action::streamChanged, "gone", 6);

    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(queue().empty());
    // Lets calls still waiting on the main thread run, so a second end for the same phase would
    // show in the count.
    test::drainMain();
    EXPECT_EQ(connector->editEnds, 2); // one end for each phase
    const auto seen = zone();
    // x0 was in the zone before the push but comes last, because its read mark changed it after
    // the three feeds went up. x1 stays absent: starring does not create a record.
    EXPECT_EQ(seen.names(), (std::vector<std::string>{"b", "c", "a", "x0"}));
    const auto* b = seen.find("b");
    EXPECT_EQ(b->string("f_title"), "Feed b");
    EXPECT_EQ(b->string("f_url"), "https://b.example/feed");
    EXPECT_EQ(b->integer("f_listed"), 1);
    EXPECT_EQ(b->strings("f_folders"), std::vector<std::string>{"News"});
    EXPECT_EQ(seen.find("x0")->integer("unread"), 0);
    EXPECT_EQ(seen.find("x0")->string("title"), "Title 0"); // only "unread" changed
}

TEST_F(ServiceCloudEditsTest, ReadMarksGoUpAsBatchesHoldingOnlyTheUnreadKey) {
    const auto ids = addFeed("feed", 1000);
    test::writeAndWait([&](Database& database) {
        // Only article 0 has a full record beforehand, which lets the end of the test compare a
        // mark on an existing record with marks on absent ones.
        save({CloudFeedRecords::itemRecord(*database.object<Item>(ids[0]), connector->cloud()->zone())});
        connector->recordReadEdits(articles(database, ids), std::nullopt, database);
    });
    ASSERT_EQ(queue().size(), 3u);
    plan->setRecordLimit(400); // a larger operation would fail
    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(queue().empty());
    const auto seen = zone();
    ASSERT_EQ(seen.records.size(), 1000u);
    for (const auto& record : seen.records)
        ASSERT_EQ(record.integer("unread"), 0) << record.id().name;
    EXPECT_EQ(seen.find("item0")->string("title"), "Title 0");
    // Batched read marks do create absent records, with "unread" as their single field, while
    // article 0 keeps its title.
    EXPECT_EQ(seen.find("item1")->fields().size(), 1u);
}

TEST_F(ServiceCloudEditsTest, ChangedArticlesGoUpWholeWithoutThoseGoneSince) {
    const auto ids = addFeed("feed", 3);
    test::writeAndWait([&](Database& database) {
        // An article marked deleted is left out of the upload just like an id without an article,
        // so item0 and item2 remain of the four ids.
        database.object<Item>(ids[1])->markDeleted();
        auto user = database.object<User>(kEditsAccount);
        auto tag = Streamable::fetchOrCreate<Tag>(user, "work", true, database);
        ASSERT_TRUE(database.add(tag->representedObject()) && database.add(tag));
        database.object<Tag>(tag->id())->add(database.object<Item>(ids[0]), true);
    });
    addEdit(Edit::Action::itemsChanged, "item0,item1,missing,item2", 1);
    // Nothing of this edit can be sent, but it must be deleted all the same.
    addEdit(Edit::Action::itemsChanged, "missing", 2);
    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(queue().empty());
    const auto seen = zone();
    EXPECT_EQ(seen.names(), (std::vector<std::string>{"item0", "item2"}));
    const auto* first = seen.find("item0");
    EXPECT_EQ(first->string("title"), "Title 0");
    // The feed is given by its full row id, while tags are given by their external ids.
    EXPECT_EQ(first->string("feed"), "Cloud/default/Feed/feed");
    EXPECT_EQ(first->integer("unread"), 1);
    EXPECT_EQ(first->strings("tags"), std::vector<std::string>{"work"});

    // Removals delete the records.
    addEdit(Edit::Action::feedItemsChanged, "item0,item2", 3);
    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(zone().records.empty());
    EXPECT_TRUE(queue().empty());
}

TEST_F(ServiceCloudEditsTest, AFailedSendKeepsItsEditWhileARefusedOneIsDropped) {
    const auto ids = addFeed("feed", 401);
    addFeed("next", 0);
    addEdit(
        Edit::Action::itemsRead,
        [&] {
            std::string data;
            // A comma goes before each id but the first, giving "item0,item1" and so on up to
            // "item400".
            for (std::size_t i = 0; i < ids.size(); ++i)
                data += (i ? "," : "") + std::string("item") + std::to_string(i);
            return data;
        }(),
        1);
    // Its later stamp puts it behind the read marks, so it shows whether the phase stops at a
    // failure or goes on after a refusal.
    addEdit(Edit::Action::streamChanged, "next", 2);

    // The network fails at the first batch: the phase ends with the error, and both edits wait.
    plan->failNext(cloud::OperationKind::modifyRecords, 1,
                   cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
    auto failed = push();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, static_cast<int>(cloud::CloudErrorCode::networkFailure));
    EXPECT_EQ(queue().size(), 2u);
    EXPECT_TRUE(zone().records.empty());

    // The store refuses the marks for good: that edit is dropped and the next one goes.
    plan->failNext(cloud::OperationKind::modifyRecords, 1,
                   cloud::CloudError::make(cloud::CloudErrorCode::invalidArguments));
    // A refused edit does not make the phase fail: push() reports success although the marks were
    // never stored.
    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(zone().names(), std::vector<std::string>{"next"});

    // A failure sent again: every batch of it goes up the next time.
    addEdit(Edit::Action::itemsRead, "item0,item1", 3);
    plan->failNext(cloud::OperationKind::modifyRecords, 1, cloud::CloudError::make(cloud::CloudErrorCode::zoneBusy));
    // A busy zone is a passing failure, so the edit stays and the second push sends the same ids
    // again.
    EXPECT_FALSE(push().has_value());
    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(zone().find("item1"));
}

// Another writer kept changing the record until the store gave up (23 with a retry-after, as the remote store
// answers): the star is not saved, so it stays queued and the next run sends it.
TEST_F(ServiceCloudEditsTest, AContendedSaveStaysQueuedForTheNextRun) {
    const auto items = addFeed("feed", 1, "x");
    test::writeAndWait([&](Database& database) {
        save({CloudFeedRecords::itemRecord(*database.object<Item>(items[0]), connector->cloud()->zone())});
    });
    addEdit(Edit::Action::starred, "x0", 1);
    // The error belongs to the one record, not to the whole operation, and carries a retry-after
    // of one second. Code that looked just at the operation's own outcome would take the star for
    // saved and delete the edit.
    cloud::RecordError contended{{"x0", connector->cloud()->zone()},
                                 static_cast<int>(cloud::CloudErrorCode::zoneBusy),
                                 {{std::string(cloud::kRetryAfterKey), 1.0}}};
    plan->failRecords(cloud::OperationKind::modifyRecords, {contended});
    EXPECT_FALSE(push().has_value());
    EXPECT_EQ(queue().size(), 1u);
    EXPECT_EQ(zone().find("x0")->integer("starred"), 0);

    EXPECT_TRUE(push().has_value());
    EXPECT_TRUE(queue().empty());
    EXPECT_EQ(zone().find("x0")->integer("starred"), 1);
}

TEST_F(ServiceCloudEditsTest, AfterTheCloudUserChangedEveryListedFeedGoesUpWhole) {
    addFeed("a", 0);
    addFeed("b", 0);
    test::writeAndWait([](Database& database) {
        // An unlisted feed must not be queued, so one edit is expected, for "a" alone.
        database.object<Stream>(Streamable::identifier(kEditsAccount, "Feed", "b"))->setListed(false);
    });
    connector->realPrepare = true;
    std::atomic<bool> prepared = false;
    // Runs the real prepare step on a background queue, so the main thread stays free to be pumped
    // by the wait below.
    platform::WorkQueue::background().add([&] {
        connector->prepare();
        prepared = true;
    });
    // Waits for both the return of prepare() and the edit in the store, since the write may land
    // after the call has returned.
    ASSERT_TRUE(test::runMainUntil([&] { return prepared.load() && queue().size() == 1u; }));
    EXPECT_TRUE(push().has_value());
    const auto seen = zone();
    EXPECT_EQ(seen.names(), std::vector<std::string>{"a"});
    EXPECT_EQ(seen.find("a")->fields().size(), 7u); // every key but the feed's site link, which it has none of
}

TEST_F(ServiceCloudEditsTest, AnEditWhoseConnectorWentBeforeTheAnswerStaysQueued) {
    addFeed("a", 0);
    addEdit(Edit::Action::streamChanged, "a", 1);
    plan->setLatency(std::chrono::seconds(1));
    // Calls edit() directly, because push() would move the clock on and wait for the very end this
    // test has to prevent.
    test::onMain([&] { connector->edit(); });
    ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() > 0; })); // the save waits for its answer
    // Must come before the reset, as the database is reached through the connector.
    connector->cloud()->database()->installFaultPlan(nullptr);
    connector.reset();
    // Two seconds pass the latency of one, so the answer arrives when the connector is already
    // gone. With nobody left to confirm the save, the edit must remain for a later run.
    clock.advance(std::chrono::seconds(2));
    test::settleCloud();
    test::settleRuns();
    EXPECT_EQ(queue().size(), 1u);
    connector = ServiceCloud::make<EditingCloud>(*m_feedsUser); // for the fixture's end
    test::settleCloud();
}

TEST(ServiceCloudRefusal, OnlyAnAnswerNoResendChangesDropsAnEdit) {
    using cloud::CloudError;
    using Code = cloud::CloudErrorCode;
    // Builds a partial failure with one record error for each code; an empty list gives a partial
    // failure that names no record.
    auto partial = [](std::vector<Code> codes) {
        auto error = CloudError::make(Code::partialFailure);
        for (const auto code : codes)
            error.partialErrors.push_back({RecordId{"r", cloud::ZoneId{"z"}}, static_cast<int>(code), {}});
        return error;
    };
    struct Case {
        const char* name;
        CloudError error;
        bool refused;
    };
    // An edit is refused for good if its error is invalid arguments without a retry-after, or a
    // partial failure whose records all failed for reasons a resend can't change. One record over
    // quota is enough to keep the edit, and so is a partial failure naming no record, where "all
    // of them" would hold of nothing.
    const Case cases[] = {
        {"invalid arguments", CloudError::make(Code::invalidArguments), true},
        {"invalid, but try again later", CloudError::retryAfter(Code::invalidArguments, 30), false},
        {"every failing record invalid", partial({Code::invalidArguments, Code::unknownItem}), true},
        {"one record over quota", partial({Code::invalidArguments, Code::quotaExceeded}), false},
        {"a partial failure without records", partial({}), false},
        {"network", CloudError::make(Code::networkFailure), false},
        {"busy", CloudError::make(Code::zoneBusy), false},
        {"signed out", CloudError::make(Code::notAuthenticated), false},
        {"quota", CloudError::make(Code::quotaExceeded), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceCloud::isRefusedForGood(c.error), c.refused) << c.name;
}

} // namespace
} // namespace tarvel::services
