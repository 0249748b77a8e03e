/*
 * Runs the cloud engines against a test account and container, covering preparation, account
 * status and the sync state kept in the account's data. Creating an engine already starts a
 * preparation, so tests settle the cloud before looking at zones or installing faults. Preparing
 * checks the account, fetches the zone and saves it if needed; fault plans make chosen steps fail.
 * Tokens and the initial fetch point are written inside a write on the store's writer and read
 * back through the engine or from the user row.
 */
#include <limits>

#include "platform/cloud/FaultPlan.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/CoreCloud.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"

namespace tarvel::test {
namespace {

using cloud::AccountStatus;
using cloud::ChangeToken;
using services::CoreCloud;
using services::CoreCloudFeeds;
using services::CoreCloudLater;

class CoreCloudTest : public CloudEngineTest {};

// What a prepare() reported, once its chain has run.
std::optional<bool> prepared(CoreCloud& engine) {
    // Empty means the completion has not run, which differs from false, so callers comparing with
    // false also prove that it was called. Shared ownership keeps the slot valid if the completion
    // comes after this function returns.
    auto result = std::make_shared<std::optional<bool>>();
    engine.prepare([result](bool ok) { *result = ok; });
    settleCloud();
    return *result;
}

TEST_F(CoreCloudTest, EachKindOpensItsOwnContainerAndSharesOnlyTheBatchValues) {
    // The fixture's own delegate stands for the read-later user, so the feeds engine needs one for
    // the feeds user. The zone name follows the delegate's user.
    auto feedsDelegate = std::make_shared<CloudTestDelegate>(m_feedsUser->id());
    auto feeds = CoreCloudFeeds::create(feedsDelegate);
    auto later = CoreCloudLater::create(m_delegate);
    auto secondLater = CoreCloudLater::create(m_delegate);
    // No test code calls prepare here; the zones checked below come from the preparation that
    // creation starts.
    settleCloud();

    EXPECT_EQ(feeds->container()->identifier(), "iCloud.com.tarvelapp.feeds");
    EXPECT_EQ(later->container()->identifier(), "iCloud.com.tarvelapp.4");
    EXPECT_EQ(feeds->zone().name, "Cloud/default");
    EXPECT_EQ(later->zone().name, "ReadLater/default");
    // Each zone lives in its own kind's store only.
    EXPECT_TRUE(zoneExists(feeds->database(), feeds->zone()));
    EXPECT_FALSE(zoneExists(feeds->database(), later->zone()));
    EXPECT_TRUE(zoneExists(later->database(), later->zone()));
    EXPECT_FALSE(zoneExists(later->database(), feeds->zone()));

    // Two engines of one kind keep their own tokens and logs.
    later->setUpdatedToken(ChangeToken{later->zone(), 1, 7});
    EXPECT_FALSE(secondLater->updatedToken());
    // Handling an error adds it to the log of this engine alone. The log is read on main below.
    later->handle(cloud::CloudError::make(cloud::CloudErrorCode::zoneBusy));
    onMain([&] {
        EXPECT_EQ(later->errors().size(), 1u);
        EXPECT_TRUE(secondLater->errors().empty());
    });

    // The batch values are the process's.
    CoreCloud::batchSize = 200;
    EXPECT_EQ(CoreCloudFeeds::batchSize.load(), 200);
    EXPECT_EQ(CoreCloudLater::batchSize.load(), 200);
    // The value is static and outlives the test, so it is put back for the tests that run after
    // this one in the same process.
    CoreCloud::batchSize = CoreCloud::kDefaultBatchSize;
}

TEST_F(CoreCloudTest, WithoutAnAccountPrepareFailsAndTheDelegateHearsOnlyChanges) {
    // The account state has to be written before the engine exists, because creation already asks
    // for it.
    writeCloudAccount(AccountStatus::noAccount);
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    EXPECT_EQ(m_delegate->statusChanges, 1); // the first answer
    // Ready and available are separate: the engine is ready once the status is known, even when
    // the answer is that there is no account.
    EXPECT_TRUE(engine->isReady());
    EXPECT_FALSE(engine->isCloudAvailable());

    EXPECT_EQ(prepared(*engine), false);
    EXPECT_EQ(m_delegate->statusChanges, 1); // still no account: no news
    EXPECT_FALSE(zoneExists(engine->database(), engine->zone()));
    EXPECT_FALSE(engine->cloudUser());

    writeCloudAccount(AccountStatus::available);
    EXPECT_EQ(prepared(*engine), true);
    // The count goes 1, 1, 2: the first answer, an unchanged one that stays silent, and the switch
    // to an available account.
    EXPECT_EQ(m_delegate->statusChanges, 2);
    EXPECT_TRUE(engine->isCloudAvailable());
    EXPECT_TRUE(zoneExists(engine->database(), engine->zone()));
    ASSERT_TRUE(engine->cloudUser());
    EXPECT_EQ(engine->cloudUser()->name, "_0123456789abcdef0123456789abcdef");
}

TEST_F(CoreCloudTest, AnExistingZoneIsNotSavedAgain) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    ASSERT_TRUE(zoneExists(engine->database(), engine->zone()));

    // A zone save would use up this fault; it is still there for the next one.
    auto plan = cloud::FaultPlan::create();
    // The plan fails one zone save and then is spent. Had the preparation saved the zone, the
    // manual save below would succeed and leave the error empty.
    plan->failNext(cloud::OperationKind::modifyZones, 1, cloud::CloudError::make(cloud::CloudErrorCode::zoneBusy));
    engine->database()->installFaultPlan(plan);
    EXPECT_EQ(prepared(*engine), true);

    auto save =
        std::make_shared<cloud::ModifyZonesOperation>(std::vector{engine->zone()}, std::vector<cloud::ZoneId>{});
    std::optional<cloud::CloudError> error;
    save->onCompleted = [&](auto, auto, std::optional<cloud::CloudError> e) { error = std::move(e); };
    engine->database()->add(save);
    // The completion writes to a local by reference, so the worker must be drained before the
    // result is read and before the test leaves its scope.
    ASSERT_TRUE(drainCloudWorker());
    ASSERT_TRUE(error);
    // 23 is the numeric code of the zoneBusy error put into the plan, so this is the planned
    // failure and no other.
    EXPECT_EQ(error->code, 23);
}

TEST_F(CoreCloudTest, AFailedZoneFetchStillSavesTheZoneAndCompletesTrue) {
    writeCloudAccount(AccountStatus::noAccount); // the launch's preparation stops before the zone
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    writeCloudAccount(AccountStatus::available);

    auto plan = cloud::FaultPlan::create();
    // A failed fetch leaves it unknown whether the zone exists. The engine then saves it anyway,
    // and the zone is there afterwards.
    plan->failNext(cloud::OperationKind::fetchZones, 1, cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
    engine->database()->installFaultPlan(plan);
    EXPECT_EQ(prepared(*engine), true);
    EXPECT_TRUE(zoneExists(engine->database(), engine->zone()));

    // A failing save too still completes true; the zone is then missing until a later preparation.
    auto other = std::make_shared<CloudTestDelegate>(m_feedsUser->id());
    writeCloudAccount(AccountStatus::noAccount);
    auto feeds = CoreCloudFeeds::create(other);
    settleCloud();
    writeCloudAccount(AccountStatus::available);
    auto failing = cloud::FaultPlan::create();
    failing->failNext(cloud::OperationKind::fetchZones, 1,
                      cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
    failing->failNext(cloud::OperationKind::modifyZones, 1,
                      cloud::CloudError::make(cloud::CloudErrorCode::serviceUnavailable));
    feeds->database()->installFaultPlan(failing);
    // True from a preparation therefore says that the account was usable, not that the zone
    // exists. Code that needs the zone cannot rely on this result alone.
    EXPECT_EQ(prepared(*feeds), true);
    EXPECT_FALSE(zoneExists(feeds->database(), feeds->zone()));
}

TEST_F(CoreCloudTest, AGoneEngineCompletesItsPreparationFalse) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    // The status answer waits on the clock until the engine is gone.
    platform::ManualClock clock;
    // The override must be in place before the plan's latency starts, so that the wait hangs on
    // this clock and not on real time.
    platform::ClockOverride useClock(clock);
    auto plan = cloud::FaultPlan::create();
    plan->setLatency(std::chrono::seconds(1));
    engine->database()->installFaultPlan(plan);
    auto result = std::make_shared<std::optional<bool>>();
    engine->prepare([result](bool ok) { *result = ok; });
    // One waiter means that the status request is parked on the clock. Dropping the engine earlier
    // could miss the case being tested, a reply that arrives after the engine is gone.
    ASSERT_TRUE(runMainUntil([&] { return clock.waiting() == 1; }));
    engine.reset();
    clock.advance(std::chrono::seconds(1));
    settleCloud();
    // The completion still has to run with false; an empty result would mean that the caller was
    // left waiting.
    EXPECT_EQ(*result, false);
}

TEST_F(CoreCloudTest, TheAccountCheckAnswersOnMainWithTheTexts) {
    struct StatusCase {
        AccountStatus status;
        bool ok;
        std::optional<std::string> message;
    };
    // Two statuses share this text: the one that could not be determined and the temporary outage.
    const std::string tryAgain =
        "An error occurred during an attempt to retrieve the account status. Please try again.";
    const StatusCase cases[] = {
        {AccountStatus::available, true, std::nullopt},
        {AccountStatus::noAccount, false,
         "Cloud Sync on this computer is currently not available. Please make sure that:\n\n\u2192 The sync server "
         "in the account's settings is running\n\n\u2192 Its user name and password are right\n"},
        {AccountStatus::restricted, false, "The Cloud Sync account is not available. The sync server denied access."},
        {AccountStatus::couldNotDetermine, false, tryAgain},
        {AccountStatus::temporarilyUnavailable, false, tryAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        writeCloudAccount(c.status);
        struct Answer {
            bool ok = false;
            std::optional<std::string> message;
            bool onMain = false;
            bool arrived = false;
        };
        // The answer is shared with the callback, so a late reply after a failed wait writes to
        // live memory instead of a dead stack frame.
        auto answer = std::make_shared<Answer>();
        CoreCloud::accountStatus([answer](bool ok, std::optional<std::string> message) {
            *answer = {ok, std::move(message), platform::MainQueue::isCurrent(), true};
        });
        // The reply is delivered on main, which this test occupies, so main has to be pumped until
        // it arrives; a plain blocking wait would hold it up.
        ASSERT_TRUE(runMainUntil([&] { return answer->arrived; }));
        EXPECT_TRUE(answer->onMain);
        EXPECT_EQ(answer->ok, c.ok);
        EXPECT_EQ(answer->message, c.message);
    }
}

TEST_F(CoreCloudTest, TokensRoundTripThroughTheAccountData) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    // The two tokens differ only in their last number, 41 against 12, so storing one under the
    // other's key would show.
    const ChangeToken committed{engine->zone(), 3, 41};
    const ChangeToken initial{engine->zone(), 3, 12};
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) {
        engine->setToken(committed);
        engine->setInitialSyncToken(initial);
    });
    EXPECT_EQ(engine->token(), committed);
    EXPECT_EQ(engine->initialSyncToken(), initial);
    auto stored = Store::realm()->object<User>(m_laterUser->id())->dataValue("token");
    ASSERT_TRUE(stored);
    // The encoded token must be a single line, since a stored token with a line break in it is
    // refused on reading.
    EXPECT_EQ(stored->find('\n'), std::string::npos);

    // Setting no token removes the entry instead of storing an empty one, and leaves the initial
    // sync token as it was.
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) { engine->setToken(std::nullopt); });
    EXPECT_FALSE(Store::realm()->object<User>(m_laterUser->id())->dataValue("token"));
    EXPECT_EQ(engine->initialSyncToken(), initial);
}

TEST_F(CoreCloudTest, AStoredTokenThatDoesNotDecodeReadsAsNone) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    std::string valid;
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) {
        engine->setToken(ChangeToken{engine->zone(), 1, 5});
        valid = *m_delegate->user()->dataValue("token");
    });
    // Base64 works in groups of four characters, so cutting or adding four keeps the length
    // plausible. Such a text has to be refused by stricter checks than its length.
    const std::string damaged[] = {
        "not base64 at all!",
        valid.substr(0, valid.size() - 4),           // cut short
        "Zm9vYmFy",                                  // base64, but not a token
        valid.substr(0, 8) + "\n" + valid.substr(8), // GLib would skip the break and read it
        valid + "AAAA",
    };
    for (const auto& text : damaged) {
        SCOPED_TRACE(text);
        // The text goes straight into the user's data, past the engine's setter, which would write
        // only well-formed tokens.
        write([&] { Store::realm()->object<User>(m_laterUser->id())->setDataValue(std::string_view(text), "token"); });
        EXPECT_FALSE(engine->token());
    }
}

TEST_F(CoreCloudTest, WithoutAnAccountRowTheSettersWriteNothing) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    // The delegate now reports no user, though the row stays in the store. That lets the test look
    // at the row afterwards and see that nothing was written.
    m_delegate->userGone = true;
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) {
        engine->setToken(ChangeToken{engine->zone(), 1, 5});
        engine->setInitialSyncToken(ChangeToken{engine->zone(), 1, 2});
        engine->saveInitialFetchData();
    });
    EXPECT_FALSE(engine->token());
    m_delegate->userGone = false;
    auto user = Store::realm()->object<User>(m_laterUser->id());
    EXPECT_FALSE(user->dataValue("token"));
    EXPECT_FALSE(user->dataValue("initial-sync-token"));
    EXPECT_FALSE(user->dataValue("initial-fetch"));
}

TEST_F(CoreCloudTest, TheInitialFetchPointIsStoredAsJSONOrNotAtAll) {
    auto engine = CoreCloudLater::create(m_delegate);
    settleCloud();
    CoreCloud::InitialFetch point{"dG9rZW4=", {{"Item", 1700000000.5}, {"Setting", 12}}};
    // Setting the point keeps it in the engine; it reaches the user's data when it is saved, which
    // happens inside a write.
    engine->setInitialFetchData(point);
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) { engine->saveInitialFetchData(); });
    auto stored = Store::realm()->object<User>(m_laterUser->id())->dataValue("initial-fetch");
    ASSERT_TRUE(stored);
    EXPECT_EQ(CoreCloud::InitialFetch::fromJSON(*stored), point);

    // A point that cannot be written clears the old one rather than leave a stale resume point behind.
    point.timestamps["Item"] = std::numeric_limits<double>::quiet_NaN();
    engine->setInitialFetchData(point);
    Store::IO::writer()->performAndWait(true, [&](platform::Database&) { engine->saveInitialFetchData(); });
    EXPECT_FALSE(Store::realm()->object<User>(m_laterUser->id())->dataValue("initial-fetch"));
}

TEST(CoreCloudInitialFetch, ReadsOnlyWhatItWrites) {
    struct JSONCase {
        std::string_view text;
        std::optional<CoreCloud::InitialFetch> fetch;
    };
    // Timestamps are required, even if empty, while the token is optional. A value of the wrong
    // kind, such as "2.5" as text, rejects the whole point rather than dropping one entry.
    const JSONCase cases[] = {
        {R"({"timestamps":{}})", CoreCloud::InitialFetch{}},
        {R"({"token":"abc","timestamps":{"Item":2.5}})", CoreCloud::InitialFetch{"abc", {{"Item", 2.5}}}},
        {R"({"token":"abc"})", std::nullopt},
        {R"({"timestamps":{"Item":"2.5"}})", std::nullopt},
        {R"({"token":3,"timestamps":{}})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"{\"timestamps\":", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CoreCloud::InitialFetch::fromJSON(c.text), c.fetch);
    }
    // These bytes are not valid UTF-8, so they cannot go into a JSON string and the conversion
    // gives nothing.
    EXPECT_FALSE((CoreCloud::InitialFetch{std::string("\xff\xfe"), {}}.json()));
}

} // namespace
} // namespace tarvel::test
