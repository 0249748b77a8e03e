/*
 * Checks how CoreCloud::handle() judges a cloud error: whether the sync may go on, what is logged,
 * and which side effects follow. Errors are built by hand or provoked with a FaultPlan on the
 * database, caught in an operation's completion and then passed to handle(). An alert counter, a
 * notification counter and the engine's error list make the effects visible. The verdict comes
 * back at once, but log entries are added on main and stored tokens are cleared on the writer, so
 * the tests drain those before they look. The text of a log entry is tested at the end without an
 * engine.
 */
#include <set>

#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchZoneChangesOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/cloudrecords/CloudAlerts.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"

namespace tarvel::test {
namespace {

using cloud::ChangeToken;
using cloud::CloudError;
using cloud::CloudErrorCode;
using services::CloudAlerts;
using services::CoreCloud;
using services::CoreCloudLater;

class CoreCloudErrorPolicyTest : public CloudEngineTest {
protected:
    void SetUp() override {
        CloudEngineTest::SetUp();
        // The handler and the observer below hold the counters by shared pointer, so a late call
        // still has a counter to write to.
        CloudAlerts::setNotEnoughStorageHandler([calls = m_alerts] { ++*calls; });
        m_observation = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(services::kCoreCloudDidAddErrorNotification),
            [posts = m_posts](const platform::Notification&) { ++*posts; });
        m_engine = CoreCloudLater::create(m_delegate);
        settleCloud();
    }
    // The handler and the observer are process-wide. Both are removed before the base tears down,
    // or they would go on counting into later tests.
    void TearDown() override {
        m_observation.reset();
        CloudAlerts::setNotEnoughStorageHandler(nullptr);
        CloudEngineTest::TearDown();
    }

    // Both tokens stored and one seen, as in the middle of a sync.
    void storeTokens() {
        // The three tokens differ in their last number, 9 for seen, 8 for stored and 2 for
        // initial, so they cannot be mistaken for one another.
        m_engine->setUpdatedToken(ChangeToken{m_engine->zone(), 1, 9});
        // The stored tokens belong to the account's data and are set on the writer; waiting makes
        // them readable when this returns.
        Store::IO::writer()->performAndWait(true, [&](platform::Database&) {
            m_engine->setToken(ChangeToken{m_engine->zone(), 1, 8});
            m_engine->setInitialSyncToken(ChangeToken{m_engine->zone(), 1, 2});
        });
    }

    // The error the fault plan makes a save of these records fail with.
    CloudError savingFails(std::vector<cloud::RecordError> recordErrors) {
        // The plan is in place for this one save and removed before returning, so the fault does
        // not reach the operations a test adds later.
        auto plan = cloud::FaultPlan::create();
        plan->failRecords(cloud::OperationKind::modifyRecords, std::move(recordErrors));
        m_engine->database()->installFaultPlan(plan);
        std::vector<cloud::Record> records;
        // These three are the records saved each time, so an error passed in has to name a, b or c
        // to hit one of them.
        for (const char* name : {"a", "b", "c"}) {
            cloud::Record record("RLItem", cloud::RecordId{name, m_engine->zone()});
            record.set("title", std::string(name));
            records.push_back(std::move(record));
        }
        auto save = std::make_shared<cloud::ModifyRecordsOperation>(std::move(records), std::vector<cloud::RecordId>{});
        std::optional<CloudError> error;
        // Writes into a local by reference, which holds because the worker is drained before the
        // function returns.
        save->onCompleted = [&](auto, auto, std::optional<CloudError> e) { error = std::move(e); };
        m_engine->database()->add(save);
        EXPECT_TRUE(drainCloudWorker());
        m_engine->database()->installFaultPlan(nullptr);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. If no error came, a default one is returned and the test is already marked as
        // failed.
        EXPECT_TRUE(error);
        return error.value_or(CloudError{});
    }

    cloud::RecordError recordError(const char* name, CloudErrorCode code) const {
        return cloud::RecordError{cloud::RecordId{name, m_engine->zone()}, static_cast<int>(code), {}};
    }

    // The error list is read on main, where the engine adds to it.
    std::size_t loggedErrors() {
        std::size_t count = 0;
        onMain([&] { count = m_engine->errors().size(); });
        return count;
    }

    std::shared_ptr<int> m_alerts = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<int>> m_posts = std::make_shared<std::atomic<int>>(0);
    platform::NotificationCenter::Observation m_observation;
    std::shared_ptr<CoreCloud> m_engine;
};

TEST_F(CoreCloudErrorPolicyTest, JudgesEveryCodeAndLogsEachCloudError) {
    // The codes a sync may go on from when the error carries nothing but its code. The other 26 of
    // the 38 tried must be refused.
    const std::set<int> successes = {2, 11, 13, 14, 16, 17, 19, 29, 30, 31, 33, 35};
    std::size_t handled = 0;
    for (int code = 0; code <= 37; ++code) {
        SCOPED_TRACE(code);
        CloudError error;
        // Set as a bare number, so codes without a name in the enum are judged too.
        error.code = code;
        error.description = "case " + std::to_string(code);
        const bool expected = successes.count(code) == 1;
        EXPECT_EQ(m_engine->handle(error), expected);
        ++handled;
    }
    EXPECT_EQ(m_engine->handle(std::nullopt), true);
    // An error from another domain is not the cloud policy's business: it passes as success and
    // leaves no entry, just like no error at all.
    EXPECT_EQ(m_engine->handle(Error{"HTTP", 404, "Not found.", {}}), true);
    EXPECT_EQ(loggedErrors(), handled); // neither the absent nor the foreign error is an entry
    EXPECT_EQ(*m_posts, static_cast<int>(handled));
    EXPECT_EQ(*m_alerts, 1); // 25 alone
    onMain([&] {
        const auto& errors = m_engine->errors();
        // The codes were handled from 0 upwards, so the entry at index i must carry code i; a
        // swapped or lost entry would break the match.
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].error.code, static_cast<int>(i)); // in the order handled
    });
}

TEST_F(CoreCloudErrorPolicyTest, LimitExceededSucceedsOnlyForARecordTooLarge) {
    struct LimitCase {
        // nullopt leaves the key out altogether, which differs from a value of the wrong type such
        // as the integer case.
        std::optional<cloud::FieldValue> description;
        bool success;
    };
    // Only the exact lower-case text held as a string passes. Different capitals, another text, an
    // integer and an absent key all leave the error a failure.
    const LimitCase cases[] = {
        {std::string("record too large"), true},
        {std::string("Record Too Large"), false},
        {std::string("too many records"), false},
        {std::int64_t{1}, false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        CloudError error = CloudError::make(CloudErrorCode::limitExceeded);
        if (c.description)
            error.userInfo.insert_or_assign(std::string(cloud::kServerErrorDescriptionKey), *c.description);
        EXPECT_EQ(m_engine->handle(error), c.success);
    }
    // The factory's two forms have to agree with the rule above: true makes the error of a single
    // oversized record, false the one for too many records.
    EXPECT_TRUE(m_engine->handle(CloudError::limitExceeded(true)));
    EXPECT_FALSE(m_engine->handle(CloudError::limitExceeded(false)));
}

TEST_F(CoreCloudErrorPolicyTest, APartialFailureSucceedsOnlyWhenEachRecordsErrorDoes) {
    // Both record errors are ones the policy lets go, so the failure as a whole counts as success.
    const CloudError fine = savingFails(
        {recordError("a", CloudErrorCode::unknownItem), recordError("b", CloudErrorCode::serverRecordChanged)});
    // Makes sure the fault plan really produced a partial failure; otherwise the verdict below
    // would come from a different rule.
    ASSERT_TRUE(fine.is(CloudErrorCode::partialFailure));
    EXPECT_TRUE(m_engine->handle(fine));

    // One refused record is enough: unknownItem alone would pass, invalidArguments turns the whole
    // into a failure.
    const CloudError refused = savingFails(
        {recordError("a", CloudErrorCode::unknownItem), recordError("c", CloudErrorCode::invalidArguments)});
    ASSERT_TRUE(refused.is(CloudErrorCode::partialFailure));
    EXPECT_FALSE(m_engine->handle(refused));

    // The rule for oversized records applies inside a partial failure as well, and reads the text
    // from the record's own userInfo.
    cloud::RecordError tooLarge = recordError("b", CloudErrorCode::limitExceeded);
    tooLarge.userInfo.insert_or_assign(std::string(cloud::kServerErrorDescriptionKey), std::string("record too large"));
    EXPECT_TRUE(m_engine->handle(savingFails({tooLarge})));
    EXPECT_FALSE(m_engine->handle(savingFails({recordError("b", CloudErrorCode::limitExceeded)})));

    // handle() was called four times here with six record errors between them.
    EXPECT_EQ(loggedErrors(), 4u); // one entry per partial failure, none per record
}

TEST_F(CoreCloudErrorPolicyTest, AnExpiredTokenClearsBothStoredTokensOnTheWriter) {
    storeTokens();
    auto plan = cloud::FaultPlan::create();
    plan->failNext(cloud::OperationKind::fetchZoneChanges, 1, CloudError::make(CloudErrorCode::changeTokenExpired));
    m_engine->database()->installFaultPlan(plan);
    // Starts from the stored token, as a real change fetch would, but runs outside the engine so
    // that the test itself can hand over the error.
    auto fetch = std::make_shared<cloud::FetchZoneChangesOperation>(m_engine->zone(), m_engine->token());
    std::optional<CloudError> error;
    fetch->onCompleted = [&](std::optional<CloudError> e) { error = std::move(e); };
    m_engine->database()->add(fetch);
    ASSERT_TRUE(drainCloudWorker());
    ASSERT_TRUE(error);

    EXPECT_FALSE(m_engine->handle(error));
    EXPECT_FALSE(m_engine->updatedToken()); // at once
    // The seen token is gone when handle() returns, while the stored ones are cleared by a job on
    // the writer that has to run first.
    drainWriter();
    EXPECT_FALSE(m_engine->token());
    EXPECT_FALSE(m_engine->initialSyncToken());
    // Looks at the account's object too, to show that the value was removed from the store and not
    // just from the engine's view.
    EXPECT_FALSE(Store::realm()->object<User>(m_laterUser->id())->dataValue("token"));
}

TEST_F(CoreCloudErrorPolicyTest, AnExpiredTokenWithoutTheAccountStillForgetsTheSeenToken) {
    storeTokens();
    // With the account gone the stored tokens cannot be reached. The seen one is held by the
    // engine and has to be dropped all the same.
    m_delegate->userGone = true;
    EXPECT_FALSE(m_engine->handle(CloudError::make(CloudErrorCode::changeTokenExpired)));
    drainWriter();
    EXPECT_FALSE(m_engine->updatedToken());
    // The account is brought back because token() reads through it; the stored token must have
    // survived.
    m_delegate->userGone = false;
    EXPECT_TRUE(m_engine->token());
}

TEST_F(CoreCloudErrorPolicyTest, AFullStorageRaisesTheAlertOncePerError) {
    auto plan = cloud::FaultPlan::create();
    // One failure alone, so a second alert could come only from handling the same error twice.
    plan->failNext(cloud::OperationKind::modifyRecords, 1, CloudError::make(CloudErrorCode::quotaExceeded));
    m_engine->database()->installFaultPlan(plan);
    auto save = std::make_shared<cloud::ModifyRecordsOperation>(
        std::vector{cloud::Record("RLItem", cloud::RecordId{"a", m_engine->zone()})}, std::vector<cloud::RecordId>{});
    std::optional<CloudError> error;
    save->onCompleted = [&](auto, auto, std::optional<CloudError> e) { error = std::move(e); };
    m_engine->database()->add(save);
    ASSERT_TRUE(drainCloudWorker());
    EXPECT_FALSE(m_engine->handle(error));
    EXPECT_EQ(*m_alerts, 1);
}

// A partial failure whose one record found the storage full is as full a storage as the whole operation's error.
TEST_F(CoreCloudErrorPolicyTest, AFullStorageOfOneRecordOfAPartialFailureRaisesTheAlertToo) {
    // Builds a partial failure with records r0, r1 and so on, one for each code given.
    auto partial = [&](std::vector<int> codes) {
        CloudError error = CloudError::make(CloudErrorCode::partialFailure);
        for (std::size_t i = 0; i < codes.size(); ++i)
            error.partialErrors.push_back({cloud::RecordId{"r" + std::to_string(i), m_engine->zone()}, codes[i], {}});
        return error;
    };
    // The alert count also states the verdict: a case with no alert must succeed and a case with
    // one must fail. In {14, 25} the 14 would pass by itself, and the 25 both fails the whole and
    // raises the alert.
    const struct {
        const char* name;
        CloudError error;
        int alerts;
    } cases[] = {
        {"one record of two", partial({14, 25}), 1},
        {"only records the policy lets go", partial({14, 11}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *m_alerts = 0;
        // The counter was reset for this case, so alerts do not add up across cases.
        EXPECT_EQ(m_engine->handle(c.error), c.alerts == 0) << "a full storage is no success";
        EXPECT_EQ(*m_alerts, c.alerts);
    }
}

TEST_F(CoreCloudErrorPolicyTest, TheLogLineCarriesTheServersTextAsItCame) {
    // The text holds printf conversions on purpose. Used as a format string it would be altered or
    // read arguments that do not exist, so it must reach the log unchanged.
    CloudError error = CloudError::make(CloudErrorCode::zoneBusy, "busy %s%n%d");
    // Capturing has to begin before handle(), which writes the line before it returns.
    testing::internal::CaptureStderr();
    m_engine->handle(error);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Cloud Sync failed: The sync server was busy. code 23"), std::string::npos) << out;
    EXPECT_NE(out.find("busy %s%n%d"), std::string::npos);
    EXPECT_EQ(out.find("CK"), std::string::npos) << "no other platform's names: " << out;
}

TEST_F(CoreCloudErrorPolicyTest, AnErrorHandledAfterTheEngineWentAddsNothing) {
    // This queues the log entry on main. The engine is released before main runs, so the queued
    // work finds no engine and must neither add an entry nor post a notification.
    m_engine->handle(CloudError::make(CloudErrorCode::zoneBusy));
    m_engine.reset();
    drainMain();
    EXPECT_EQ(*m_posts, 0);
}

TEST(CoreCloudLogText, SaysWhatFailedOnTheSecondLine) {
    struct LogCase {
        int code;
        std::string_view secondLine;
    };
    // Codes with a name show it beside the number. 99 and 0 have none, so the bracket holds the
    // number alone and the general sentence is used.
    const LogCase cases[] = {
        {23, "The sync server was busy. (zoneBusy, code 23)"},
        {4, "The sync server could not be reached. (networkFailure, code 4)"},
        {1, "The sync server refused a request. (internalError, code 1)"},
        {36, "The sync server refused this account. (accountTemporarilyUnavailable, code 36)"},
        {99, "The sync server refused a request. (code 99)"},
        {0, "The sync server refused a request. (code 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CloudError error;
        error.code = c.code;
        error.description = "The zone is busy.";
        error.userInfo.insert_or_assign("RetryAfter", 2.0);
        const std::string text = CoreCloud::EngineError{1700000000, error}.logText();
        // The first line ends in a colon. The second runs from two characters after that match,
        // past ":\n", up to the next line break.
        const auto first = text.find(":\n");
        ASSERT_NE(first, std::string::npos);
        const auto second = text.find('\n', first + 2);
        ASSERT_NE(second, std::string::npos);
        EXPECT_EQ(text.substr(first + 2, second - first - 2), c.secondLine);
        const std::string rest = text.substr(second + 1);
        EXPECT_NE(rest.find("The zone is busy."), std::string::npos);
        // Matches the start of the number, so 2 and 2.0 would both do.
        EXPECT_NE(rest.find("RetryAfter=2"), std::string::npos);
        // The code has to appear again in the details, not just in the bracket on the second line.
        EXPECT_NE(rest.find(std::to_string(c.code)), std::string::npos);
        EXPECT_EQ(text.find("CK"), std::string::npos) << "no other platform's names: " << text;
    }
}

} // namespace
} // namespace tarvel::test
