#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/FeedEntryItem.h"
#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/dispatch/Semaphore.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "services/cloudrecords/ServiceCloud.h"
#include "services/cloudrecords/SyncingCaption.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Service.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services {
namespace {

using platform::Database;
using test::FakeServer;
using test::writeAndWait;

constexpr const char* kCloudAccount = "Cloud/default";

// The account with its sync-step ends and the records handed to the (still empty) store side counted.
class CountingCloud final : public ServiceCloud {
public:
    using ServiceCloud::ServiceCloud;

    std::atomic<int> prepareEnds = 0;
    std::atomic<int> preparedOk = 0;
    std::atomic<int> streamRecords = 0;
    std::atomic<int> deliveries = 0;
    std::optional<Error> prepareError() const {
        std::lock_guard lock(m_lock);
        return m_prepareError;
    }

    void prepareDidFinish(bool success, std::optional<Error> error) override {
        {
            std::lock_guard lock(m_lock);
            m_prepareError = error;
        }
        preparedOk += success ? 1 : 0;
        ++prepareEnds;
        ServiceCloud::prepareDidFinish(success, std::move(error));
    }

private:
    mutable std::mutex m_lock;
    std::optional<Error> m_prepareError; // m_lock

protected:
    void applyRecords(const std::vector<cloud::Record>& records, bool isLast, RecordApplier applier,
                      std::function<void()> completion, Database& database) override {
        if (applier == &ServiceCloud::applyStreamRecord)
            streamRecords += static_cast<int>(records.size());
        ServiceCloud::applyRecords(records, isLast, applier, std::move(completion), database);
    }
    void applyChanges(const std::vector<CoreCloud::Change>& changes, ChangeFetch& state, std::int64_t countBefore,
                      const std::optional<cloud::ChangeToken>& token, bool finished, std::function<void()> completion,
                      Database& database) override {
        ++deliveries;
        ServiceCloud::applyChanges(changes, state, countBefore, token, finished, std::move(completion), database);
    }
};

// The signed-in cloud user, by record name, as the embedded store reads it.
void writeCloudUser(const std::string& recordName, cloud::AccountStatus status = cloud::AccountStatus::available) {
    const auto path = cloud::Container::accountPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << "{\"status\": " << static_cast<int>(status) << ", \"userRecordName\": \""
                                         << recordName << "\"}";
}

std::string rss(const std::string& title) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title +
           "</title><link>https://site.example/</link><item><title>One</title><guid>1</guid>"
           "<link>https://site.example/1</link><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>"
           "</channel></rss>";
}

class ServiceCloudTest : public testing::Test {
protected:
    void SetUp() override {
        SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>(); },
                                  .currentItemId = [] { return std::optional<std::string>(); }});
        platform::UserDefaults::standard()->removeObject(ServiceCloud::kNeedsUpdateKey);
        writeCloudUser("_0123456789abcdef0123456789abcdef");
        writeAndWait([](Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(ServiceCloud::kServiceId);
            ASSERT_TRUE(database.add(service).has_value());
        });
    }
    void TearDown() override {
        connector.reset();
        test::settleCloud();
        test::settleRuns();
        platform::UserDefaults::standard()->removeObject(ServiceCloud::kNeedsUpdateKey);
        SyncEnvironment::install({});
    }

    struct Added {
        bool success = false;
        std::optional<std::string> userId;
        std::optional<Error> error;
    };
    std::optional<Added> addAccount() {
        auto added = std::make_shared<std::optional<Added>>();
        test::onMain([&] {
            EXPECT_EQ(ServiceCloud::makeAuthController(
                          [added](bool success, std::optional<std::string> id, std::optional<Error> error) {
                              *added = Added{success, std::move(id), std::move(error)};
                              return true;
                          }),
                      nullptr);
        });
        EXPECT_TRUE(test::runMainUntil([&] { return added->has_value(); }));
        return *added;
    }

    // The account, its connector and its prepared engine.
    void makeAccount() {
        ASSERT_TRUE(addAccount().value_or(Added{}).success);
        connector = ServiceCloud::make<CountingCloud>(*Store::realm()->object<User>(kCloudAccount));
        test::settleCloud();
        ASSERT_TRUE(connector->isAuthenticated());
    }

    // A feed row of the account at this address; its stream id.
    std::string addFeed(const std::string& url, bool listed) {
        std::string id;
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kCloudAccount);
            // The id the account's own parse gives the address, so polled articles land on this row.
            auto row = Streamable::fetchOrCreate<Feed>(user, feedExtIdOfURL(url, true), true, database);
            row->setTitle(url);
            row->setListed(listed);
            std::dynamic_pointer_cast<Feed>(row->representedObject())->setUrl(url);
            ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
            id = row->id();
        });
        return id;
    }

    std::vector<std::string> queuedStreamAdds() {
        std::vector<std::string> data;
        auto realm = Store::realm();
        for (const auto& edit : Edit::queue(*realm, *realm->object<User>(kCloudAccount)).objects()) {
            EXPECT_EQ(edit->action(), static_cast<std::int64_t>(Edit::Action::streamAdded));
            data.push_back(edit->data());
        }
        return data;
    }

    void prepare() {
        const int before = connector->prepareEnds;
        platform::WorkQueue::background().add([this] { connector->prepare(); });
        ASSERT_TRUE(test::runMainUntil([&] { return connector->prepareEnds > before; }));
        test::drainWriter();
    }

    // One full run, from main; how it ended. With a manual clock the clock moves on while main waits, so the
    // batch runs' pauses pass.
    Result<> runSyncWithResult(platform::ManualClock* clock = nullptr) {
        auto done = std::make_shared<std::optional<Result<>>>();
        test::onMain([&] { connector->sync([done](Result<> synced) { *done = std::move(synced); }); });
        EXPECT_TRUE(test::runMainUntil(
            [&] {
                if (clock)
                    clock->advance(std::chrono::milliseconds(100));
                return done->has_value();
            },
            std::chrono::seconds(60)));
        test::settleRuns();
        test::settleCloud();
        test::drainWriter();
        return done->has_value() ? **done : Result<>(fail(unknownError()));
    }
    bool runSync() { return runSyncWithResult().has_value(); }

    void saveRecord(const cloud::Record& record) {
        auto operation =
            std::make_shared<cloud::ModifyRecordsOperation>(std::vector{record}, std::vector<cloud::RecordId>{});
        connector->cloud()->database()->add(operation);
        ASSERT_TRUE(test::drainCloudWorker());
    }
    void saveStreamRecord(const std::string& name) {
        cloud::Record record("Stream", {name, connector->cloud()->zone()});
        record.set("f_title", std::string("From elsewhere"));
        record.set("f_listed", std::int64_t{1});
        saveRecord(record);
    }
    // Another device's article of that feed, every key set.
    void saveItemRecord(const std::string& name, const std::string& feed, double published) {
        cloud::Record record("Item", {name, connector->cloud()->zone()});
        record.set("title", "Title " + name);
        record.set("content", std::string("<p>Text</p>"));
        record.set("published", published);
        record.set("feed", "Cloud/default/Feed/" + feed);
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{0});
        saveRecord(record);
    }

    void skipServerRefresh(bool skip) {
        User::Defaults::forUser(*Store::realm()->object<User>(kCloudAccount))
            ->set(platform::PropertyValue(skip), User::Defaults::Key::syncingSkipServerRefresh);
    }

    test::TempStore store;
    test::PresenterInstallation presenter;
    std::shared_ptr<CountingCloud> connector;
};

TEST_F(ServiceCloudTest, TheAccountIsAddedOnceAndASecondAttemptIsRefused) {
    auto first = addAccount();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->success);
    EXPECT_EQ(first->userId, kCloudAccount);
    EXPECT_FALSE(first->error);

    auto second = addAccount();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->success);
    EXPECT_FALSE(second->userId);
    EXPECT_EQ(second->error, accountAlreadyAddedError());
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.presenter->alerts.size() == 1; }));
    EXPECT_EQ(presenter.presenter->texts(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"Account Already Exists",
                   "A Cloud Sync account has already been added to Tarvel. Only one can be used."}}));

    auto realm = Store::realm();
    EXPECT_EQ(realm->query<User>().count(), 1u);
    auto user = realm->object<User>(kCloudAccount);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->title(), "Cloud Sync") << "named apart from the local account's \"Feeds\"";
    EXPECT_EQ(user->username(), "Cloud Sync");
    EXPECT_EQ(user->extId(), "default");
}

TEST_F(ServiceCloudTest, WithoutACloudAccountNothingIsAddedAndTheEnginesMessageIsShown) {
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    auto added = addAccount();
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->success);
    EXPECT_FALSE(added->userId);
    EXPECT_FALSE(added->error);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.presenter->alerts.size() == 1; }));
    const auto& alert = presenter.presenter->alerts.front().alert;
    EXPECT_EQ(alert.message, "Cloud Sync Account Error");
    EXPECT_TRUE(alert.info.starts_with("Cloud Sync on this computer is currently not available.")) << alert.info;
    EXPECT_EQ(alert.ok, "OK");
    EXPECT_FALSE(alert.cancel);
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
}

TEST_F(ServiceCloudTest, APrepareAgainstANewCloudUserQueuesOneStreamAddPerListedFeed) {
    makeAccount();
    const auto a = addFeed("https://a.example/feed", true);
    const auto b = addFeed("https://b.example/feed", true);
    addFeed("https://gone.example/feed", false);
    writeAndWait([](Database& database) {
        auto folder = Streamable::fetchOrCreate<Folder>(database.object<User>(kCloudAccount), "News", true, database);
        folder->setListed(true);
        ASSERT_TRUE(database.add(folder->representedObject()) && database.add(folder));
    });
    auto extId = [](const std::string& id) { return Store::realm()->object<Stream>(id)->extId(); };

    prepare();
    EXPECT_EQ(connector->preparedOk, 1);
    auto queued = queuedStreamAdds();
    std::sort(queued.begin(), queued.end());
    std::vector<std::string> expected{extId(a), extId(b)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(queued, expected);
    EXPECT_EQ(Store::realm()->object<User>(kCloudAccount)->dataValue("id"), "_0123456789abcdef0123456789abcdef");

    // The same cloud user again: nothing new.
    prepare();
    EXPECT_EQ(queuedStreamAdds().size(), 2u);

    // Another cloud user gets every subscription again.
    writeCloudUser("_fedcba9876543210fedcba9876543210");
    prepare();
    EXPECT_EQ(queuedStreamAdds().size(), 4u);
    EXPECT_EQ(Store::realm()->object<User>(kCloudAccount)->dataValue("id"), "_fedcba9876543210fedcba9876543210");

    // Signed out: the step fails, and neither the edits nor the stored user change.
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    prepare();
    EXPECT_EQ(connector->preparedOk, 3);
    EXPECT_EQ(queuedStreamAdds().size(), 4u);
    EXPECT_EQ(Store::realm()->object<User>(kCloudAccount)->dataValue("id"), "_fedcba9876543210fedcba9876543210");
    EXPECT_FALSE(connector->isAuthenticated());
}

TEST_F(ServiceCloudTest, SkippingTheServerRefreshCommitsTheTokenAndPollsNothing) {
    makeAccount();
    FakeServer server;
    server.handle("GET", "/feed", [](const FakeServer::Request&) {
        return FakeServer::Response{200, rss("Feed"), "application/xml", {}};
    });
    const auto feed = addFeed(server.url("/feed"), true);
    writeAndWait([&](Database& database) { database.object<Stream>(feed)->setDataValue("refused", "request-error"); });
    saveStreamRecord("elsewhere");
    platform::UserDefaults::standard()->set(platform::PropertyValue(true), ServiceCloud::kNeedsUpdateKey);
    skipServerRefresh(true);

    ASSERT_TRUE(runSync());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(connector->cloud()->token().has_value());
    EXPECT_FALSE(connector->cloud()->initialSyncToken().has_value());
    // The full stream fetch ran (the flag and the missing token both ask for it), and the flag is gone. It finds
    // the other device's feed and this one's, which the edit phase uploaded first.
    EXPECT_EQ(connector->streamRecords, 2);
    EXPECT_FALSE(platform::UserDefaults::standard()->hasValue(ServiceCloud::kNeedsUpdateKey));
    EXPECT_GE(connector->deliveries, 1);
    // The feed starts the sync without its last error; the entry stays, empty.
    EXPECT_FALSE(Store::realm()->object<Stream>(feed)->dataValue("request-error"));

    // With a committed token and no flag only the changes are fetched.
    ASSERT_TRUE(runSync());
    EXPECT_EQ(connector->streamRecords, 2);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServiceCloudTest, WithoutTheSkipTheListedFeedsArePolledAndTheTokenIsCommittedAfter) {
    makeAccount();
    FakeServer server;
    for (const char* path : {"/a", "/b", "/unlisted"})
        server.handle("GET", path, [path](const FakeServer::Request&) {
            return FakeServer::Response{200, rss(path), "application/xml", {}};
        });
    const auto a = addFeed(server.url("/a"), true);
    const auto b = addFeed(server.url("/b"), true);
    addFeed(server.url("/unlisted"), false);
    skipServerRefresh(false);

    ASSERT_TRUE(runSync());
    std::vector<std::string> paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));
    auto realm = Store::realm();
    for (const auto& id : {a, b})
        EXPECT_EQ(realm->object<Feed>(id)->sortedItems().count(), 1u) << id;
    EXPECT_TRUE(connector->cloud()->token().has_value());
}

TEST_F(ServiceCloudTest, AFailingChangeFetchEndsTheSyncInErrorAndCommitsNoToken) {
    makeAccount();
    skipServerRefresh(true);
    ASSERT_TRUE(runSync());
    const auto committed = connector->cloud()->token();
    ASSERT_TRUE(committed);

    auto plan = std::make_shared<cloud::FaultPlan>();
    plan->failNext(cloud::OperationKind::fetchZoneChanges, 1, cloud::CloudError::make(cloud::CloudErrorCode::zoneBusy));
    connector->cloud()->database()->installFaultPlan(plan);
    auto done = std::make_shared<std::optional<Result<>>>();
    test::onMain([&] { connector->sync([done](Result<> synced) { *done = std::move(synced); }); });
    ASSERT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
    test::settleRuns();
    ASSERT_FALSE(done->value().has_value());
    EXPECT_EQ(done->value().error().domain, "CloudKit");
    EXPECT_EQ(done->value().error().code, static_cast<int>(cloud::CloudErrorCode::zoneBusy));
    EXPECT_EQ(connector->cloud()->token(), committed);
}

TEST_F(ServiceCloudTest, AnArticleTheChangesNameIsFetchedWholeAndAFailedFetchCommitsNoToken) {
    platform::ManualClock clock;
    platform::ClockOverride useClock(clock);
    makeAccount();
    skipServerRefresh(true);
    // A first sync takes the feed from the stream query and its article whole from the initial fetch.
    saveStreamRecord("feed");
    saveItemRecord("first", "feed", 1.7e9);
    ASSERT_TRUE(runSyncWithResult(&clock).has_value());
    auto realm = Store::realm();
    ASSERT_TRUE(realm->object<Item>("Cloud/default/first"));
    EXPECT_EQ(realm->object<Item>("Cloud/default/first")->feed()->extId(), "feed");
    const auto committed = connector->cloud()->token();
    ASSERT_TRUE(committed);

    // Later changes bring only an article's states; one not stored here is fetched whole, and that fetch fails.
    saveItemRecord("later", "feed", 1.7e9 + 60);
    auto plan = cloud::FaultPlan::create();
    plan->failNext(cloud::OperationKind::fetchRecords, 1,
                   cloud::CloudError::make(cloud::CloudErrorCode::serverRejectedRequest));
    connector->cloud()->database()->installFaultPlan(plan);
    auto failed = runSyncWithResult(&clock);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().domain, "CloudKit");
    EXPECT_EQ(failed.error().code, static_cast<int>(cloud::CloudErrorCode::serverRejectedRequest));
    EXPECT_EQ(connector->cloud()->token(), committed);
    EXPECT_FALSE(realm->object<Item>("Cloud/default/later"));

    // The next run fetches the same changes again and succeeds.
    connector->cloud()->database()->installFaultPlan(nullptr);
    ASSERT_TRUE(runSyncWithResult(&clock).has_value());
    auto later = realm->object<Item>("Cloud/default/later");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->title(), "Title later");
    EXPECT_EQ(later->unread(), 1);
    EXPECT_NE(connector->cloud()->token(), committed);
}

TEST_F(ServiceCloudTest, TheStatusLineAndItsCaptionFollowTheAccount) {
    makeAccount();
    EXPECT_EQ(connector->syncingStatusText(), "Initial sync\u2026");
    writeAndWait([](Database& database) { database.object<User>(kCloudAccount)->didSync(1.7e9); });
    EXPECT_EQ(connector->syncingStatusText(), "Syncing\u2026");
    connector->setSyncStatusMessage("Fetched 10 of 20");
    EXPECT_EQ(connector->syncingStatusText(), "Fetched 10 of 20");

    std::vector<std::string> refreshed;
    SyncingCaption::setUpdateHandler([&](const std::string& id) { refreshed.push_back(id); });
    connector->refreshSyncingCaption();
    ASSERT_TRUE(test::runMainUntil([&] { return !refreshed.empty(); }));
    SyncingCaption::setUpdateHandler(nullptr);
    EXPECT_EQ(refreshed, std::vector<std::string>{kCloudAccount});

    // A sync request clears the line before the run starts.
    test::onMain([&] { connector->sync(nullptr); });
    EXPECT_EQ(connector->syncingStatusText(), "Syncing\u2026");
    test::settleRuns();
}

TEST_F(ServiceCloudTest, TheArchiveSettingIsSavedAsARecordAndReadBackForTheForm) {
    makeAccount();
    CloudSettingRecord& form = *connector;
    form.saveSetting(30, "syncing.max-archive");
    ASSERT_TRUE(test::drainCloudWorker());

    std::optional<std::optional<std::int64_t>> stored, missing;
    form.fetchSetting("syncing.max-archive", [&](std::optional<std::int64_t> value) { stored = value; });
    form.fetchSetting("syncing.other", [&](std::optional<std::int64_t> value) { missing = value; });
    ASSERT_TRUE(test::runMainUntil([&] { return stored.has_value() && missing.has_value(); }));
    EXPECT_EQ(*stored, 30);
    EXPECT_EQ(*missing, std::nullopt);

    std::optional<std::optional<cloud::Record>> delivered;
    cloud::Record record("Setting", {"k", connector->cloud()->zone()});
    record.set("intValue", std::string("30"));
    ServiceCloud::deliverSettingValue(record, [&](std::optional<std::int64_t> value) { stored = value; });
    ServiceCloud::deliverSettingRecord(record, [&](std::optional<cloud::Record> value) { delivered = value; });
    ASSERT_TRUE(test::runMainUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(*stored, std::nullopt); // text is no integer
    ASSERT_TRUE(delivered->has_value());
    EXPECT_EQ((*delivered)->string("intValue"), "30");
}

// Two machines of one user on a loopback CouchDB-protocol server: this process's store is machine B, with its
// account file naming the server and its password in its own keychain; machine A is another home (its own account
// file and keychain) that writes the zone's records as its account would.
class ServiceCloudTwoMachinesTest : public ServiceCloudTest {
protected:
    void SetUp() override {
        ServiceCloudTest::SetUp();
        ASSERT_EQ(couch.start(), "");
        const auto bAccount = cloud::Container::accountPath();
        std::ofstream(bAccount, std::ios::trunc)
            << R"({"server": ")" << couch.url() << R"(", "user": ")" << test::CouchServer::kUser << R"("})";
        std::ofstream(homeA.path() / "account.json")
            << R"({"server": ")" << couch.url() << R"(", "user": ")" << test::CouchServer::kUser << R"("})";
        const std::string password = test::CouchServer::kPassword;
        for (const auto& keychain : {keychainA, keychainB})
            ASSERT_TRUE(keychain->add(
                {std::string(cloud::RemoteBackend::kKeychainService), test::CouchServer::kUser, false, {}},
                platform::KeychainBytes(password.begin(), password.end())));
        CoreKeychain::setBackend(keychainB);
        machineA = cloud::Container::create(
                       std::string(CoreCloudFeeds::kContainerIdentifier),
                       std::make_shared<cloud::RemoteBackend>(std::string(CoreCloudFeeds::kContainerIdentifier),
                                                              homeA.path() / "account.json", keychainA))
                       ->privateDatabase();
    }
    void TearDown() override {
        ServiceCloudTest::TearDown();
        CoreKeychain::setBackend(nullptr);
        couch.stop();
    }

    // Machine A's save of these records, as its edit push sends them.
    void saveOnA(std::vector<cloud::Record> records) {
        auto operation =
            std::make_shared<cloud::ModifyRecordsOperation>(std::move(records), std::vector<cloud::RecordId>{});
        std::optional<cloud::CloudError> failure;
        operation->onCompleted = [&](auto, auto, std::optional<cloud::CloudError> error) {
            failure = std::move(error);
        };
        machineA->add(operation);
        ASSERT_TRUE(test::drainCloudWorker());
        ASSERT_FALSE(failure) << failure->description;
    }
    std::optional<cloud::Record> fetchOnA(const std::string& name) {
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(
            std::vector{cloud::RecordId{name, cloud::ZoneId{kCloudAccount}}});
        std::optional<cloud::Record> found;
        operation->onRecordFetched = [&](const cloud::RecordId&, cloud::CloudResult<cloud::Record> record) {
            if (record)
                found = std::move(*record);
        };
        machineA->add(operation);
        EXPECT_TRUE(test::drainCloudWorker());
        return found;
    }

    test::TempDir serverHome;
    test::CouchServer couch{serverHome.path() / "server"};
    test::TempDir homeA;
    std::shared_ptr<platform::MemoryKeychain> keychainA = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<platform::MemoryKeychain> keychainB = std::make_shared<platform::MemoryKeychain>();
    std::shared_ptr<cloud::Database> machineA;
};

// A new machine's first sync of 250 feeds and 300 articles whose feed list read fails at one page: the sync fails
// as the account's error, keeps no change token, and the next sync stores every feed and article.
class ServiceCloudFirstSyncTest : public ServiceCloudTwoMachinesTest {
protected:
    void failingAt(int passing, const std::string& how, std::size_t feedsBefore) {
        platform::ManualClock clock;
        platform::ClockOverride useClock(clock);
        makeAccount();
        skipServerRefresh(true);
        const cloud::ZoneId zone{kCloudAccount};
        std::vector<cloud::Record> records;
        for (int feed = 0; feed < 250; ++feed) {
            cloud::Record record("Stream", {"f" + std::to_string(feed), zone});
            record.set("f_title", "Feed " + std::to_string(feed));
            record.set("f_listed", std::int64_t{1});
            records.push_back(std::move(record));
        }
        for (int article = 0; article < 300; ++article) {
            cloud::Record record("Item", {"i" + std::to_string(article), zone});
            record.set("title", "Title " + std::to_string(article));
            record.set("content", std::string("<p>Text</p>"));
            record.set("published", 1.7e9 + article);
            record.set("feed", "Cloud/default/Feed/f" + std::to_string(article % 30));
            record.set("unread", std::int64_t{1});
            record.set("starred", std::int64_t{0});
            records.push_back(std::move(record));
        }
        saveOnA(std::move(records));
        const auto feeds = [] { return Store::realm()->query<Feed>().objects().size(); };
        const auto articles = [] { return Store::realm()->query<Item>().objects().size(); };

        // The stream query reads the zone at its first page and what changed since at each later one.
        couch.failChanges(passing, how);
        auto failed = runSyncWithResult(&clock);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().domain, kCloudErrorDomain);
        const auto error = connector->lastSyncError();
        ASSERT_TRUE(error);
        // A body cut short on the wire is a lost connection; a 503 the server's own trouble.
        EXPECT_EQ(syncFailureText(*error), how == "cut" ? "Couldn't reach the server" : "The sync server is busy");
        EXPECT_FALSE(connector->cloud()->token()) << "no token past feeds that were not read";
        EXPECT_EQ(feeds(), feedsBefore);
        EXPECT_EQ(articles(), 0u);

        ASSERT_TRUE(runSyncWithResult(&clock).has_value());
        EXPECT_FALSE(connector->lastSyncError());
        EXPECT_TRUE(connector->cloud()->token());
        EXPECT_EQ(feeds(), 250u);
        EXPECT_EQ(articles(), 300u);
    }
};

TEST_F(ServiceCloudFirstSyncTest, AFirstFeedPageAnswered503FailsTheSyncAndTheNextRecoversAll) {
    failingAt(0, "503", 0);
}

TEST_F(ServiceCloudFirstSyncTest, AMiddleFeedPageCutInHalfFailsTheSyncAndTheNextRecoversAll) {
    failingAt(1, "cut", 100);
}

TEST_F(ServiceCloudFirstSyncTest, ALastFeedPageAnswered503FailsTheSyncAndTheNextRecoversAll) {
    failingAt(2, "503", 200);
}

// B polls a new article whose upload is refused for a while; meanwhile A uploads it, reads, stars and tags it. B's
// late upload must leave A's states on the server, and B takes them with its next change fetch.
TEST_F(ServiceCloudTwoMachinesTest, ALateUploadOfAnArticleKeepsTheOtherMachinesStates) {
    makeAccount();
    skipServerRefresh(false);
    ASSERT_TRUE(runSync()); // the first sync of an empty zone

    FakeServer feedServer;
    feedServer.handle("GET", "/feed", [](const FakeServer::Request&) {
        return FakeServer::Response{200, rss("Feed"), "application/xml", {}};
    });
    addFeed(feedServer.url("/feed"), true);
    auto refused = cloud::FaultPlan::create();
    refused->failNext(cloud::OperationKind::modifyRecords, 1000,
                      cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
    connector->cloud()->database()->installFaultPlan(refused);
    ASSERT_TRUE(runSync()); // polls the article; its upload, in the edit-only run this starts, is refused
    auto realm = Store::realm();
    auto polled = realm->object<User>(kCloudAccount)->sortedItems().objects();
    ASSERT_EQ(polled.size(), 1u);
    const std::string name = polled[0]->extId();
    ASSERT_GE(Edit::queue(*realm, *realm->object<User>(kCloudAccount)).count(), 1u); // the article's, the feed's
    EXPECT_FALSE(fetchOnA(name));

    // A fetched the same article, uploaded it, then read, starred and tagged it: field saves of its record.
    saveOnA({CloudFeedRecords::itemRecord(*polled[0], cloud::ZoneId{kCloudAccount})});
    cloud::Record marks("Item", {name, cloud::ZoneId{kCloudAccount}});
    marks.set("unread", std::int64_t{0});
    marks.set("starred", std::int64_t{1});
    marks.set("tags", std::vector<std::string>{"Later"});
    saveOnA({marks});

    connector->cloud()->database()->installFaultPlan(nullptr);
    ASSERT_TRUE(runSync());
    EXPECT_EQ(Edit::queue(*realm, *realm->object<User>(kCloudAccount)).count(), 0u);
    auto onServer = fetchOnA(name);
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->string("title"), "One");
    EXPECT_EQ(onServer->integer("unread"), 0);
    EXPECT_EQ(onServer->integer("starred"), 1);
    EXPECT_EQ(onServer->strings("tags"), std::vector<std::string>{"Later"});

    auto onB = Store::realm()->object<Item>(polled[0]->id());
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->unread(), 0);
    EXPECT_EQ(onB->starred(), 1);
    std::vector<std::string> tags;
    for (const auto& tag : onB->tags().objects())
        tags.push_back(tag->extId());
    EXPECT_EQ(tags, std::vector<std::string>{"Later"});
}

// An article read on the other machine stays in this machine's lists, read, as it stays on the machine that read
// it: within the archive's days it is no archived article.
TEST_F(ServiceCloudTwoMachinesTest, AnArticleReadOnTheOtherMachineStaysListedHere) {
    makeAccount();
    skipServerRefresh(false);
    ASSERT_TRUE(runSync());
    char published[64];
    const std::time_t yesterday = std::time(nullptr) - 24 * 60 * 60;
    std::strftime(published, sizeof published, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&yesterday));
    FakeServer feedServer;
    feedServer.handle("GET", "/feed", [&](const FakeServer::Request&) {
        std::string body = rss("Feed");
        body.replace(body.find("Tue, 10 Jun 2003 04:00:00 GMT"), 29, published);
        return FakeServer::Response{200, body, "application/xml", {}};
    });
    addFeed(feedServer.url("/feed"), true);
    ASSERT_TRUE(runSync()); // polls the article and uploads it
    auto realm = Store::realm();
    const auto polled = realm->object<User>(kCloudAccount)->sortedItems().objects();
    ASSERT_EQ(polled.size(), 1u);
    const std::string itemId = polled[0]->id();
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    ASSERT_TRUE(fetchOnA(polled[0]->extId()));

    cloud::Record read("Item", {polled[0]->extId(), cloud::ZoneId{kCloudAccount}});
    read.set("unread", std::int64_t{0});
    saveOnA({read});
    ASSERT_TRUE(runSync()); // takes the read state, and polls the feed again
    ASSERT_TRUE(runSync());
    realm = Store::realm();
    const auto onB = realm->object<Item>(itemId);
    ASSERT_TRUE(onB);
    EXPECT_FALSE(onB->deleted());
    EXPECT_EQ(onB->unread(), 0);
    EXPECT_EQ(realm->object<User>(kCloudAccount)->sortedItems().objects().size(), 1u);
}

// An article older than the archive's days, read on the other machine, is archived here at the next poll of its
// feed, and its record leaves the zone: the machine that read it drops it too, so both lists stay alike.
TEST_F(ServiceCloudTwoMachinesTest, AnOldArticleReadOnTheOtherMachineLeavesBothMachines) {
    makeAccount();
    skipServerRefresh(false);
    ASSERT_TRUE(runSync());
    FakeServer feedServer;
    feedServer.handle("GET", "/feed", [](const FakeServer::Request&) {
        return FakeServer::Response{200, rss("Feed"), "application/xml", {}}; // an article of 2003
    });
    addFeed(feedServer.url("/feed"), true);
    ASSERT_TRUE(runSync());
    auto realm = Store::realm();
    const auto polled = realm->object<User>(kCloudAccount)->sortedItems().objects();
    ASSERT_EQ(polled.size(), 1u) << "unread, it is kept however old";
    const std::string itemId = polled[0]->id();
    const std::string name = polled[0]->extId();
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    ASSERT_TRUE(fetchOnA(name));

    cloud::Record read("Item", {name, cloud::ZoneId{kCloudAccount}});
    read.set("unread", std::int64_t{0});
    saveOnA({read});
    ASSERT_TRUE(runSync()); // takes the read state, and polls the feed again
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    realm = Store::realm();
    const auto onB = realm->object<Item>(itemId);
    EXPECT_TRUE(!onB || onB->deleted()) << "archived here";
    EXPECT_FALSE(fetchOnA(name)) << "and gone from the zone, so the other machine lets it go as well";
}

// The zone's database is deleted on the server: the next sync makes it again and fills it from this machine, tells
// the user once, and a star queued meanwhile reaches the refilled record instead of being dropped.
TEST_F(ServiceCloudTwoMachinesTest, AZoneDeletedOnTheServerIsRefilledFromTheLocalStore) {
    makeAccount();
    skipServerRefresh(true);
    saveStreamRecord("feed");
    saveItemRecord("first", "feed", 1.7e9);
    ASSERT_TRUE(runSync());
    auto realm = Store::realm();
    ASSERT_TRUE(realm->object<Item>("Cloud/default/first"));
    ASSERT_TRUE(connector->cloud()->token());
    // The edit-only run the applied stream started is over too, so no edit phase runs before the prepare below.
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));

    auto removal = std::make_shared<cloud::ModifyZonesOperation>(std::vector<cloud::ZoneId>{},
                                                                 std::vector{cloud::ZoneId{kCloudAccount}});
    std::optional<cloud::CloudError> removalError;
    bool removed = false;
    removal->onCompleted = [&](auto, auto, std::optional<cloud::CloudError> error) {
        removalError = std::move(error);
        removed = true;
    };
    machineA->add(removal);
    ASSERT_TRUE(test::drainCloudWorker());
    ASSERT_TRUE(removed);
    ASSERT_FALSE(removalError) << removalError->description;
    ASSERT_FALSE(fetchOnA("feed"));
    writeAndWait([&](Database& database) {
        auto item = database.object<Item>("Cloud/default/first");
        item->setStarredColumn(1);
        Edit::record(database, *item, Edit::Action::starred);
    });

    // The next prepare finds the zone missing, makes it again and queues this machine's records ahead of the star.
    prepare();
    std::vector<std::int64_t> actions;
    for (const auto& edit : Edit::queue(*realm, *realm->object<User>(kCloudAccount)).objects())
        actions.push_back(edit->action());
    EXPECT_EQ(actions, (std::vector<std::int64_t>{static_cast<std::int64_t>(Edit::Action::streamAdded),
                                                  static_cast<std::int64_t>(Edit::Action::itemsChanged),
                                                  static_cast<std::int64_t>(Edit::Action::starred)}));
    EXPECT_FALSE(connector->cloud()->token()); // the new zone's changes are read from its start
    platform::WorkQueue::background().add([this] { connector->edit(); });
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    auto stream = fetchOnA("feed");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->integer("f_listed"), 1);
    auto item = fetchOnA("first");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->string("title"), "Title first");
    EXPECT_EQ(item->integer("starred"), 1);
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter.presenter->alerts.empty(); }));
    EXPECT_EQ(presenter.presenter->alerts.front().alert.message, "Synced Records Were Deleted");

    // Once refilled, the zone is this account's again: another prepare queues nothing and tells nothing more.
    prepare();
    test::drainMain();
    EXPECT_EQ(Edit::queue(*realm, *realm->object<User>(kCloudAccount)).count(), 0u);
    EXPECT_EQ(presenter.presenter->alerts.size(), 1u);
}

// The server refuses the password: the step fails with the message that says so, and the refusal is in the log the
// account's settings show.
TEST_F(ServiceCloudTwoMachinesTest, ARefusedPasswordIsToldAsSuch) {
    makeAccount();
    const std::string wrong = "not the password";
    ASSERT_TRUE(
        keychainB->update({std::string(cloud::RemoteBackend::kKeychainService), test::CouchServer::kUser, false, {}},
                          platform::KeychainBytes(wrong.begin(), wrong.end())));
    testing::internal::CaptureStderr();
    prepare();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(connector->preparedOk, 0);
    const auto error = connector->prepareError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "The server refused the user name or password.");
    EXPECT_NE(logged.find("The server refused the user name or password."), std::string::npos) << logged;
    EXPECT_EQ(logged.find(wrong), std::string::npos);
    std::vector<cloud::CloudError> entries;
    ASSERT_TRUE(test::runMainUntil([&] {
        test::onMain([&] {
            entries.clear();
            for (const auto& entry : connector->cloud()->errors())
                entries.push_back(entry.error);
        });
        return !entries.empty();
    }));
    EXPECT_EQ(entries.back().code, 9);
    EXPECT_TRUE(entries.back().isCredentialsRefused());
    EXPECT_TRUE(entries.back().description.starts_with("The server refused the user name or password. (cloud server: "))
        << entries.back().description;
}

// A plain-http server on another machine that this home has not confirmed fails the sync before any request, and
// the sidebar's caption says so and where to confirm it, not that the password was refused.
TEST_F(ServiceCloudTwoMachinesTest, AnUnconfirmedPlainHttpServerIsNotTakenForARefusedPassword) {
    makeAccount();
    std::ofstream(cloud::Container::accountPath(), std::ios::trunc)
        << R"({"server": "http://192.0.2.10:5984", "user": ")" << test::CouchServer::kUser << R"("})";
    prepare();
    EXPECT_EQ(connector->preparedOk, 0);
    const auto error = connector->prepareError();
    ASSERT_TRUE(error);
    EXPECT_EQ(syncFailureText(*error), "Plain-http server not confirmed: see the account's settings");
    EXPECT_EQ(signInFailureText(error, "Cloud Sync"),
              "The sync server http://192.0.2.10:5984 is reached over plain http, which sends the password "
              "unencrypted. Confirm this address in the account's settings to use it.");
}

// Adding the account says what went wrong on the sign-in's alert: a refused password, or a plain-http server on
// another machine not yet confirmed (refused before any request), instead of the account-status text.
TEST_F(ServiceCloudTwoMachinesTest, AddingTheAccountTellsARefusedPasswordAndAnUnconfirmedServer) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* info;
    };
    const Case cases[] = {
        {"refused password",
         [&] {
             const std::string wrong = "not the password";
             ASSERT_TRUE(keychainB->update(
                 {std::string(cloud::RemoteBackend::kKeychainService), test::CouchServer::kUser, false, {}},
                 platform::KeychainBytes(wrong.begin(), wrong.end())));
         },
         "The server refused the user name or password. Check the sync server's user name and password, then try "
         "again."},
        {"unconfirmed plain http",
         [&] {
             std::ofstream(cloud::Container::accountPath(), std::ios::trunc)
                 << R"({"server": "http://192.0.2.10:5984", "user": ")" << test::CouchServer::kUser << R"("})";
         },
         "The sync server http://192.0.2.10:5984 is reached over plain http, which sends the password unencrypted. "
         "Confirm this address in the account's settings to use it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.presenter->alerts.clear();
        c.arrange();
        auto added = addAccount();
        ASSERT_TRUE(added);
        EXPECT_FALSE(added->success);
        ASSERT_TRUE(test::runMainUntil([&] { return presenter.presenter->alerts.size() == 1; }));
        const auto& alert = presenter.presenter->alerts.front().alert;
        EXPECT_EQ(alert.message, "Cloud Sync Account Error");
        EXPECT_EQ(alert.info, c.info);
        EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
    }
}

// Another machine found the zone deleted and made it again first: this one's next prepare finds the zone of another
// epoch than its tokens and uploads what it has in that same run, which the other machine may not; the sync does not
// fail once first.
TEST_F(ServiceCloudTwoMachinesTest, AZoneAnotherMachineMadeAgainIsFilledFromThisOneToo) {
    makeAccount();
    skipServerRefresh(true);
    saveStreamRecord("feed");
    saveItemRecord("first", "feed", 1.7e9);
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));

    for (bool save : {false, true}) {
        auto operation = std::make_shared<cloud::ModifyZonesOperation>(
            save ? std::vector{cloud::ZoneId{kCloudAccount}} : std::vector<cloud::ZoneId>{},
            save ? std::vector<cloud::ZoneId>{} : std::vector{cloud::ZoneId{kCloudAccount}});
        machineA->add(operation);
        ASSERT_TRUE(test::drainCloudWorker());
    }
    ASSERT_FALSE(fetchOnA("feed"));
    const auto synced = runSyncWithResult();
    ASSERT_TRUE(synced.has_value()) << synced.error().message;
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    EXPECT_TRUE(fetchOnA("feed"));
    EXPECT_TRUE(fetchOnA("first"));
    EXPECT_TRUE(Store::realm()->object<Item>("Cloud/default/first")) << "kept through the first fetch of the new zone";
}

} // namespace
} // namespace tarvel::services

namespace tarvel::services {
namespace {

// Two homes of one user, each with its own store, account file and keyring, pointed at the loopback server as the
// Sync Server settings leave them (the server and user in the account file, the password in the keyring): the
// subscription and the read and starred states made on one, while it still kept its records on this computer,
// reach the other once both point at the server, without a restart.
TEST_F(ServiceCloudTest, TwoHomesPointedAtOneServerShareSubscriptionsAndStates) {
    test::TempDir serverHome;
    test::CouchServer couch{serverHome.path() / "server"};
    ASSERT_EQ(couch.start(), "");

    // Home A, on this computer: the subscription, its article polled, then read and starred.
    auto keychainA = test::installHomeKeychain();
    makeAccount();
    skipServerRefresh(false);
    FakeServer feedServer;
    feedServer.handle("GET", "/feed", [](const FakeServer::Request&) {
        return FakeServer::Response{200, rss("Feed"), "application/xml", {}};
    });
    addFeed(feedServer.url("/feed"), true);
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));
    auto polled = Store::realm()->object<User>(kCloudAccount)->sortedItems().objects();
    ASSERT_EQ(polled.size(), 1u);
    const std::string itemId = polled[0]->id();
    writeAndWait([&](Database& database) {
        auto item = database.object<Item>(itemId);
        // Starred too: a read article of 2003 counts as archived, which the archive setting drops.
        item->setUnreadColumn(0);
        Edit::record(database, *item, Edit::Action::read);
        item->setStarredColumn(1);
        Edit::record(database, *item, Edit::Action::starred);
    });
    ASSERT_TRUE(runSync());
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));
    // Pointed at the server: the next sync puts everything of this machine there, without a word of deletion.
    test::pointAtSyncServer(couch, *keychainA);
    skipServerRefresh(true);
    const auto moved = runSyncWithResult();
    ASSERT_TRUE(moved.has_value()) << moved.error().message << " " << moved.error().detail;
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));
    ASSERT_TRUE(test::runMainUntil(
        [&] { return Edit::queue(*Store::realm(), *Store::realm()->object<User>(kCloudAccount)).count() == 0; }));
    test::drainMain();
    EXPECT_TRUE(presenter.presenter->alerts.empty());
    connector.reset();
    test::settleCloud();
    test::settleRuns();

    // Home B, new to the account: its first sync brings both.
    test::TempStore homeB;
    ServiceCloudTest::SetUp();
    test::pointAtSyncServer(couch, *test::installHomeKeychain());
    makeAccount();
    skipServerRefresh(true);
    ASSERT_TRUE(runSync());
    auto realm = Store::realm();
    const auto account = realm->object<User>(kCloudAccount);
    const auto feeds = Store::listedStreamsOfType(*account, "Feed", *realm).objects();
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Feed>(feeds[0]->representedObject())->url(), feedServer.url("/feed"));
    const auto item = realm->object<Item>(itemId);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "One");
    EXPECT_EQ(item->unread(), 0);
    EXPECT_EQ(item->starred(), 1);
    connector.reset();
    test::settleCloud();
    test::settleRuns();
    CoreKeychain::setBackend(nullptr);
    couch.stop();
}

} // namespace
} // namespace tarvel::services
