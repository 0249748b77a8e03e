/*
 * Drives CoreCloud's saves, fetches, updates and deletes against the test cloud, with faults and
 * record limits set through one FaultPlan. A run over several batches goes back and forth between
 * the cloud worker, which carries out an operation, and main, which starts the next one after a
 * pause. turn() makes one such step, and a ManualClock decides when pauses and waits are over. The
 * batch size and its reset time are static and shared by the engines, so the fixture restores them
 * before and after each test. Results are read from a RunEnd and from what the zone holds.
 */
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/FetchZoneChangesOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"

namespace tarvel::test {
namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;
using cloud::Record;
using cloud::RecordId;
using services::CoreCloud;
using services::CoreCloudLater;

// What a run reported at its end. completions is a count rather than a flag, so a completion
// called twice would show.
struct RunEnd {
    std::atomic<int> completions = 0;
    std::atomic<bool> success = false;
    // Not atomic, so it should be read only after completions has been seen to go up.
    std::optional<CloudError> error;
};

class CoreCloudRecordsTest : public CloudEngineTest {
protected:
    void SetUp() override {
        CloudEngineTest::SetUp();
        // A test that halves the shared size would otherwise make the next one cut its batches at
        // 200.
        CoreCloud::batchSize = CoreCloud::kDefaultBatchSize;
        CoreCloud::batchSizeResetTime = 0;
        m_engine = CoreCloudLater::create(m_delegate);
        settleCloud();
        // Installed after the engine has settled, so no fault is spent on the engine's own set-up.
        // Tests change this plan later, even in the middle of a run.
        m_engine->database()->installFaultPlan(m_plan);
    }
    void TearDown() override {
        // Needs an engine, so a test that releases m_engine has to put another one in its place.
        m_engine->database()->installFaultPlan(nullptr);
        CoreCloud::batchSize = CoreCloud::kDefaultBatchSize;
        CoreCloud::batchSizeResetTime = 0;
        CloudEngineTest::TearDown();
    }

    RecordId id(const std::string& name) const { return RecordId{name, m_engine->zone()}; }
    // The title differs from the name, and extId equals it, so tests can tell which fields were
    // sent or read back.
    Record record(const std::string& name) const {
        Record made("RLItem", id(name));
        made.set("extId", name);
        made.set("title", "Title " + name);
        return made;
    }
    std::vector<Record> records(int count) const {
        std::vector<Record> made;
        for (int i = 0; i < count; ++i)
            made.push_back(record("r" + std::to_string(i)));
        return made;
    }

    // How many records the zone holds, read through its changes, which the plan's record limit leaves alone.
    std::size_t stored(int) {
        // Starting without a token makes the operation report the zone's whole content. It also
        // drains the worker, so calling this inside a wait helps the run along.
        auto changes = std::make_shared<cloud::FetchZoneChangesOperation>(m_engine->zone(), std::nullopt);
        std::size_t found = 0;
        changes->onRecordChanged = [&](const Record&) { ++found; };
        m_engine->database()->add(changes);
        EXPECT_TRUE(drainCloudWorker());
        return found;
    }

    // Returns nullopt when the zone has no such record.
    std::optional<Record> full(const std::string& name) {
        std::optional<Record> found;
        m_engine->fetchFullRecord(id(name), [&](std::optional<Record> got) { found = std::move(got); });
        EXPECT_TRUE(drainCloudWorker());
        return found;
    }

    CoreCloud::Completion ending(const std::shared_ptr<RunEnd>& end) {
        return [end](bool success, std::optional<CloudError> error) {
            // completions goes up last: a test that waits for it may then read success and error
            // without a race.
            end->success = success;
            end->error = std::move(error);
            ++end->completions;
        };
    }

    // Lets main run what is due, then the cloud worker what main added.
    static void turn() {
        // The order matters: main adds the operation whose pause has run out, and the worker then
        // carries it out. The other way round, the operation would be left waiting for the next
        // turn.
        drainMain();
        ASSERT_TRUE(drainCloudWorker());
    }

    std::shared_ptr<cloud::FaultPlan> m_plan = cloud::FaultPlan::create();
    std::shared_ptr<CoreCloud> m_engine;
};

TEST(CoreCloudBatches, CutsInOrderWithAShortLastSlice) {
    std::vector<int> list(1000);
    for (int i = 0; i < 1000; ++i)
        list[static_cast<std::size_t>(i)] = i;
    // 1000 items cut at 400 give slices of 400, 400 and 200, so the second starts with item 400
    // and the third ends with 999.
    const auto slices = CoreCloud::batches(list, 400);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].size(), 400u);
    EXPECT_EQ(slices[1].size(), 400u);
    EXPECT_EQ(slices[2].size(), 200u);
    EXPECT_EQ(slices[1].front(), 400);
    EXPECT_EQ(slices[2].back(), 999);
    // An empty list gives no slices at all rather than one empty slice.
    EXPECT_TRUE(CoreCloud::batches(std::vector<int>{}, 400).empty());
}

TEST_F(CoreCloudRecordsTest, ABatchRunSendsOneBatchAtATimeWithPausesBetween) {
    platform::ManualClock clock;
    // Declared after the clock, so the override is undone before the clock it points to is
    // destroyed.
    platform::ClockOverride useClock(clock);
    m_plan->setRecordLimit(400); // a larger operation would fail
    auto end = std::make_shared<RunEnd>();
    // The first batch of 400 goes out without a pause; the second and third each wait 100 ms after
    // the one before.
    m_engine->saveRecords(CoreCloud::batches(records(1000), 400), 400, ending(end));
    turn();
    EXPECT_EQ(stored(1000), 400u);
    // Together with the single millisecond further down this pins the pause to exactly 100 ms.
    clock.advance(std::chrono::milliseconds(99));
    turn();
    EXPECT_EQ(stored(1000), 400u); // still pausing
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(runMainUntil([&] { return stored(1000) == 800u; }));
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainUntil([&] { return stored(1000) == 1000u; }));
    EXPECT_EQ(end->completions, 0); // the run ends after the pause following its last batch
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_TRUE(end->success);
}

TEST_F(CoreCloudRecordsTest, RetryAfterHalvesTheSharedSizeForFiveMinutes) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecords(CoreCloud::batches(records(1000), 400), 400, ending(end));
    turn();
    ASSERT_EQ(stored(1000), 400u);
    // Armed after the first batch is stored, so it hits the second, which is sent when the pause
    // ends.
    m_plan->failNext(cloud::OperationKind::modifyRecords, 1,
                     CloudError::retryAfter(CloudErrorCode::requestRateLimited, 2));
    clock.advance(std::chrono::milliseconds(100));
    turn();
    EXPECT_EQ(stored(1000), 400u);
    EXPECT_EQ(CoreCloud::batchSize, 400); // not before the wait is over
    clock.advance(std::chrono::seconds(2));
    // The halving from 400 to 200 takes place when the two seconds are over, just before the batch
    // is sent again.
    ASSERT_TRUE(runMainUntil([&] { return CoreCloud::batchSize == 200; }));
    const double resetAt = CoreCloud::batchSizeResetTime;
    EXPECT_DOUBLE_EQ(resetAt, CoreCloud::now() + 300);
    // An operation with more than 200 records would now fail, which proves that the 600 left over
    // were cut anew instead of being sent in their old batches.
    m_plan->setRecordLimit(200); // from here on batches of 200
    // Three batches of 200 take the zone from 400 to 1000, with one pause of 100 ms after each.
    for (std::size_t expected : {600u, 800u, 1000u}) {
        ASSERT_TRUE(runMainUntil([&] { return stored(1000) == expected; }));
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_TRUE(end->success);

    // The three pauses have used 0.3 s of the 300 s. Now 290.3 s have passed and the halved size
    // still holds; 11 s more make 301.3 s and the default is back.
    clock.advance(std::chrono::seconds(290));
    EXPECT_EQ(CoreCloud::startingBatchSize(), 200);
    clock.advance(std::chrono::seconds(11));
    EXPECT_EQ(CoreCloud::startingBatchSize(), 400);
}

// One busy record of a batch carries the store's retry-after inside a partial failure: the run waits as asked and
// sends the batch again, instead of ending with the record unsaved.
TEST_F(CoreCloudRecordsTest, ARetryAfterOfOneRecordRetriesTheBatch) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    CloudError partial = CloudError::make(CloudErrorCode::partialFailure);
    auto busy = CloudError::retryAfter(CloudErrorCode::zoneBusy, 2);
    // The busy record brings its own userInfo, which holds the retry-after; the outer error has
    // none.
    partial.partialErrors.push_back({id("r1"), busy.code, busy.userInfo});
    m_plan->failNext(cloud::OperationKind::modifyRecords, 1, partial);
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecords(CoreCloud::batches(records(4), 4), 4, ending(end));
    turn();
    // The planned failure rejects the whole batch, so the other three records are not in the zone
    // either.
    EXPECT_EQ(stored(4), 0u);
    EXPECT_EQ(end->completions, 0) << "waiting, not ended";
    clock.advance(std::chrono::seconds(2));
    // Gives the retry and the pauses after it up to four rounds, and stops as soon as the run has
    // ended.
    for (int pauses = 0; pauses < 4 && end->completions == 0; ++pauses) {
        turn();
        clock.advance(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_TRUE(end->success);
    EXPECT_EQ(stored(4), 4u);
}

TEST_F(CoreCloudRecordsTest, LimitExceededRecutsOnlyThisRun) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_plan->setRecordLimit(2);
    auto end = std::make_shared<RunEnd>();
    // One batch of three against a limit of two: it is refused and cut again into [r0, r1] and
    // [r2].
    m_engine->saveRecords({records(3)}, 3, ending(end));
    turn();
    // The second turn sends the smaller batch. The clock has not moved, so cutting again costs no
    // pause.
    turn();
    EXPECT_EQ(stored(3), 2u); // [r0, r1] at once, r2 after the pause
    // Unlike a retry-after, an exceeded limit leaves the shared size alone, so other runs keep
    // theirs.
    EXPECT_EQ(CoreCloud::batchSize, 400);
    for (int i = 0; i < 3 && end->completions == 0; ++i) {
        clock.advance(std::chrono::milliseconds(100));
        turn();
    }
    EXPECT_EQ(end->completions, 1);
    EXPECT_TRUE(end->success);
    EXPECT_EQ(stored(3), 3u);
}

TEST_F(CoreCloudRecordsTest, ASizeOfOneThatIsStillTooLargeEndsTheRun) {
    // With a limit of zero even one record is too many. A batch of one cannot be cut further, so
    // the run must end with the limit error, code 27, instead of trying for ever.
    m_plan->setRecordLimit(0);
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecords({records(1)}, 1, ending(end));
    turn();
    ASSERT_EQ(end->completions, 1);
    EXPECT_FALSE(end->success);
    ASSERT_TRUE(end->error);
    EXPECT_EQ(end->error->code, 27);
}

TEST_F(CoreCloudRecordsTest, AStoppedRunEndsInsteadOfRetrying) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_plan->failNext(cloud::OperationKind::modifyRecords, 1,
                     CloudError::retryAfter(CloudErrorCode::serviceUnavailable, 5));
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecords({records(2)}, 400, ending(end));
    turn();
    // Stopped during the five-second wait, which is not cut short: the run notices when the wait
    // is over and ends.
    m_delegate->stopped = true;
    clock.advance(std::chrono::seconds(5));
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_FALSE(end->success);
    ASSERT_TRUE(end->error);
    // The error reported is the one that caused the wait, not a new one for being stopped.
    EXPECT_EQ(end->error->code, 6);
    // One more turn shows that no retry was left in a queue.
    turn();
    EXPECT_EQ(stored(2), 0u);
}

TEST_F(CoreCloudRecordsTest, ARunWhoseEngineWentEndsWithAFailure) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecords(CoreCloud::batches(records(4), 2), 2, ending(end));
    turn();
    // Releases the engine in the pause after the first of two batches. The caller's completion has
    // to come anyway, as a failure, or whoever waits for the run would hang.
    m_engine.reset();
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_FALSE(end->success);
    m_engine = CoreCloudLater::create(m_delegate); // for TearDown
    settleCloud();
}

TEST_F(CoreCloudRecordsTest, AFetchRunDeliversEachBatchBeforeItsVerdict) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_engine->saveRecords({records(3)}, 400, [](bool, auto) {});
    // One turn is enough to store the single batch. The run's closing pause is left pending on the
    // manual clock, which does no harm here.
    turn();
    // Makes the fetch of the first batch a partial failure, in which r0 still arrives and r1 does
    // not.
    m_plan->failRecords(cloud::OperationKind::fetchRecords,
                        {cloud::RecordError{id("r1"), static_cast<int>(CloudErrorCode::invalidArguments), {}}});
    struct Delivery {
        bool success;
        std::vector<std::string> names;
        bool finished;
    };
    std::vector<Delivery> deliveries;
    std::mutex lock;
    // Two batches, of which the second must not be asked for once the first has failed; r2
    // therefore appears in no delivery.
    m_engine->fetchRecords({{id("r0"), id("r1")}, {id("r2")}}, 2,
                           [&](bool success, std::optional<CloudError>, std::vector<Record> got, bool finished) {
                               std::vector<std::string> names;
                               for (const auto& r : got)
                                   names.push_back(r.id().name);
                               std::lock_guard guard(lock);
                               deliveries.push_back({success, names, finished});
                           });
    turn();
    // Taken after turn(), not before: the callback needs the same lock, and turn() waits for the
    // worker that runs it.
    std::lock_guard guard(lock);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(deliveries[0].success);
    EXPECT_EQ(deliveries[0].names, std::vector<std::string>{"r0"});
    // A batch's records come with success and finished unset; the verdict follows as a separate
    // delivery. As the run broke off, that one is not marked finished either, so a caller has to
    // watch for a false success as well.
    EXPECT_FALSE(deliveries[0].finished);
    EXPECT_FALSE(deliveries[1].success); // r1's own error is not one to go on from
    EXPECT_FALSE(deliveries[1].finished);
}

TEST_F(CoreCloudRecordsTest, AFetchRetriedAfterAWaitKeepsItsSize) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_engine->saveRecords({records(2)}, 400, [](bool, auto) {});
    turn();
    // The wait of one second applies to the fetch as it does to a save, and the same two ids are
    // asked for again afterwards.
    m_plan->failNext(cloud::OperationKind::fetchRecords, 1,
                     CloudError::retryAfter(CloudErrorCode::requestRateLimited, 1));
    std::atomic<int> delivered = 0;
    std::atomic<bool> finished = false;
    m_engine->fetchRecords({{id("r0"), id("r1")}}, 2, [&](bool, auto, std::vector<Record> got, bool last) {
        delivered += static_cast<int>(got.size());
        if (last)
            finished = true;
    });
    turn();
    EXPECT_EQ(delivered, 0);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(runMainUntil([&] {
        // The retry is added on main and answered on the worker, so the worker is drained on each
        // check.
        drainCloudWorker();
        return delivered == 2;
    }));
    // A save would have halved the shared size here; a fetch leaves it as it was.
    EXPECT_EQ(CoreCloud::batchSize, 400);
    // As with saves, the finishing call comes after the pause that follows the last batch.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainUntil([&] { return finished.load(); }));
}

TEST_F(CoreCloudRecordsTest, ASingleSaveLeavesOutAnOversizedFullText) {
    // Stores a short text first, so that the oversized save has something it could wrongly clear.
    Record first = record("page");
    first.set("fullHtmlContent", std::string("old"));
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecord(first, ending(end));
    ASSERT_TRUE(drainCloudWorker());
    ASSERT_TRUE(end->success);

    struct SizeCase {
        std::size_t bytes;
        bool kept;
    };
    // The limit is 1,048,576 bytes, and a text of exactly that size is still sent. The oversized
    // case has to come first, while the stored text is still "old"; after the other one the
    // expected length of 3 would no longer hold.
    for (const SizeCase c : {SizeCase{1'048'577, false}, SizeCase{1'048'576, true}}) {
        SCOPED_TRACE(c.bytes);
        Record page = record("page");
        page.set("fullHtmlContent", std::string(c.bytes, 'x'));
        // A new title each time proves that the rest of the record was saved even when the text
        // was left out.
        page.set("title", "size " + std::to_string(c.bytes));
        m_engine->saveRecord(page, ending(end));
        ASSERT_TRUE(drainCloudWorker());
        EXPECT_TRUE(end->success);
        auto stored = full("page");
        ASSERT_TRUE(stored);
        const auto* text = std::get_if<std::string>(stored->value("fullHtmlContent"));
        ASSERT_TRUE(text);
        // 3 is the length of "old".
        EXPECT_EQ(text->size(), c.kept ? c.bytes : 3u); // left out, not cleared
        EXPECT_EQ(std::get<std::string>(*stored->value("title")), "size " + std::to_string(c.bytes));
    }
}

TEST_F(CoreCloudRecordsTest, UpdateSendsOnlyTheGivenFieldsAndSkipsAMissingRecord) {
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecord(record("a"), ending(end));
    ASSERT_TRUE(drainCloudWorker());

    // Only "unread" is passed, so the title seen below has to come from the earlier save.
    m_engine->updateRecord(id("a"), {{"unread", std::int64_t{0}}}, ending(end));
    settleCloud();
    EXPECT_TRUE(end->success);
    auto stored = full("a");
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::get<std::int64_t>(*stored->value("unread")), 0);
    EXPECT_EQ(std::get<std::string>(*stored->value("title")), "Title a"); // not sent, so kept

    // Updating a record that does not exist ends as a success and must not create it, or a deleted
    // record would come back with a single field.
    auto missing = std::make_shared<RunEnd>();
    m_engine->updateRecord(id("nothing"), {{"unread", std::int64_t{0}}}, ending(missing));
    settleCloud();
    EXPECT_EQ(missing->completions, 1);
    EXPECT_TRUE(missing->success);
    EXPECT_FALSE(full("nothing"));
}

TEST_F(CoreCloudRecordsTest, FetchRecordReadsOnlyTheExternalId) {
    auto end = std::make_shared<RunEnd>();
    m_engine->saveRecord(record("a"), ending(end));
    ASSERT_TRUE(drainCloudWorker());
    std::optional<Record> found;
    bool success = false;
    m_engine->fetchRecord(id("a"), [&](bool ok, auto, std::optional<Record> got) {
        success = ok;
        found = std::move(got);
    });
    ASSERT_TRUE(drainCloudWorker());
    EXPECT_TRUE(success);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->value("extId"));
    // The title is stored but was not asked for, so a record from fetchRecord must not be taken
    // for the full one; fetchFullRecord reads that.
    EXPECT_FALSE(found->value("title"));

    std::optional<CloudError> error;
    m_engine->fetchRecord(id("gone"), [&](bool ok, std::optional<CloudError> e, std::optional<Record> got) {
        success = ok;
        error = std::move(e);
        found = std::move(got);
    });
    ASSERT_TRUE(drainCloudWorker());
    // A missing record is a success that carries error 11 and no record, so callers have to check
    // the record and not just the verdict.
    EXPECT_TRUE(success);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 11);
    EXPECT_FALSE(found);
}

TEST_F(CoreCloudRecordsTest, DeletesGoOutInBatchesToo) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    m_engine->saveRecords({records(3)}, 400, [](bool, auto) {});
    turn();
    auto end = std::make_shared<RunEnd>();
    // Cut like a save: r0 and r1 go at once, r2 after 100 ms, and the completion follows another
    // 100 ms later.
    m_engine->deleteRecords({{id("r0"), id("r1")}, {id("r2")}}, 2, ending(end));
    turn();
    EXPECT_EQ(stored(3), 1u);
    clock.advance(std::chrono::milliseconds(100));
    turn();
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(runMainUntil([&] { return end->completions == 1; }));
    EXPECT_TRUE(end->success);
    EXPECT_EQ(stored(3), 0u);

    auto single = std::make_shared<RunEnd>();
    m_engine->deleteRecord(id("r0"), ending(single)); // already gone: 11 counts as done
    ASSERT_TRUE(drainCloudWorker());
    EXPECT_TRUE(single->success);
}

} // namespace
} // namespace tarvel::test
