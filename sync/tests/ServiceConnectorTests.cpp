#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/MainThread.h"
#include "store/Service.h"
#include "store/Store.h"
#include "store/Store_IO.h"
#include "store/User.h"
#include "store/User_Observer.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel {
namespace {

using test::onMain;
using test::TestConnector;
using Calls = std::vector<std::string>;
using Phase = ServiceConnectorSyncPhase;

// What the completions of full syncs received: each one's error, none for a success.
struct Outcomes {
    std::vector<std::optional<Error>> received;
    ServiceConnector::Completion completion() {
        return [this](Result<> result) { received.push_back(result ? std::nullopt : std::optional(result.error())); };
    }
};

// A fresh store with one account of a registered test service, and its connector.
struct Account {
    test::TempStore store;
    std::shared_ptr<TestConnector> connector;

    explicit Account(const std::string& serviceId, const std::string& extId = "1")
        : connector(test::addTestAccount(serviceId, extId)) {}
    // The connector goes first and what its going posts runs out before the store's folder goes with `store`.
    ~Account() {
        test::settleRuns();
        connector.reset();
        test::settleRuns();
    }
    bool isIdle() const { return connector->syncer()->phase() == Phase::none; }
};

TEST(ServiceConnector, TheRegistryMakesOneConnectorPerAccountFromItsServiceClass) {
    int made = 0;
    ServiceConnector::registerClass("Tarvel.ServiceRegistry", [&](const User& user) {
        ++made;
        return ServiceConnector::create<TestConnector>(user);
    });
    auto user = [](const char* id, std::optional<std::string> serviceId) {
        auto account = std::make_shared<User>();
        account->setId(id);
        if (serviceId) {
            auto service = std::make_shared<Service>();
            service->setId(*serviceId);
            account->setService(service);
        }
        return account;
    };
    SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>("Registry/1"); }});
    EXPECT_EQ(ServiceConnector::currentConnector(), nullptr); // never creates one

    auto registered = user("Registry/1", "Registry");
    auto first = userConnector(*registered);
    EXPECT_NE(std::dynamic_pointer_cast<TestConnector>(first), nullptr);
    EXPECT_EQ(userConnector(*registered), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(ServiceConnector::currentConnector(), first);

    // A name read from data only selects among the registered classes; anything else gets a plain connector.
    for (auto serviceId : {std::optional<std::string>("NoSuchService"), std::optional<std::string>()}) {
        auto other = user("Other/1", serviceId);
        auto plain = userConnector(*other);
        EXPECT_EQ(std::dynamic_pointer_cast<TestConnector>(plain), nullptr);
        EXPECT_NE(userConnector(*other), plain) << "a plain connector is not kept";
        EXPECT_FALSE(plain->hasMaxArchiveAge());
    }
    SyncEnvironment::install({});
}

TEST(ServiceConnector, AFullSyncWalksEveryPhaseThenSendsTheEditsOnce) {
    Account account("Walk");
    Outcomes outcomes;
    onMain([&] { EXPECT_TRUE(account.connector->sync(outcomes.completion())); });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("end edits") == 1 && account.isIdle(); }));
    test::drainMain();
    EXPECT_EQ(account.connector->calls(),
              (Calls{"prepare", "edit", "fetch", "clean", "end full", "prepare", "edit", "end edits"}));
    ASSERT_EQ(outcomes.received.size(), 1u);
    EXPECT_EQ(outcomes.received[0], std::nullopt);
    // The run ended only after the clean step's writes were committed, so what it wrote is there for the completion.
    EXPECT_TRUE(Store::realm()->object<User>("Walk/1")->lastSync().has_value());
}

TEST(ServiceConnector, AnAccountWithoutAServiceClassFailsItsFullSyncWithoutAnError) {
    test::TempStore store;
    test::addAccount("Unregistered", "1");
    auto connector = userConnector(*Store::realm()->object<User>("Unregistered/1"));
    Outcomes outcomes;
    onMain([&] { connector->sync(outcomes.completion()); });
    ASSERT_TRUE(test::runMainUntil([&] { return !outcomes.received.empty(); }));
    test::drainMain();
    EXPECT_EQ(outcomes.received, (std::vector<std::optional<Error>>{silentFailure()}));
    EXPECT_EQ(connector->syncer()->phase(), Phase::none);
    EXPECT_EQ(connector->syncer()->generation(), 1u) << "no edit-only run follows a failed sync";
    test::settleRuns();
}

TEST(ServiceConnector, ASecondFullRequestIsRefusedUntilTheFirstEnds) {
    Account account("Twice");
    account.connector->onSyncContent = [](TestConnector&) {}; // held
    Outcomes first, second;
    onMain([&] { account.connector->sync(first.completion()); });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("fetch") == 1; }));
    onMain([&] { EXPECT_FALSE(account.connector->sync(second.completion())); });
    EXPECT_EQ(second.received, (std::vector<std::optional<Error>>{alreadySyncingError()}));
    EXPECT_TRUE(first.received.empty());

    account.connector->syncDidFinish(true, std::nullopt);
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("end edits") == 1; }));
    EXPECT_EQ(first.received, (std::vector<std::optional<Error>>{std::nullopt}));
}

TEST(ServiceConnector, AFullRequestDuringAnEditOnlyRunWidensIt) {
    Account account("Widen");
    account.connector->onEdit = [](TestConnector&) {}; // held
    onMain([&] { account.connector->syncer()->start(false); });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("edit") == 1; }));
    Outcomes outcomes;
    onMain([&] { EXPECT_TRUE(account.connector->sync(outcomes.completion())); });
    std::thread([&] { account.connector->editDidFinish(true, std::nullopt); }).join();
    ASSERT_TRUE(test::runMainUntil([&] { return !outcomes.received.empty(); }));
    EXPECT_EQ(account.connector->count("fetch"), 1);
    EXPECT_EQ(outcomes.received[0], std::nullopt);
}

TEST(ServiceConnector, LateAndRepeatedStepReportsChangeNothing) {
    Account account("Late");
    account.connector->onSyncContent = [](TestConnector& connector) {
        std::thread([&connector] {
            connector.syncDidFinish(true, std::nullopt);
            connector.syncDidFinish(false, unknownError()); // a second report of the same step
        }).detach();
    };
    Outcomes outcomes;
    onMain([&] { account.connector->sync(outcomes.completion()); });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("end edits") == 1 && account.isIdle(); }));
    test::drainMain();
    EXPECT_EQ(outcomes.received, (std::vector<std::optional<Error>>{std::nullopt}));

    // After the end, reports of every step arrive: none may start a phantom run.
    account.connector->prepareDidFinish(true, std::nullopt);
    account.connector->editDidFinish(true, std::nullopt);
    account.connector->syncDidFinish(true, std::nullopt);
    account.connector->cleanDidFinish();
    test::drainMain();
    EXPECT_TRUE(account.isIdle());
    EXPECT_EQ(account.connector->count("prepare"), 2);
}

TEST(ServiceConnector, CancellingAFullRunCallsTheCancelAndTheEndOnce) {
    Account account("Cancel");
    account.connector->onSyncContent = [](TestConnector&) {}; // held
    Outcomes outcomes;
    onMain([&] { account.connector->sync(outcomes.completion()); });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("fetch") == 1; }));
    onMain([&] { account.connector->syncer()->cancel(); });
    account.connector->syncDidFinish(true, std::nullopt); // the held step answers too late
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("end full") == 1; }));
    test::settleRuns();
    EXPECT_EQ(account.connector->count("cancel"), 1);
    EXPECT_EQ(account.connector->count("end full"), 1);
    EXPECT_EQ(account.connector->count("prepare"), 1) << "no edit-only run follows a cancelled sync";
    EXPECT_EQ(outcomes.received, (std::vector<std::optional<Error>>{silentFailure()}));
    EXPECT_TRUE(account.isIdle());
}

TEST(ServiceConnector, AFailedFetchEndsTheRunWithItsErrorAndASilentFailureWithNone) {
    struct Case {
        const char* name;
        Error reported;
        Error received;
        std::optional<Error> kept; // what the run holds as its error, and the interface would show
    };
    const Case cases[] = {
        {"a service error", unknownError(), unknownError(), unknownError()},
        {"no error of its own", silentFailure(), silentFailure(), std::nullopt},
        // Until the sign-in prompt exists the waiting step ends as declined, so the run cannot wait for ever.
        {"the sign-in error", unableToSignInError(), userCancelledError(), userCancelledError()},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Account account("Failing", std::to_string(++n));
        account.connector->onSyncContent = [error = c.reported](TestConnector& connector) {
            connector.syncDidFinish(false, error);
        };
        Outcomes outcomes;
        onMain([&] { account.connector->sync(outcomes.completion()); });
        ASSERT_TRUE(test::runMainUntil([&] { return !outcomes.received.empty(); }));
        test::drainMain();
        EXPECT_EQ(outcomes.received, (std::vector<std::optional<Error>>{c.received}));
        EXPECT_EQ(account.connector->endError(), c.kept);
        EXPECT_EQ(account.connector->count("prepare"), 1);
        EXPECT_TRUE(account.isIdle());
    }
}

// A page's store as a fetch queues it: two unread ids set for the run, then a block on the writer that waits for the
// gate and reads how many ids the run's sets still hold.
void queueStoreReadingTheSets(TestConnector& connector, std::shared_future<void> gate, std::atomic<bool>& stored,
                              std::size_t& unreadSeen) {
    connector.syncer()->setUnreadItemIds({"a", "b"});
    Store::IO::writer()->perform(true, [&connector, gate = std::move(gate), &stored, &unreadSeen](platform::Database&) {
        ASSERT_EQ(gate.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        unreadSeen = connector.syncer()->unreadItemIdsSet().size();
        stored = true;
    });
}

// A fetch queues its pages' stores on the writer, which read the run's sets; a failure reported meanwhile ends the
// run, whose reset replaces those sets, only after them.
TEST(ServiceConnector, AFailedFetchEndsAfterThePagesItQueuedAreStored) {
    Account account("Queued");
    std::promise<void> opened;
    std::atomic<bool> stored = false;
    std::size_t unreadSeen = 0;
    account.connector->onSyncContent = [&](TestConnector& connector) {
        queueStoreReadingTheSets(connector, opened.get_future().share(), stored, unreadSeen);
        connector.syncDidFinish(false, unknownError());
        platform::MainQueue::async([&] { opened.set_value(); }); // after the failure's own hop, had it gone straight
    };
    std::optional<bool> storedAtEnd;
    onMain([&] { account.connector->sync([&](Result<>) { storedAtEnd = stored.load(); }); });
    ASSERT_TRUE(test::runMainUntil([&] { return storedAtEnd.has_value() && stored; }));
    test::settleRuns();
    EXPECT_TRUE(*storedAtEnd) << "the run ended while a page's store was still queued";
    EXPECT_EQ(unreadSeen, 2u) << "the store read the sets after the run's reset";
}

// A cancel stops the run at once, but its end resets the sets that the stores it already queued still read: that
// end, and a run asked for meanwhile, come after those stores.
TEST(ServiceConnector, ACancelledRunEndsAfterThePagesItQueuedAreStored) {
    Account account("CancelQueued");
    std::promise<void> opened;
    std::atomic<bool> stored = false;
    std::size_t unreadSeen = 0;
    account.connector->onSyncContent = [&](TestConnector& connector) {
        queueStoreReadingTheSets(connector, opened.get_future().share(), stored, unreadSeen);
    };
    std::vector<bool> storedAtEnd;
    Outcomes cancelled;
    Outcomes next;
    onMain([&] {
        account.connector->sync([&, report = cancelled.completion()](Result<> result) {
            storedAtEnd.push_back(stored.load());
            report(std::move(result));
        });
    });
    ASSERT_TRUE(test::runMainUntil([&] { return account.connector->count("fetch") == 1; }));
    onMain([&] {
        account.connector->syncer()->cancel();
        EXPECT_TRUE(account.connector->syncer()->isStopped());
        EXPECT_FALSE(account.connector->syncer()->isSyncing());
        account.connector->onSyncContent = nullptr; // the next run's fetch succeeds
        EXPECT_TRUE(account.connector->sync(next.completion()));
    });
    test::drainMain();
    opened.set_value();
    ASSERT_TRUE(test::runMainUntil([&] { return !cancelled.received.empty() && !next.received.empty(); }));
    test::settleRuns();
    EXPECT_EQ(unreadSeen, 2u) << "the store read the sets after the cancelled run's reset";
    EXPECT_EQ(storedAtEnd, (std::vector<bool>{true})) << "the run ended while a page's store was still queued";
    EXPECT_EQ(cancelled.received, (std::vector<std::optional<Error>>{silentFailure()}));
    EXPECT_EQ(next.received, (std::vector<std::optional<Error>>{std::nullopt})) << "the run asked for meanwhile";
    EXPECT_EQ(account.connector->count("cancel"), 1);
    EXPECT_EQ(account.connector->count("fetch"), 2);
}

// The account keeps how its last full sync failed for the sidebar and its row, past the run's reset: a failure with
// an error sets it, one without an error leaves it, and the first good sync clears it. Its observer sees it when the
// run's end is announced.
TEST(ServiceConnector, TheLastFailedSyncsErrorStaysUntilASyncSucceeds) {
    Account account("Kept");
    const auto unreachable = platform::urlError(platform::URLErrorCode::cannotConnectToHost);
    std::optional<Error> next = unreachable;
    account.connector->onSyncContent = [&](TestConnector& connector) {
        const auto error = next;
        platform::WorkQueue::background().add(
            [&connector, error, self = connector.shared_from_this()] { connector.syncDidFinish(!error, error); });
    };
    std::shared_ptr<User::Observer> observer;
    onMain([&] {
        observer = User::Observer::create("Kept/1");
        observer->observe([](StoreObject<User>&) {});
    });
    const auto syncOnce = [&] {
        Outcomes outcomes;
        onMain([&] { account.connector->sync(outcomes.completion()); });
        ASSERT_TRUE(test::runMainUntil([&] { return !outcomes.received.empty() && account.isIdle(); }));
        test::settleRuns();
    };

    syncOnce();
    EXPECT_EQ(account.connector->lastSyncError(), unreachable);
    ASSERT_TRUE(test::runMainUntil([&] { return observer->data().syncError == unreachable; }));
    next = silentFailure();
    syncOnce();
    EXPECT_EQ(account.connector->lastSyncError(), unreachable) << "a failure without an error says nothing new";
    next = std::nullopt;
    syncOnce();
    EXPECT_EQ(account.connector->lastSyncError(), std::nullopt);
    ASSERT_TRUE(test::runMainUntil([&] { return !observer->data().syncError; }));
    onMain([&] { observer.reset(); });
}

// A removed account's connector goes with it: an account added again under the same id gets a new one, with nothing
// of the old one's state.
TEST(ServiceConnector, RemovingAnAccountDropsItsConnector) {
    Account account("Removed");
    const std::weak_ptr<ServiceConnector> first = account.connector;
    account.connector->setLastSyncError(unknownError());
    account.connector.reset();
    test::writeAndWait([](platform::Database& database) { User::markDeleted("Removed/1", database, nullptr); });
    test::settleRuns();
    EXPECT_TRUE(first.expired()) << "the registry let the removed account's connector go";
    ASSERT_TRUE(test::runMainUntil([] { return Store::realm()->object<User>("Removed/1") == nullptr; }))
        << "the removed account was purged";
    test::addAccount("Removed", "1");
    auto again = userConnector(*Store::realm()->object<User>("Removed/1"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->lastSyncError(), std::nullopt);
    account.connector = std::dynamic_pointer_cast<TestConnector>(again);
    EXPECT_NE(account.connector, nullptr) << "still of its registered class";
}

// An account of the same id in another store (a test's fresh one) gets a connector of its own, not the one that
// fetched and failed for the first store's account.
TEST(ServiceConnector, AnotherStoresAccountOfTheSameIdGetsItsOwnConnector) {
    std::weak_ptr<ServiceConnector> first;
    {
        Account account("Twice");
        first = account.connector;
        account.connector->setLastSyncError(unknownError());
    }
    Account again("Twice");
    EXPECT_EQ(again.connector->lastSyncError(), std::nullopt);
    test::drainMain();
    EXPECT_TRUE(first.expired()) << "the first store's connector was let go";
}

// What the sidebar says of a failed sync, by the kind of failure; no network at all is "Offline", from the URL
// loading's code and the cloud store's alike.
TEST(ServiceError, AFailedSyncIsNamedInPlainWords) {
    struct Case {
        const char* name;
        Error error;
        std::string text;
    };
    const Case cases[] = {
        {"offline", platform::urlError(platform::URLErrorCode::notConnectedToInternet), "Offline"},
        {"cloud offline", Error{.domain = kCloudErrorDomain, .code = 3}, "Offline"},
        {"connection refused", platform::urlError(platform::URLErrorCode::cannotConnectToHost),
         "Couldn't reach the server"},
        {"timed out", platform::urlError(platform::URLErrorCode::timedOut), "Couldn't reach the server"},
        {"cloud network failure", Error{.domain = kCloudErrorDomain, .code = 4}, "Couldn't reach the server"},
        {"sign-in", unableToSignInError(), "The server refused the password"},
        {"wrong password", wrongCredentialsError(), "The server refused the password"},
        {"cloud not authenticated", Error{.domain = kCloudErrorDomain, .code = 9}, "The server refused the password"},
        {"cloud server not confirmed", Error{.domain = kCloudErrorDomain, .code = kCloudServerUnconfirmedCode},
         "Plain-http server not confirmed: see the account's settings"},
        {"rate limited", serviceError("Too Many Requests", 429), "The sync server is busy"},
        {"a service's failing status", httpStatusError(503), "The server answered with status 503"},
        {"a service's refusal", httpStatusError(403), "The server refused the password"},
        {"an answer past the body cap", platform::urlError(platform::URLErrorCode::dataLengthExceedsMaximum),
         "The server's answer was too large"},
        {"cloud zone busy", Error{.domain = kCloudErrorDomain, .code = 23}, "The sync server is busy"},
        {"anything else", unknownError(), "Couldn't sync"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syncFailureText(c.error), c.text);
        EXPECT_EQ(isOfflineError(c.error), c.text == "Offline");
    }
}

} // namespace
} // namespace tarvel
