/*
 * Runs CoreCloud's change fetching and paged queries against the test cloud, with an engine made
 * by CoreCloudFeeds. Records go into the zone through the database directly, fetch() gathers what
 * the engine delivers into a shared Fetched, and commit() stores the token the engine has seen. A
 * fetch moves only updatedToken(); the next one starts from token(), so tests that want later
 * changes alone commit in between. Work hops between main, the writer and the cloud worker, which
 * is why results are read after these have been drained.
 */
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"

namespace tarvel::test {
namespace {

using cloud::ChangeToken;
using cloud::Record;
using cloud::RecordId;
using services::CoreCloud;
using services::CoreCloudFeeds;

// What one fetchChanges delivered, gathered on the cloud worker.
struct Fetched {
    // Held by the delivery callback while it fills the fields below. The tests read them without
    // it, once fetch() has drained the worker.
    std::mutex lock;
    std::vector<std::string> changed; // record names in delivery order
    std::vector<std::string> deleted;
    // The finishing delivery adds its token as well, so after a completed run back() is the token
    // the run ended on.
    std::vector<std::optional<ChangeToken>> tokens; // of every delivery
    // Counts unfinished deliveries; the finishing one goes into finals instead. Three calls of
    // which the last is finished give deliveries 2 and finals 1.
    int deliveries = 0;
    int finals = 0;
    // Taken from the finishing delivery alone, so it stays false for a run that was stopped
    // midway.
    bool success = false;
};

class CoreCloudChangesTest : public CloudEngineTest {
protected:
    // The base goes first because the delegate is built from m_feedsUser, which the base class
    // holds.
    void SetUp() override {
        CloudEngineTest::SetUp();
        m_feedsDelegate = std::make_shared<CloudTestDelegate>(m_feedsUser->id());
        m_engine = CoreCloudFeeds::create(m_feedsDelegate);
        settleCloud();
    }

    // Uses the zone of whatever engine m_engine holds at the call, so a test that swaps the engine
    // gets ids for the new one.
    RecordId id(const std::string& name) const { return RecordId{name, m_engine->zone()}; }

    // Writes past the engine, as another device would, so the engine learns of the records through
    // a fetch. A failed drain ends this helper but not the calling test, as ASSERT returns from
    // the enclosing function.
    void save(std::vector<Record> records, std::vector<RecordId> deletes = {}) {
        auto operation = std::make_shared<cloud::ModifyRecordsOperation>(std::move(records), std::move(deletes));
        m_engine->database()->add(operation);
        ASSERT_TRUE(drainCloudWorker());
    }
    Record item(const std::string& name, double published) const {
        Record record("Item", id(name));
        record.set("published", published);
        return record;
    }

    // Starts a fetch and returns what it gathered. With record types given and no usable token the
    // engine makes an initial fetch type by type; with a usable token it delivers changes.
    // afterDelivery runs with the lock held, so it must not take the lock again.
    std::shared_ptr<Fetched> fetch(std::vector<std::string> recordTypes = {},
                                   std::function<void(Fetched&)> afterDelivery = {}) {
        auto fetched = std::make_shared<Fetched>();
        m_engine->fetchChanges(std::nullopt, std::move(recordTypes),
                               [fetched, afterDelivery](bool success, auto, std::vector<CoreCloud::Change> changes,
                                                        std::optional<ChangeToken> token, bool finished) {
                                   std::lock_guard guard(fetched->lock);
                                   for (const auto& change : changes) {
                                       if (const auto* record = std::get_if<Record>(&change))
                                           fetched->changed.push_back(record->id().name);
                                       else
                                           fetched->deleted.push_back(std::get<RecordId>(change).name);
                                   }
                                   fetched->tokens.push_back(token);
                                   ++(finished ? fetched->finals : fetched->deliveries);
                                   if (finished)
                                       fetched->success = success;
                                   if (afterDelivery)
                                       afterDelivery(*fetched);
                               });
        // The number of rounds is fixed, not tested for: a fetch that needs more hops would come
        // back unfinished and show up as finals of 0.
        for (int i = 0; i < 30; ++i) { // each page posts the next: drain until quiet
            drainWriter();
            EXPECT_TRUE(drainCloudWorker());
        }
        return fetched;
    }

    // Waits for the writer, so token() can be compared right after the call.
    void commit() {
        Store::IO::writer()->performAndWait(true, [&](platform::Database&) { m_engine->storeUpdatedToken(); });
    }
    // Gives the account a last-sync time. Without one a fetch leaves deletions out, so a test that
    // expects them has to call this first.
    void markSynced() {
        write([&] { Store::realm()->object<User>(m_feedsUser->id())->didSync(1700000000); });
    }

    // Tests set its stopped flag to end a run between deliveries, and clear it before starting
    // another.
    std::shared_ptr<CloudTestDelegate> m_feedsDelegate;
    std::shared_ptr<CoreCloud> m_engine;
};

TEST_F(CoreCloudChangesTest, AFetchFromTheTokenDeliversLaterChangesAndDeletions) {
    save({item("a", 1), item("b", 2)});
    auto first = fetch();
    EXPECT_EQ(first->changed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(first->finals, 1);
    EXPECT_TRUE(first->success);
    EXPECT_FALSE(m_engine->token()); // seen, not committed
    ASSERT_TRUE(m_engine->updatedToken());
    commit();
    EXPECT_EQ(m_engine->token(), m_engine->updatedToken());
    markSynced();

    // One operation both adds c and deletes a. The second fetch must bring just these two, since
    // the committed token already covers b.
    save({item("c", 3)}, {id("a")});
    auto second = fetch();
    EXPECT_EQ(second->changed, std::vector<std::string>{"c"});
    EXPECT_EQ(second->deleted, std::vector<std::string>{"a"});
}

TEST_F(CoreCloudChangesTest, AFirstSyncReportsNoDeletions) {
    // An account of its own: the last-sync times outlive a test's store.
    auto user = addUser("Cloud", "first-sync");
    m_feedsDelegate = std::make_shared<CloudTestDelegate>(user->id());
    m_engine = CoreCloudFeeds::create(m_feedsDelegate);
    settleCloud();
    save({item("a", 1), item("b", 2)});
    fetch();
    commit();
    // The deletion comes after the commit, so the second fetch does meet it and has to drop it;
    // the run still finishes normally.
    save({}, {id("a")});
    auto fetched = fetch();
    EXPECT_TRUE(fetched->deleted.empty());
    EXPECT_EQ(fetched->finals, 1);
}

TEST_F(CoreCloudChangesTest, AStoppedRunNeverCompletes) {
    save({item("a", 1)});
    // Set before the fetch starts: not even a finishing delivery arrives, and no token counts as
    // seen.
    m_feedsDelegate->stopped = true;
    auto fetched = fetch();
    EXPECT_EQ(fetched->finals + fetched->deliveries, 0);
    EXPECT_FALSE(m_engine->updatedToken());
}

TEST_F(CoreCloudChangesTest, ACommittedTokenThatDoesNotReadFallsBackToTheInitialSyncToken) {
    save({item("a", 1)});
    fetch();
    // This token stands after a and before b, which lets the result tell the cases apart: a fetch
    // of the whole zone would deliver a too.
    const auto initial = m_engine->updatedToken();
    ASSERT_TRUE(initial);
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) {
        m_engine->setInitialSyncToken(initial);
        // Overwrites the stored token with bytes that are no token, past the engine's own setter.
        m_feedsDelegate->user()->setDataValue(std::string_view("garbage"), "token");
    });
    save({item("b", 2)});
    auto fetched = fetch({"Setting", "Item"});
    EXPECT_EQ(fetched->changed, std::vector<std::string>{"b"}); // no initial fetch, no whole zone
}

TEST_F(CoreCloudChangesTest, AnInterruptedInitialFetchResumesFromItsStoredPoint) {
    // Three pages of "Item" at the store's 100 a page, newest first.
    std::vector<Record> items;
    // Name and "published" carry the same number, from 1000 to 1249. Newest first, page one is
    // i1249 to i1150, page two i1149 to i1050, and page three would be i1049 to i1000.
    for (int i = 0; i < 250; ++i)
        items.push_back(item("i" + std::to_string(1000 + i), 1000 + i));
    save(std::move(items));
    save({Record("Setting", id("s"))});

    // The account applies each page: the last "published" into the resume point, saved on the writer; after two
    // "Item" pages its run is stopped.
    auto engine = m_engine;
    auto delegate = m_feedsDelegate;
    int itemPages = 0;
    auto first = fetch({"Setting", "Item"}, [&](Fetched& fetched) {
        // Skips the delivery of the setting, whose name starts with 's', so that only "Item" pages
        // move the resume point.
        if (fetched.changed.empty() || fetched.changed.back()[0] != 'i')
            return;
        const double last = std::stod(fetched.changed.back().substr(1));
        // Reads, changes and writes back under the engine's lock, so the other parts of the data,
        // such as the start token, are kept.
        synchronized(engine->initialFetchDataLock(), [&] {
            auto data = engine->initialFetchData();
            data.timestamps["Item"] = last;
            engine->setInitialFetchData(data);
        });
        // Does not wait; fetch() drains the writer in its next round. The engine is captured by
        // value and stays alive until then.
        Store::IO::writer()->perform(true, [engine](platform::Database&) { engine->saveInitialFetchData(); });
        if (++itemPages == 2)
            delegate->stopped = true;
    });
    EXPECT_EQ(first->finals, 0);
    ASSERT_EQ(first->changed.size(), 201u); // the setting, then two pages
    EXPECT_EQ(first->changed.back(), "i1050");
    // Read back from the account's stored value rather than from the engine, as this is what a
    // later engine will have to start from.
    const auto startToken = CoreCloud::InitialFetch::fromJSON(*m_feedsDelegate->user()->dataValue("initial-fetch"));
    ASSERT_TRUE(startToken && startToken->token);

    // Later, with more in the zone, a new engine takes it up from the stored point and the stored start token.
    save({item("late", 5000)});
    m_feedsDelegate->stopped = false;
    // A second engine has none of the first one's memory, so whatever it resumes with must have
    // come from the store.
    auto resumedEngine = CoreCloudFeeds::create(m_feedsDelegate);
    settleCloud();
    m_engine = resumedEngine;
    auto resumed = fetch({"Setting", "Item"});
    ASSERT_EQ(resumed->finals, 1);
    EXPECT_TRUE(resumed->success);
    // The setting again, then "published <= 1050" only: i1050 again, down to i1000.
    ASSERT_EQ(resumed->changed.size(), 52u);
    // Index 0 is the setting. The 51 items from i1050 to i1000 follow it, which makes 52; "late",
    // published at 5000, lies outside the resumed range.
    EXPECT_EQ(resumed->changed[1], "i1050");
    EXPECT_EQ(resumed->changed.back(), "i1000");
    EXPECT_EQ(resumedEngine->initialFetchData().token, startToken->token);
    // It ends at the start token, before the late record, so the next change fetch brings that one.
    ASSERT_TRUE(resumed->tokens.back());
    EXPECT_EQ(resumed->tokens.back(), resumedEngine->updatedToken());
    std::optional<ChangeToken> current;
    // Asks the cloud itself for the zone's newest token, as a measure that does not depend on the
    // engine.
    auto zones = std::make_shared<cloud::FetchZonesOperation>(std::vector{m_engine->zone()});
    zones->onCompleted = [&](std::map<cloud::ZoneId, ChangeToken> found, auto) { current = found.begin()->second; };
    m_engine->database()->add(zones);
    ASSERT_TRUE(drainCloudWorker());
    ASSERT_TRUE(current);
    // A lower sequence means the saved token still lies before "late". Had the run ended on the
    // newest token, that record would be skipped for good.
    EXPECT_LT(resumed->tokens.back()->sequence, current->sequence);
    commit();
    // The same record types as before, but the committed token now makes this a change fetch
    // instead of another initial one.
    EXPECT_EQ(fetch({"Setting", "Item"})->changed, std::vector<std::string>{"late"});
}

TEST_F(CoreCloudChangesTest, QueryRecordsPagesOnMainAndAFailingPageFailsTheQuery) {
    std::vector<Record> streams;
    for (int i = 0; i < 250; ++i)
        streams.push_back(Record("Stream", id("s" + std::to_string(i))));
    save(std::move(streams));
    struct Page {
        std::size_t records;
        bool isLast;
        std::optional<int> code;
        bool operator==(const Page&) const = default;
    };
    // The fault goes in before the page it fails is asked for: none, the first, the middle or the last of three.
    const std::vector<std::vector<Page>> expected = {
        {{100, false, {}}, {100, false, {}}, {50, true, {}}},
        {{0, true, 4}},
        {{100, false, {}}, {0, true, 4}},
        {{100, false, {}}, {100, false, {}}, {0, true, 4}},
    };
    for (std::size_t failing = 0; failing < expected.size(); ++failing) {
        SCOPED_TRACE(failing);
        // The plan fails one query and then lets others through, so the moment it is installed
        // decides which page breaks.
        const auto armFault = [&] {
            auto plan = cloud::FaultPlan::create();
            plan->failNext(cloud::OperationKind::query, 1,
                           cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
            m_engine->database()->installFaultPlan(plan);
        };
        if (failing == 1)
            armFault();
        std::vector<Page> pages;
        m_engine->queryRecords(
            "Stream", std::nullopt,
            [&](std::vector<Record> records, bool isLast, std::optional<cloud::CloudError> error) {
                EXPECT_TRUE(platform::MainQueue::isCurrent());
                // With failing at 3 the fault is armed as the second page arrives, so the third
                // request fails: two pages of 100, then an empty last one with code 4.
                pages.push_back(
                    {records.size(), isLast, error ? std::optional(static_cast<int>(error->code)) : std::nullopt});
                // The next page is asked for once this delivery returns.
                if (failing >= 2 && pages.size() == failing - 1)
                    armFault();
            });
        // Deliveries come on main while the requests run on the worker, so both have to be driven
        // until the last page is in.
        ASSERT_TRUE(runMainUntil([&] {
            drainCloudWorker();
            return !pages.empty() && pages.back().isLast;
        }));
        EXPECT_EQ(pages, expected[failing]);
        // Clears the plan so that the next case starts without a fault.
        m_engine->database()->installFaultPlan(nullptr);
    }
}

} // namespace
} // namespace tarvel::test
