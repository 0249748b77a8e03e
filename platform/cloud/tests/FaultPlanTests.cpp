#include <gtest/gtest.h>

#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchZonesOperation.h"
#include "platform/cloud/tests/CloudTestSupport.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"

namespace tarvel::cloud {
namespace {

using test::CloudStore;

class FaultPlanTest : public ::testing::TestWithParam<test::StoreKind> {
protected:
    void SetUp() override { store.makeZone(); }

    // Runs one operation of the kind and returns the error its completion carried.
    std::optional<CloudError> runOne(OperationKind kind) {
        std::optional<CloudError> result;
        auto keep = [&](std::optional<CloudError> error) { result = std::move(error); };
        std::shared_ptr<Operation> operation;
        switch (kind) {
        case OperationKind::fetchZones: {
            auto fetch = std::make_shared<FetchZonesOperation>(std::vector{CloudStore::kZone});
            fetch->onCompleted = [&](auto, std::optional<CloudError> error) { keep(std::move(error)); };
            operation = fetch;
            break;
        }
        case OperationKind::modifyZones:
            return store.modifyZones({CloudStore::kZone}, {});
        case OperationKind::fetchRecords: {
            auto fetch = std::make_shared<FetchRecordsOperation>(std::vector{CloudStore::id("a")});
            fetch->onCompleted = [&](auto, std::optional<CloudError> error) { keep(std::move(error)); };
            operation = fetch;
            break;
        }
        case OperationKind::modifyRecords:
            return store.modify({CloudStore::item("a", 1)}).error;
        case OperationKind::fetchZoneChanges:
            return store.changes(std::nullopt).error;
        case OperationKind::query: {
            auto query = std::make_shared<QueryOperation>(CloudStore::kZone, Query{.recordType = "RLItem"});
            query->onCompleted = [&](auto, std::optional<CloudError> error) { keep(std::move(error)); };
            operation = query;
            break;
        }
        }
        store.database->add(operation);
        EXPECT_TRUE(test::drainCloud());
        return result;
    }

    test::CloudStore store{GetParam()};
    std::shared_ptr<FaultPlan> plan = FaultPlan::create();
};

TEST_P(FaultPlanTest, EachFaultComesOutAsTheCodeAndUserInfoTheEngineReads) {
    store.database->installFaultPlan(plan);
    struct Case {
        OperationKind kind;
        CloudError error;
        std::optional<double> retryAfter;
        std::optional<std::string> description;
    };
    using K = OperationKind;
    using E = CloudErrorCode;
    const Case cases[] = {
        {K::modifyRecords, CloudError::make(E::networkUnavailable), {}, {}},
        {K::modifyRecords, CloudError::make(E::networkFailure), {}, {}},
        {K::fetchRecords, CloudError::make(E::serviceUnavailable), {}, {}},
        {K::modifyRecords, CloudError::retryAfter(E::requestRateLimited, 2.5), 2.5, {}},
        {K::fetchZones, CloudError::make(E::notAuthenticated), {}, {}},
        {K::modifyRecords, CloudError::make(E::serverRecordChanged), {}, {}},
        {K::fetchZoneChanges, CloudError::make(E::changeTokenExpired), {}, {}},
        {K::modifyZones, CloudError::retryAfter(E::zoneBusy, 1), 1.0, {}},
        {K::modifyRecords, CloudError::make(E::quotaExceeded), {}, {}},
        {K::modifyRecords, CloudError::make(E::zoneNotFound), {}, {}},
        {K::query, CloudError::limitExceeded(false), {}, {}},
        {K::modifyRecords, CloudError::limitExceeded(true), {}, "record too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.description);
        plan->failNext(c.kind, 1, c.error);
        auto error = runOne(c.kind);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.error.code);
        EXPECT_EQ(error->retryAfterSeconds(), c.retryAfter);
        EXPECT_EQ(error->serverErrorDescription(), c.description);
        EXPECT_FALSE(runOne(c.kind)); // one operation only
    }
    // The failed saves stored nothing; the one after each did.
    EXPECT_EQ(store.changes(std::nullopt).finalToken->sequence, 7u); // seven of the cases save

    plan->failNext(OperationKind::modifyRecords, 2, CloudError::make(CloudErrorCode::networkFailure));
    EXPECT_TRUE(runOne(OperationKind::modifyRecords));
    EXPECT_TRUE(runOne(OperationKind::query) == std::nullopt); // other kinds go on
    EXPECT_TRUE(runOne(OperationKind::modifyRecords));
    EXPECT_FALSE(runOne(OperationKind::modifyRecords));
}

TEST_P(FaultPlanTest, APartialFailureCarriesItsRecordsErrors) {
    store.database->installFaultPlan(plan);
    plan->failRecords(OperationKind::modifyRecords,
                      {RecordError{CloudStore::id("b"), static_cast<int>(CloudErrorCode::serverRecordChanged), {}}});
    auto outcome = store.modify({CloudStore::item("a", 1), CloudStore::item("b", 2), CloudStore::item("c", 3)});
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, 2);
    ASSERT_EQ(outcome.error->partialErrors.size(), 1u);
    EXPECT_EQ(outcome.error->errorFor(CloudStore::id("b"))->code, 14);
    EXPECT_EQ(outcome.perRecord.at("b").error().code, 14);
    EXPECT_EQ(outcome.saved.size(), 2u);
    EXPECT_TRUE(store.fetch("a"));
    EXPECT_FALSE(store.fetch("b"));
    EXPECT_TRUE(store.fetch("c"));

    plan->failRecords(OperationKind::fetchRecords,
                      {RecordError{CloudStore::id("a"), static_cast<int>(CloudErrorCode::networkFailure), {}}});
    EXPECT_FALSE(store.fetch("a"));
    EXPECT_TRUE(store.fetch("a"));
}

TEST_P(FaultPlanTest, RecordAndSizeLimitsAnswerLimitExceeded) {
    store.database->installFaultPlan(plan);
    plan->setRecordLimit(2);
    auto tooMany = store.modify({CloudStore::item("a", 1), CloudStore::item("b", 2), CloudStore::item("c", 3)});
    ASSERT_TRUE(tooMany.error);
    EXPECT_EQ(tooMany.error->code, 27);
    EXPECT_EQ(tooMany.error->serverErrorDescription(), std::nullopt); // the engine halves the batch
    EXPECT_FALSE(store.fetch("a"));
    EXPECT_FALSE(store.modify({CloudStore::item("a", 1), CloudStore::item("b", 2)}).error);
    plan->setRecordLimit(std::nullopt);

    plan->setRecordByteLimit(1000);
    Record large = CloudStore::item("large", 1);
    large.set("fullHtmlContent", std::string(1000, 'x'));
    auto alone = store.modify({large});
    ASSERT_TRUE(alone.error);
    EXPECT_EQ(alone.error->code, 27);
    EXPECT_EQ(alone.error->serverErrorDescription(), "record too large"); // the engine skips it
    EXPECT_EQ(alone.perRecord.at("large").error().serverErrorDescription(), "record too large");

    auto mixed = store.modify({large, CloudStore::item("small", 2)});
    ASSERT_TRUE(mixed.error);
    EXPECT_EQ(mixed.error->code, 2);
    EXPECT_EQ(mixed.error->errorFor(CloudStore::id("large"))->code, 27);
    EXPECT_FALSE(store.fetch("large"));
    EXPECT_TRUE(store.fetch("small"));
}

TEST_P(FaultPlanTest, LatencyRunsOnTheInjectedClock) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    store.database->installFaultPlan(plan);
    plan->setLatency(std::chrono::seconds(2));

    auto operation =
        std::make_shared<ModifyRecordsOperation>(std::vector{CloudStore::item("a", 1)}, std::vector<RecordId>{});
    std::atomic<bool> completed = false;
    operation->onCompleted = [&](auto, auto, auto) { completed = true; };
    store.database->add(operation);
    ASSERT_TRUE(test::runMainUntil([&] { return clock.waiting() == 1; }));
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_FALSE(completed);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::drainCloud());
    EXPECT_TRUE(completed);
    plan->setLatency({});
}

TEST_P(FaultPlanTest, NetworkOffFailsOperationsAndTheAccountCheck) {
    store.database->installFaultPlan(plan);
    plan->setNetworkOff(true);
    EXPECT_EQ(runOne(OperationKind::modifyRecords)->code, 3);
    EXPECT_EQ(runOne(OperationKind::query)->code, 3);
    std::optional<AccountStatus> status;
    std::optional<CloudError> statusError;
    store.container->accountStatus([&](AccountStatus given, std::optional<CloudError> error) {
        status = given;
        statusError = std::move(error);
    });
    ASSERT_TRUE(test::drainCloud());
    EXPECT_EQ(status, AccountStatus::couldNotDetermine);
    ASSERT_TRUE(statusError);
    EXPECT_EQ(statusError->code, 3);

    plan->setNetworkOff(false);
    EXPECT_FALSE(runOne(OperationKind::modifyRecords));
}

TEST_P(FaultPlanTest, APlanChangesNothingUntilInstalledAndAfterRemoval) {
    plan->failNext(OperationKind::modifyRecords, 5, CloudError::make(CloudErrorCode::internalError));
    plan->setNetworkOff(true);
    plan->setRecordLimit(0);
    EXPECT_FALSE(runOne(OperationKind::modifyRecords));
    store.database->installFaultPlan(plan);
    EXPECT_TRUE(runOne(OperationKind::modifyRecords));
    store.database->installFaultPlan(nullptr);
    EXPECT_FALSE(runOne(OperationKind::modifyRecords));
    EXPECT_FALSE(runOne(OperationKind::query));
    store.database->installFaultPlan(FaultPlan::create()); // installed but empty: inert
    EXPECT_FALSE(runOne(OperationKind::fetchZoneChanges));
}

INSTANTIATE_TEST_SUITE_P(Backends, FaultPlanTest, ::testing::Values(test::StoreKind::embedded, test::StoreKind::remote),
                         test::storeKindName);

} // namespace
} // namespace tarvel::cloud
