#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "extensions/readlater/CloudLater.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/http/URLError.h"

namespace tarvel::ext {
namespace {

using cloud::CloudError;
using cloud::CloudErrorCode;

bool drainCloudLaterWorker() {
    auto done = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([done] { done->signal(); });
    return done->waitFor(std::chrono::seconds(30));
}

class CloudLaterTest : public testing::Test {
protected:
    void SetUp() override {
        const auto path = cloud::Container::accountPath();
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << R"({"status": 1, "userRecordName": "_0123456789abcdef0123456789abcdef"})";
        m_container = cloud::Container::create(std::string(kReadLaterContainer));
    }

    void makeZone() {
        auto operation = std::make_shared<cloud::ModifyZonesOperation>(
            std::vector{cloud::ZoneId{std::string(kReadLaterZone)}}, std::vector<cloud::ZoneId>{});
        m_container->privateDatabase()->add(operation);
        ASSERT_TRUE(drainCloudLaterWorker());
    }

    std::shared_ptr<CloudLater> makeCloud() {
        return std::make_shared<CloudLater>(m_container, cloud::ZoneId{std::string(kReadLaterZone)});
    }

    // Saves one record and counts the completions, which must come once.
    struct Outcome {
        std::atomic<int> calls = 0;
        bool success = false;
        std::optional<CloudError> error;
    };
    static std::shared_ptr<Outcome> save(CloudLater& cloud, const std::string& name) {
        auto outcome = std::make_shared<Outcome>();
        cloud::Record record("RLStream", {name, cloud.zone()});
        record.set("title", name);
        cloud.save(record, [outcome](bool success, std::optional<CloudError> error) {
            outcome->success = success;
            outcome->error = std::move(error);
            ++outcome->calls;
        });
        return outcome;
    }

    std::shared_ptr<cloud::Container> m_container;
};

TEST(CloudLaterErrors, SuccessAndNoInternetByCode) {
    struct CodeCase {
        std::optional<int> code;
        bool success;
    };
    const CodeCase cases[] = {{std::nullopt, true}, {2, true},   {11, true},  {14, true}, {19, true},  {35, true},
                              {1, false},           {3, false},  {4, false},  {9, false}, {20, false}, {25, false},
                              {26, false},          {27, false}, {36, false}, {0, false}, {99, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code ? *c.code : -1);
        std::optional<CloudError> error;
        if (c.code)
            error = CloudError{.code = *c.code};
        EXPECT_EQ(cloudSaveSucceeded(error), c.success);
    }

    EXPECT_TRUE(isNoInternetConnection(CloudError::make(CloudErrorCode::networkUnavailable)));
    EXPECT_FALSE(isNoInternetConnection(CloudError::make(CloudErrorCode::networkFailure)));
    EXPECT_TRUE(isNoInternetConnection(platform::urlError(platform::URLErrorCode::notConnectedToInternet)));
    EXPECT_FALSE(isNoInternetConnection(platform::urlError(platform::URLErrorCode::timedOut)));
    Error otherDomain{.domain = "HTTP", .code = -1009};
    EXPECT_FALSE(isNoInternetConnection(otherDomain)) << "the code counts only in the URL-loading domain";
}

TEST_F(CloudLaterTest, SavesIntoTheProgramsZoneAndNeverMakesIt) {
    auto cloud = makeCloud();
    auto missing = save(*cloud, "a");
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(missing->calls, 1);
    EXPECT_FALSE(missing->success);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code, 26);

    makeZone();
    auto saved = save(*cloud, "a");
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(saved->calls, 1) << "the record's and the operation's callbacks both come, the completion once";
    EXPECT_TRUE(saved->success);
    EXPECT_FALSE(saved->error);
}

TEST_F(CloudLaterTest, AConflictCountsAsSavedAndTheErrorIsHandedOn) {
    makeZone();
    auto plan = cloud::FaultPlan::create();
    plan->failRecords(cloud::OperationKind::modifyRecords,
                      {cloud::RecordError{{"a", {std::string(kReadLaterZone)}}, 14, {}}});
    m_container->privateDatabase()->installFaultPlan(plan);
    auto cloud = makeCloud();
    auto outcome = save(*cloud, "a");
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, 14) << "the record's own error decides, before the operation's partial failure";
}

TEST_F(CloudLaterTest, AWriterGoneBeforeTheAnswerStillCompletesOnceAsAFailure) {
    makeZone();
    auto release = std::make_shared<platform::Semaphore>();
    cloud::postToCloudWorker([release] { release->wait(); }); // holds the save back
    auto cloud = makeCloud();
    auto outcome = save(*cloud, "a");
    cloud.reset();
    release->signal();
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    EXPECT_FALSE(outcome->error) << "the error as received: the store saved it";
}

TEST_F(CloudLaterTest, ASaveThatHangsFailsAfterTheTimeOut) {
    makeZone();
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto plan = cloud::FaultPlan::create();
    plan->setLatency(std::chrono::seconds(30));
    m_container->privateDatabase()->installFaultPlan(plan);
    auto cloud = makeCloud();
    auto outcome = save(*cloud, "a");
    while (clock.waiting() == 0) // the worker has reached the answer's latency
        std::this_thread::yield();
    clock.advance(CloudLater::kTimeout - std::chrono::seconds(1));
    EXPECT_EQ(outcome->calls, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->success);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code, 4);
    EXPECT_FALSE(isNoInternetConnection(*outcome->error)) << "a slow network is not a missing one";

    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(outcome->calls, 1) << "the late answer reports nothing more";
}

TEST_F(CloudLaterTest, BatchesGoOneAfterAnotherAndAHangingOneEndsTheSave) {
    makeZone();
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    auto cloud = makeCloud();
    auto batch = [&](const std::string& name) {
        cloud::Record record("RLStream", {name, cloud->zone()});
        record.set("title", name);
        return std::vector{record};
    };
    auto outcome = std::make_shared<Outcome>();
    auto completion = [outcome](bool success, std::optional<CloudError> error) {
        outcome->success = success;
        outcome->error = std::move(error);
        ++outcome->calls;
    };
    cloud->save(std::vector{batch("a"), batch("b")}, completion);
    ASSERT_TRUE(drainCloudLaterWorker());
    ASSERT_TRUE(drainCloudLaterWorker()); // the second batch is added from the first one's answer
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);

    auto plan = cloud::FaultPlan::create();
    m_container->privateDatabase()->installFaultPlan(plan);
    plan->setLatency(std::chrono::seconds(30));
    auto hung = std::make_shared<Outcome>();
    cloud->save(std::vector{batch("c"), batch("d")}, [hung](bool success, std::optional<CloudError> error) {
        hung->success = success;
        hung->error = std::move(error);
        ++hung->calls;
    });
    while (clock.waiting() == 0) // the worker has reached the first answer's latency
        std::this_thread::yield();
    clock.advance(CloudLater::kTimeout);
    EXPECT_EQ(hung->calls, 1);
    EXPECT_FALSE(hung->success);
    ASSERT_TRUE(hung->error);
    EXPECT_EQ(hung->error->code, 4);
    plan->setLatency({});
    clock.advance(std::chrono::seconds(30));
    ASSERT_TRUE(drainCloudLaterWorker());
    EXPECT_EQ(hung->calls, 1) << "the late answer reports nothing more";
}

} // namespace
} // namespace tarvel::ext
