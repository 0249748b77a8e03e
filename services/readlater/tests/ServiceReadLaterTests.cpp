#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FaultPlan.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/cloud/ModifyZonesOperation.h"
#include "platform/cloud/RemoteBackend.h"
#include "platform/cloud/ServerAccount.h"
#include "platform/cloud/testsupport/CouchServer.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/URL.h"
#include "platform/keychain/MemoryKeychain.h"
#include "platform/objectdb/Database.h"
#include "platform/objectdb/Predicate.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "services/cloudrecords/testsupport/CloudEngineTestSupport.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ReadLaterTagChooser.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/SharedDefaults.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/SettingsTestHome.h"
#include "store/testsupport/TempStore.h"
#include "sync/CoreKeychain.h"
#include "sync/Reader_ArticleFetch.h"
#include "sync/ServiceError.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/FakeSignInPresenter.h"
#include "sync/testsupport/SyncTestAccounts.h"

namespace tarvel::services {
namespace {

using platform::Database;
using platform::PropertyValue;
using test::writeAndWait;
using Names = std::vector<std::string>;

constexpr const char* kAccount = "ReadLater/default";

// The account with the ends of its prepare steps counted.
class CountingReadLater final : public ServiceReadLater {
public:
    using ServiceReadLater::ServiceReadLater;

    std::atomic<int> prepareEnds = 0;
    std::atomic<int> preparedOk = 0;
    std::atomic<int> editEnds = 0;
    std::optional<Error> editError; // written before editEnds moves
    std::atomic<int> cleanEnds = 0;

    void prepareDidFinish(bool success, std::optional<Error> error) override {
        preparedOk += success ? 1 : 0;
        ++prepareEnds;
        ServiceReadLater::prepareDidFinish(success, std::move(error));
    }
    void editDidFinish(bool success, std::optional<Error> error) override {
        editError = success ? std::nullopt : error;
        ++editEnds;
        ServiceReadLater::editDidFinish(success, std::move(error));
    }
    void cleanDidFinish() override {
        ++cleanEnds;
        ServiceReadLater::cleanDidFinish();
    }
    using ServiceReadLater::downloadPlaceholders;
};

// The page fetch as the account calls it: each request noted; answered at once, or held until the test lets it end.
struct FakePageFetcher {
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> requests; // lock: (item id, record edit)
    std::vector<std::function<void()>> held;            // lock
    bool holds = false;

    FakePageFetcher() {
        Reader::installArticleFetcher([this](std::string itemId, bool recordEdit, std::function<void()> done) {
            {
                std::lock_guard guard(lock);
                requests.emplace_back(std::move(itemId), recordEdit);
                if (holds) {
                    held.push_back(std::move(done));
                    return;
                }
            }
            done();
        });
    }
    ~FakePageFetcher() { Reader::installArticleFetcher(nullptr); }
    std::size_t count() {
        std::lock_guard guard(lock);
        return requests.size();
    }
    void finishOne() {
        std::function<void()> done;
        {
            std::lock_guard guard(lock);
            done = std::move(held.front());
            held.erase(held.begin());
        }
        done();
    }
};

constexpr const char* kChildLink = "TARVEL_READLATER_CHILD_LINK";
constexpr const char* kChildTag = "TARVEL_READLATER_CHILD_TAG";

// The share extension in a process of its own: saves the link as the extensions do (the site, then the article with
// the placeholder and the one tag chosen), into the zone the account made, and exits.
TEST(ReadLaterExtensionChild, DISABLED_SavesALink) {
    const char* link = std::getenv(kChildLink);
    if (!link)
        GTEST_SKIP() << "only run by the account's tests, as the extension's process";
    auto url = platform::URL::lenient(link);
    ASSERT_TRUE(url);
    const cloud::ZoneId zone{kAccount};
    const auto hostKey = RLStream::hostKey(url->host());
    cloud::Record site(std::string(RLStream::kType), {RLStream::recordName(hostKey), zone});
    site.set("link", url->scheme() + "://" + hostKey);
    site.set("title", hostKey);
    cloud::Record item(std::string(RLItem::kType), {RLItem::recordName(link), zone});
    item.set("link", std::string(link));
    item.set("publishedDate", 1.7e9);
    item.set("stream", RLItem::streamValue(zone, site.id().name));
    item.set("unread", std::int64_t{1});
    item.set("starred", std::int64_t{0});
    item.set("htmlContent", std::string(RLItem::kPlaceholder));
    if (const char* tag = std::getenv(kChildTag))
        item.set("tags", std::vector<std::string>{tag});
    auto database = cloud::Container::create(std::string(CoreCloudLater::kContainerIdentifier))->privateDatabase();
    auto operation =
        std::make_shared<cloud::ModifyRecordsOperation>(std::vector{site, item}, std::vector<cloud::RecordId>{});
    std::optional<cloud::CloudError> failure;
    operation->onCompleted = [&](std::vector<cloud::Record>, auto, std::optional<cloud::CloudError> error) {
        failure = std::move(error);
    };
    database->add(operation);
    ASSERT_TRUE(test::drainCloudWorker());
    EXPECT_FALSE(failure) << (failure ? failure->description : "");
}

void writeCloudUser(const std::string& recordName, cloud::AccountStatus status = cloud::AccountStatus::available) {
    const auto path = cloud::Container::accountPath();
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::trunc) << "{\"status\": " << static_cast<int>(status) << ", \"userRecordName\": \""
                                         << recordName << "\"}";
}

class ServiceReadLaterTest : public testing::Test {
protected:
    void SetUp() override {
        test::settingsTestHome();
        sharedGroupDefaults().removeObject(kReadLaterTagsKey);
        SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>(); },
                                  .currentItemId = [] { return std::optional<std::string>(); }});
        writeCloudUser("_0123456789abcdef0123456789abcdef");
        writeAndWait([](Database& database) {
            auto service = std::make_shared<Service>();
            service->setId(ServiceReadLater::kServiceId);
            ASSERT_TRUE(database.add(service).has_value());
        });
    }
    void TearDown() override {
        connector.reset();
        test::settleCloud();
        test::settleRuns();
        sharedGroupDefaults().removeObject(kReadLaterTagsKey);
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
            EXPECT_EQ(ServiceReadLater::makeAuthController(
                          [added](bool success, std::optional<std::string> id, std::optional<Error> error) {
                              *added = Added{success, std::move(id), std::move(error)};
                              return true;
                          }),
                      nullptr);
        });
        EXPECT_TRUE(test::runMainUntil([&] { return added->has_value(); }));
        return *added;
    }

    void makeAccount() {
        ASSERT_TRUE(addAccount().value_or(Added{}).success);
        connector = ServiceReadLater::make<CountingReadLater>(*Store::realm()->object<User>(kAccount));
        test::settleCloud();
        test::drainWriter();
        ASSERT_TRUE(connector->isAuthenticated());
    }

    void prepare() {
        const int before = connector->prepareEnds;
        platform::WorkQueue::background().add([this] { connector->prepare(); });
        ASSERT_TRUE(test::runMainUntil([&] { return connector->prepareEnds > before; }));
        test::drainWriter();
    }

    // A site row of the account; its stream id.
    std::string addSite(const std::string& host, bool listed) {
        std::string id;
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kAccount);
            auto row = Streamable::fetchOrCreate<Feed>(user, RLStream::recordName(host), true, database);
            row->setTitle(host);
            row->setLink("https://" + host);
            row->setListed(listed);
            ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
            id = row->id();
        });
        return id;
    }

    // An article of the account in the site, stored and in the global lists; its id.
    std::string addArticle(const std::string& siteId, const std::string& link) {
        std::string id;
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kAccount);
            auto item = std::make_shared<Item>(user, database.object<Feed>(siteId), RLItem::recordName(link));
            item->setLink(link);
            item->setPublishedDate(1.7e9);
            item->setUnreadColumn(1);
            Item::insertSorted(item, Items::shared(database)->descending());
            id = item->id();
        });
        return id;
    }

    void setTags(const std::string& itemId, const Names& names, bool updateSharedList) {
        writeAndWait([&](Database& database) {
            ServiceReadLater::setTags(names, database.object<Item>(itemId), updateSharedList,
                                      database.object<User>(kAccount), database);
        });
    }

    static Names tagsOf(const std::string& itemId) {
        auto names = RLItem::tagNames(*Store::realm()->object<Item>(itemId));
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::pair<std::int64_t, std::string>> queuedEdits() { return test::queuedEdits(kAccount); }

    std::optional<cloud::Record> serverRecord(const std::string& name) {
        std::optional<cloud::Record> found;
        auto operation = std::make_shared<cloud::FetchRecordsOperation>(
            std::vector<cloud::RecordId>{{name, connector->cloud()->zone()}});
        operation->onRecordFetched = [&](const cloud::RecordId&, cloud::CloudResult<cloud::Record> record) {
            if (record)
                found = std::move(*record);
        };
        connector->cloud()->database()->add(operation);
        EXPECT_TRUE(test::drainCloudWorker());
        return found;
    }

    void saveServerRecord(const cloud::Record& record) {
        auto operation =
            std::make_shared<cloud::ModifyRecordsOperation>(std::vector{record}, std::vector<cloud::RecordId>{});
        connector->cloud()->database()->add(operation);
        ASSERT_TRUE(test::drainCloudWorker());
    }

    std::optional<Result<>> rename(const std::string& extId, const std::string& title) {
        auto done = std::make_shared<std::optional<Result<>>>();
        test::onMain([&] { connector->renameStream(extId, title, [done](Result<> result) { *done = result; }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }));
        return *done;
    }

    // Runs the extension's process on this test's folder; whether it saved.
    static bool saveFromExtension(const std::string& link, std::optional<std::string> tag) {
        std::vector<std::string> environment = {std::string(kChildLink) + "=" + link};
        if (tag)
            environment.push_back(std::string(kChildTag) + "=" + *tag);
        const pid_t child = test::spawnTestProcess("ReadLaterExtensionChild.DISABLED_SavesALink", environment);
        if (child < 0)
            return false;
        int status = 0;
        return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // One full run, from main; its result.
    Result<> runSync() {
        auto done = std::make_shared<std::optional<Result<>>>();
        test::onMain([&] { connector->sync([done](Result<> synced) { *done = std::move(synced); }); });
        EXPECT_TRUE(test::runMainUntil([&] { return done->has_value(); }, std::chrono::seconds(60)));
        test::settleRuns();
        test::settleCloud();
        test::drainWriter();
        return done->value_or(fail(unknownError()));
    }

    // The edit phase alone, to its end; its error.
    std::optional<Error> runEdits() {
        const int before = connector->editEnds;
        connector->edit();
        EXPECT_TRUE(test::runMainUntil([&] { return connector->editEnds > before; }, std::chrono::seconds(60)));
        test::settleCloud();
        test::drainWriter();
        return connector->editError;
    }

    void recordEdit(Edit::Action action, const std::string& data) {
        writeAndWait(
            [&](Database& database) { Edit::record(database, database.object<User>(kAccount), action, data); });
    }

    cloud::Record serverItem(const std::string& name) {
        cloud::Record record(std::string(RLItem::kType), {name, connector->cloud()->zone()});
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{0});
        record.set("title", std::string("t0"));
        record.set("htmlContent", std::string(RLItem::kPlaceholder));
        return record;
    }

    // Applies the records in one writer transaction, as one delivery of the change fetch does.
    void apply(const std::vector<cloud::Record>& records) {
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kAccount);
            for (const auto& record : records) {
                if (record.type() == RLStream::kType)
                    ServiceReadLater::applyStreamRecord(record, user, database);
                else
                    ServiceReadLater::applyItemRecord(record, user, database);
            }
        });
    }

    cloud::Record extensionItem(const std::string& link, const std::string& site) {
        cloud::Record record(std::string(RLItem::kType), {RLItem::recordName(link), cloud::ZoneId{kAccount}});
        record.set("link", link);
        record.set("publishedDate", 1.7e9);
        record.set("stream", RLItem::streamValue(cloud::ZoneId{kAccount}, site));
        record.set("unread", std::int64_t{1});
        record.set("starred", std::int64_t{0});
        record.set("htmlContent", std::string(RLItem::kPlaceholder));
        return record;
    }

    test::TempStore store;
    test::PresenterInstallation presenter;
    std::shared_ptr<CountingReadLater> connector;
};

TEST_F(ServiceReadLaterTest, TheAccountIsAddedOnceAndASecondAttemptIsRefused) {
    auto first = addAccount();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->success);
    EXPECT_EQ(first->userId, kAccount);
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
                   "A Read Later account has already been added to Tarvel. Only one can be used."}}));

    auto realm = Store::realm();
    EXPECT_EQ(realm->query<User>().count(), 1u);
    auto user = realm->object<User>(kAccount);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->title(), "Read Later");
    EXPECT_EQ(user->extId(), "default");

    // The sync engine finds the class by the account's service.
    ServiceReadLater::registerClass();
    auto found = userConnector(*user); // takes the registry's lock itself
    auto readLater = std::dynamic_pointer_cast<ServiceReadLater>(found);
    ASSERT_TRUE(readLater);
    EXPECT_EQ(readLater->className(), "Tarvel.ServiceReadLater");
    ASSERT_TRUE(readLater->cloud());
    EXPECT_EQ(readLater->cloud()->delegate(), readLater);
}

TEST_F(ServiceReadLaterTest, WithoutACloudAccountOnlyThePlatformsMessageIsShown) {
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    auto added = addAccount();
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->success);
    EXPECT_FALSE(added->error);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.presenter->alerts.size() == 1; }));
    const auto& alert = presenter.presenter->alerts.front().alert;
    EXPECT_EQ(alert.message, "Cloud Sync Account Error");
    EXPECT_FALSE(alert.info.empty());
    EXPECT_EQ(alert.ok, "OK");
    EXPECT_FALSE(alert.cancel);
    EXPECT_EQ(Store::realm()->query<User>().count(), 0u);
}

TEST_F(ServiceReadLaterTest, PreparingMakesTheZoneInTheReadLaterContainerAndQueuesSitesForANewCloudUser) {
    makeAccount();
    EXPECT_EQ(connector->cloud()->containerIdentifier(), "iCloud.com.tarvelapp.4");
    EXPECT_EQ(connector->cloud()->zone().name, kAccount);
    EXPECT_TRUE(test::zoneExists(connector->cloud()->database(), connector->cloud()->zone()));

    const auto a = addSite("a.example", true);
    addSite("gone.example", false);
    prepare();
    EXPECT_EQ(connector->preparedOk, 1);
    const std::vector<std::pair<std::int64_t, std::string>> one{{100, RLStream::recordName("a.example")}};
    EXPECT_EQ(queuedEdits(), one);
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->dataValue("id"), "_0123456789abcdef0123456789abcdef");

    prepare(); // the same cloud user: nothing new
    EXPECT_EQ(queuedEdits(), one);

    writeCloudUser("_fedcba9876543210fedcba9876543210");
    prepare();
    EXPECT_EQ(queuedEdits().size(), 2u);

    // Signed out: the step fails with the unknown error and writes nothing.
    writeCloudUser("_fedcba9876543210fedcba9876543210", cloud::AccountStatus::noAccount);
    prepare();
    EXPECT_EQ(connector->preparedOk, 3);
    EXPECT_EQ(queuedEdits().size(), 2u);
}

TEST_F(ServiceReadLaterTest, TheUserNameAndStatusTextFollowTheAccountStatus) {
    makeAccount();
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "Cloud Sync");
    EXPECT_EQ(connector->notSyncedStatusText(), "Not synced yet");
    EXPECT_EQ(connector->sectionTitle("Feed"), "Sites");
    EXPECT_EQ(connector->sectionTitle("Tag"), "Tags");
    EXPECT_EQ(connector->sectionTitle("Other"), std::nullopt);

    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    prepare();
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "On This Computer");
    EXPECT_FALSE(connector->isAuthenticated());
    EXPECT_EQ(connector->notSyncedStatusText(), "On This Computer");

    writeCloudUser("_0123456789abcdef0123456789abcdef");
    prepare();
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "Cloud Sync");
}

TEST_F(ServiceReadLaterTest, RenamingASiteSavesOnlyItsTitle) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    addSite("example.com", true);
    // The extension's record: its link stays, and the feed address nobody wrote stays absent.
    cloud::Record record("RLStream", {name, connector->cloud()->zone()});
    record.set("link", std::string("https://example.com"));
    record.set("title", std::string("example.com"));
    saveServerRecord(record);

    auto renamed = rename(name, "My site");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->has_value());
    auto stored = serverRecord(name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(RLStream::read(*stored),
              (RLStream{.link = "https://example.com", .title = "My site", .url = std::nullopt}));

    // A site whose record went from the server: success, and nothing is made.
    const auto other = RLStream::recordName("other.example");
    addSite("other.example", true);
    auto gone = rename(other, "Other");
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->has_value());
    EXPECT_FALSE(serverRecord(other));

    // A site this machine does not have: a failure without a request.
    auto unknown = rename(RLStream::recordName("unknown.example"), "Nope");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->has_value());
}

TEST_F(ServiceReadLaterTest, SettingTagsAddsAndRemovesTagRowsAndMergesTheSharedListOnlyWhenAsked) {
    makeAccount();
    const auto site = addSite("example.com", true);
    const auto a = addArticle(site, "https://example.com/a");
    const auto b = addArticle(site, "https://example.com/b");
    sharedGroupDefaults().set(PropertyValue::Array{"zebra"}, kReadLaterTagsKey);

    setTags(a, {"work", "Work", "news", "work"}, true);
    EXPECT_EQ(tagsOf(a), (Names{"Work", "news", "work"}));
    EXPECT_EQ(readLaterTags(), (Names{"news", "work", "Work", "zebra"}));
    auto realm = Store::realm();
    auto news = realm->object<Stream>(Streamable::identifier(kAccount, "Tag", "news"));
    ASSERT_TRUE(news);
    EXPECT_TRUE(news->listed());
    EXPECT_EQ(news->title(), "news");
    EXPECT_EQ(news->unreadCount(), 1);

    // The same names in another order: nothing changes, and the shared list is not touched.
    sharedGroupDefaults().set(PropertyValue::Array{"kept"}, kReadLaterTagsKey);
    setTags(a, {"news", "Work", "work"}, true);
    EXPECT_EQ(readLaterTags(), Names{"kept"});

    // A fetched record sets tags without the shared list: the new name stays out of it.
    setTags(b, {"news", "fetched"}, false);
    EXPECT_EQ(tagsOf(b), (Names{"fetched", "news"}));
    EXPECT_EQ(readLaterTags(), Names{"kept"});

    // A record without "tags" takes every tag away; a tag left empty is unlisted and stays.
    cloud::Record untagged("RLItem", {"b", connector->cloud()->zone()});
    setTags(b, RLItem::read(untagged).tags.value_or(Names{}), false);
    EXPECT_EQ(tagsOf(b), Names{});
    EXPECT_EQ(readLaterTags(), Names{"kept"});
    realm = Store::realm();
    auto fetched = realm->object<Stream>(Streamable::identifier(kAccount, "Tag", "fetched"));
    ASSERT_TRUE(fetched);
    EXPECT_FALSE(fetched->listed());
    EXPECT_TRUE(realm->object<Tag>(fetched->id()));
    EXPECT_TRUE(realm->object<Stream>(Streamable::identifier(kAccount, "Tag", "news"))->listed()); // a keeps it
}

TEST_F(ServiceReadLaterTest, ATagEditRecordsTheEditAndRewritesACorruptSharedList) {
    makeAccount();
    const auto site = addSite("example.com", true);
    const auto a = addArticle(site, "https://example.com/a");
    setTags(a, {"work"}, false);
    sharedGroupDefaults().set(PropertyValue::Dictionary{{"not", "a list"}}, kReadLaterTagsKey);
    EXPECT_EQ(readLaterTags(), Names{});

    writeAndWait([&](Database& database) {
        auto item = database.object<Item>(a);
        auto tag = database.object<Tag>(Streamable::identifier(kAccount, "Tag", "work"));
        connector->recordTagsEdit(*item, nullptr, {tag}, {}, database);
    });
    EXPECT_EQ(readLaterTags(), Names{"work"});
    ASSERT_EQ(queuedEdits().size(), 1u);
    EXPECT_EQ(queuedEdits().front().first, 10);
    auto data = Edit::TagData::decode(queuedEdits().front().second);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->itemId, a);
}

TEST_F(ServiceReadLaterTest, ALinkSavedByTheExtensionBecomesAPlaceholderArticleAndIsDownloadedOnceAfterTheSync) {
    makeAccount();
    FakePageFetcher fetcher;
    ASSERT_TRUE(saveFromExtension("https://www.example.com/a", "reading"));

    ASSERT_TRUE(runSync().has_value());
    auto realm = Store::realm();
    const auto siteId = Streamable::identifier(kAccount, "Feed", RLStream::recordName("example.com"));
    auto site = realm->object<Stream>(siteId);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->listed());
    EXPECT_EQ(site->title(), "example.com");
    EXPECT_EQ(site->link(), "https://example.com");
    const auto itemId = Item::identifier(kAccount, RLItem::recordName("https://www.example.com/a"));
    auto item = realm->object<Item>(itemId);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->unread(), 1);
    EXPECT_EQ(item->publishedDate(), 1.7e9);
    EXPECT_EQ(item->htmlContent(), "<tarvel-read-later />");
    EXPECT_EQ(item->content(), "");
    EXPECT_EQ(item->summary(), "\u2193 Not yet downloaded");
    EXPECT_EQ(tagsOf(itemId), Names{"reading"});
    EXPECT_EQ(readLaterTags(), Names{"reading"}); // applying leaves the list alone; the clean step rebuilds it
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 1);
    EXPECT_TRUE(connector->cloud()->token().has_value());

    ASSERT_TRUE(test::runMainUntil([&] { return fetcher.count() >= 1; }));
    test::settleRuns();
    std::lock_guard guard(fetcher.lock);
    EXPECT_EQ(fetcher.requests, (std::vector<std::pair<std::string, bool>>{{itemId, true}}));
}

TEST_F(ServiceReadLaterTest, ArticlesBeforeTheirSiteMakeOneSiteByHostAndAPageDownloadedElsewhereIsTaken) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    auto www = extensionItem("https://www.example.com/a", name);
    auto bare = extensionItem("https://example.com/b", name);
    bare.set("fullHtmlContent", std::string(" \n\t "));
    auto downloaded = extensionItem("https://example.com/c", name);
    downloaded.set("fullHtmlContent", std::string("<p>The page.</p><img src=\"https://example.com/c.jpg\">"));
    downloaded.set("fullTitle", std::string("The page"));
    auto odd = extensionItem("ftp://files.example/d", RLStream::recordName("files.example"));
    apply({www, bare, downloaded, odd});

    auto realm = Store::realm();
    auto site = realm->object<Stream>(Streamable::identifier(kAccount, "Feed", name));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->title(), "example.com");
    EXPECT_EQ(site->link(), "https://example.com");
    EXPECT_TRUE(site->listed());
    EXPECT_EQ(realm->object<Feed>(site->id())->sortedItems().count(), 3u);
    EXPECT_EQ(
        realm->object<Stream>(Streamable::identifier(kAccount, "Feed", RLStream::recordName("files.example")))->title(),
        "-");

    auto item = [&](const cloud::Record& record) {
        return realm->object<Item>(Item::identifier(kAccount, record.id().name));
    };
    // Only white space is no page: still not downloaded.
    EXPECT_EQ(item(bare)->htmlContent(), "<tarvel-read-later />");
    EXPECT_EQ(item(bare)->summary(), "\u2193 Not yet downloaded");
    // A page another device fetched stands in for the placeholder.
    EXPECT_EQ(item(downloaded)->htmlContent(), "");
    EXPECT_EQ(item(downloaded)->summary(), "The page.");
    EXPECT_EQ(item(downloaded)->fullTitle(), "The page");
    EXPECT_TRUE(item(downloaded)->thumbnail().has_value());

    // The site's record comes later: its title and link win, and the site stays listed.
    cloud::Record record(std::string(RLStream::kType), {name, cloud::ZoneId{kAccount}});
    record.set("title", std::string("Example"));
    record.set("link", std::string("https://www.example.com"));
    apply({record});
    realm = Store::realm();
    site = realm->object<Stream>(Streamable::identifier(kAccount, "Feed", name));
    EXPECT_EQ(site->title(), "Example");
    EXPECT_EQ(site->link(), "https://www.example.com");
    EXPECT_TRUE(site->listed());

    // Only the placeholder articles are fetched after a sync; the downloaded one is not.
    FakePageFetcher fetcher;
    test::onMain([&] { connector->downloadPlaceholders(); });
    test::drainWriter();
    ASSERT_TRUE(test::runMainUntil([&] { return fetcher.count() >= 3; }));
    test::drainWriter();
    std::vector<std::string> fetched;
    for (const auto& request : fetcher.requests)
        fetched.push_back(request.first);
    std::sort(fetched.begin(), fetched.end());
    std::vector<std::string> expected{item(www)->id(), item(bare)->id(), item(odd)->id()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fetched, expected);
}

TEST_F(ServiceReadLaterTest, ARecordFromElsewhereThatIsNotAReadLaterArticleIsSkipped) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    auto foreign = extensionItem("https://example.com/a", name);
    foreign.set("stream", std::string("Cloud/default/Feed/") + name);
    auto undated = extensionItem("https://example.com/b", name);
    undated.remove("publishedDate");
    undated.set("publishedDate", std::string("yesterday"));
    auto stateless = extensionItem("https://example.com/c", name);
    stateless.remove("unread");
    apply({foreign, undated, stateless});
    auto realm = Store::realm();
    EXPECT_EQ(realm->object<User>(kAccount)->sortedItems().count(), 0u);
    EXPECT_FALSE(realm->object<Stream>(Streamable::identifier(kAccount, "Feed", name)));
}

TEST_F(ServiceReadLaterTest, ALocalChangeNotYetPushedWinsOverAFetchedRecord) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    auto record = extensionItem("https://example.com/a", name);
    apply({record});
    Item::State::clearPrefix(kAccount); // as the next run's edit phase does once it has pushed
    const auto itemId = Item::identifier(kAccount, record.id().name);
    writeAndWait([&](Database& database) { Item::setUnreadFromInterface(database, itemId, 0, true); });

    // The record still says unread, and now starred: the pending read stays, the star is taken.
    record.set("starred", std::int64_t{1});
    apply({record});
    auto realm = Store::realm();
    auto item = realm->object<Item>(itemId);
    EXPECT_EQ(item->unread(), 0);
    EXPECT_EQ(item->starred(), 1);
    EXPECT_EQ(item->publishedDate(), 1.7e9);
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 0);
    EXPECT_EQ(realm->object<User>(kAccount)->sortedItems().count(), 1u); // applied twice, stored once
}

TEST_F(ServiceReadLaterTest, DeletingAnUnreadStarredArticleDropsBothCounts) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    auto record = extensionItem("https://example.com/a", name);
    record.set("starred", std::int64_t{1});
    apply({record});
    auto realm = Store::realm();
    const auto siteId = Streamable::identifier(kAccount, "Feed", name);
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 1);
    EXPECT_EQ(realm->object<User>(kAccount)->starredCount(), 1);
    EXPECT_EQ(realm->object<Stream>(siteId)->unreadCount(), 1);

    for (int round = 0; round < 2; ++round) { // the same deletion fetched twice changes nothing more
        writeAndWait([&](Database& database) {
            ServiceReadLater::applyDeletion(record.id(), database.object<User>(kAccount), database);
        });
    }
    realm = Store::realm();
    auto item = realm->object<Item>(Item::identifier(kAccount, record.id().name));
    EXPECT_TRUE(item->deleted());
    EXPECT_EQ(item->unread(), 0);
    EXPECT_EQ(item->starred(), 0);
    EXPECT_EQ(item->starredDate(), 0);
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 0);
    EXPECT_EQ(realm->object<User>(kAccount)->starredCount(), 0);
    EXPECT_EQ(realm->object<Stream>(siteId)->unreadCount(), 0);
    EXPECT_EQ(realm->object<Stream>(siteId)->starredCount(), 0);
}

TEST_F(ServiceReadLaterTest, AFailedFetchCommitsNoToken) {
    makeAccount();
    ASSERT_TRUE(runSync().has_value());
    const auto committed = connector->cloud()->token();
    ASSERT_TRUE(committed);
    ASSERT_TRUE(saveFromExtension("https://example.com/a", std::nullopt));

    auto plan = std::make_shared<cloud::FaultPlan>();
    plan->failNext(cloud::OperationKind::fetchZoneChanges, 1, cloud::CloudError::make(cloud::CloudErrorCode::zoneBusy));
    connector->cloud()->database()->installFaultPlan(plan);
    auto failed = runSync();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, static_cast<int>(cloud::CloudErrorCode::zoneBusy));
    EXPECT_EQ(connector->cloud()->token(), committed);

    ASSERT_TRUE(runSync().has_value());
    EXPECT_NE(connector->cloud()->token(), committed);
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->sortedItems().count(), 1u);
}

TEST_F(ServiceReadLaterTest, TheThirdOfFiveEditsFailingKeepsItAndTheRestAndARefusedEditIsDropped) {
    makeAccount();
    for (const char* name : {"a", "b", "c", "d"})
        saveServerRecord(serverItem(name));
    // Two deletions change records without reading them; the read after them is the first fetch of the push.
    recordEdit(Edit::Action::itemDeleted, "a");
    recordEdit(Edit::Action::itemDeleted, "b");
    recordEdit(Edit::Action::read, "c");
    recordEdit(Edit::Action::starred, "d");
    recordEdit(Edit::Action::read, "d");
    auto plan = std::make_shared<cloud::FaultPlan>();
    plan->failNext(cloud::OperationKind::fetchRecords, 1,
                   cloud::CloudError::make(cloud::CloudErrorCode::networkFailure));
    connector->cloud()->database()->installFaultPlan(plan);

    auto error = runEdits();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<int>(cloud::CloudErrorCode::networkFailure));
    EXPECT_EQ(queuedEdits(), (std::vector<std::pair<std::int64_t, std::string>>{{0, "c"}, {2, "d"}, {0, "d"}}));
    EXPECT_FALSE(serverRecord("a"));
    EXPECT_FALSE(serverRecord("b"));

    // A record the store refuses for good is dropped with a log line, and the push goes on.
    plan->failNext(cloud::OperationKind::modifyRecords, 1,
                   cloud::CloudError::make(cloud::CloudErrorCode::invalidArguments));
    EXPECT_FALSE(runEdits());
    EXPECT_TRUE(queuedEdits().empty());
    EXPECT_EQ(serverRecord("c")->integer("unread"), 1); // the refused one
    EXPECT_EQ(serverRecord("d")->integer("starred"), 1);
    EXPECT_EQ(serverRecord("d")->integer("unread"), 0);

    // Inside a partial failure the record's own error decides: refused for good is dropped, busy is kept.
    const cloud::RecordId c{"c", connector->cloud()->zone()};
    recordEdit(Edit::Action::read, "c");
    recordEdit(Edit::Action::starred, "c");
    plan->failRecords(cloud::OperationKind::modifyRecords,
                      {{.id = c, .code = static_cast<int>(cloud::CloudErrorCode::invalidArguments)}});
    EXPECT_FALSE(runEdits());
    EXPECT_TRUE(queuedEdits().empty());
    EXPECT_EQ(serverRecord("c")->integer("unread"), 1);
    EXPECT_EQ(serverRecord("c")->integer("starred"), 1);

    recordEdit(Edit::Action::read, "c");
    plan->failRecords(cloud::OperationKind::modifyRecords,
                      {{.id = c, .code = static_cast<int>(cloud::CloudErrorCode::zoneBusy)}});
    EXPECT_TRUE(runEdits());
    EXPECT_EQ(queuedEdits().size(), 1u);
}

TEST_F(ServiceReadLaterTest, ManyReadAtOnceBecomeOneUnreadUpdatePerArticle) {
    makeAccount();
    for (const char* name : {"a", "b", "c", "untouched"})
        saveServerRecord(serverItem(name));
    recordEdit(Edit::Action::itemsRead, "a,b,c");
    EXPECT_FALSE(runEdits());
    EXPECT_TRUE(queuedEdits().empty());
    for (const char* name : {"a", "b", "c"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(serverRecord(name)->integer("unread"), 0);
    }
    EXPECT_EQ(serverRecord("untouched")->integer("unread"), 1);
}

TEST_F(ServiceReadLaterTest, ADownloadEditWritesOnlyThePageAndTitleAndASavedArticleBringsItsSite) {
    makeAccount();
    const auto siteId = addSite("example.com", true);
    const auto itemId = addArticle(siteId, "https://example.com/a");
    const auto name = RLItem::recordName("https://example.com/a");
    writeAndWait([&](Database& database) {
        auto item = database.object<Item>(itemId);
        item->setTitle("The page");
        item->setAuthor("Local author");
        item->setHtmlContent("<p>local</p>");
        item->setFullHtmlContent("<article>Full</article>");
        item->setFullTitle("Full title");
    });
    saveServerRecord(serverItem(name));
    recordEdit(Edit::Action::itemContentChanged, name);
    EXPECT_FALSE(runEdits());
    auto stored = serverRecord(name);
    ASSERT_TRUE(stored);
    auto fields = RLItem::read(*stored);
    EXPECT_EQ(fields.title, "The page");
    EXPECT_EQ(fields.fullHtmlContent, "<article>Full</article>");
    EXPECT_EQ(fields.fullTitle, "Full title");
    EXPECT_EQ(fields.htmlContent, "<tarvel-read-later />");
    EXPECT_FALSE(fields.author);
    EXPECT_FALSE(fields.link);

    // A saved article whose site the zone lacks: the site's record comes first, then the whole article.
    const auto otherSite = addSite("other.example", true);
    const auto otherItem = addArticle(otherSite, "https://other.example/x");
    const auto otherName = RLItem::recordName("https://other.example/x");
    recordEdit(Edit::Action::itemAdded, otherName);
    EXPECT_FALSE(runEdits());
    auto site = serverRecord(RLStream::recordName("other.example"));
    ASSERT_TRUE(site);
    EXPECT_EQ(RLStream::read(*site).title, "other.example");
    auto saved = serverRecord(otherName);
    ASSERT_TRUE(saved);
    EXPECT_EQ(RLItem::read(*saved).stream, otherSite);
    EXPECT_EQ(RLItem::read(*saved).unread, 1);
}

TEST_F(ServiceReadLaterTest, PlaceholderDownloadsRunAtMostFourAtATime) {
    makeAccount();
    const auto name = RLStream::recordName("example.com");
    std::vector<cloud::Record> records;
    for (int i = 0; i < 6; ++i)
        records.push_back(extensionItem("https://example.com/" + std::to_string(i), name));
    apply(records);
    FakePageFetcher fetcher;
    fetcher.holds = true;
    test::onMain([&] { connector->downloadPlaceholders(); });
    test::drainWriter();
    ASSERT_TRUE(test::runMainUntil([&] { return fetcher.count() >= 4; }));
    test::drainWriter();
    EXPECT_EQ(fetcher.count(), 4u);
    // A second pass while they run queues nothing twice.
    test::onMain([&] { connector->downloadPlaceholders(); });
    test::drainWriter();
    EXPECT_EQ(fetcher.count(), 4u);

    fetcher.finishOne();
    EXPECT_EQ(fetcher.count(), 5u);
    fetcher.finishOne();
    EXPECT_EQ(fetcher.count(), 6u);
    while (true) {
        {
            std::lock_guard guard(fetcher.lock);
            if (fetcher.held.empty())
                break;
        }
        fetcher.finishOne();
    }
    EXPECT_EQ(fetcher.count(), 6u);
}

// The account registered as the read-later connector, as the program finds it when saving, with what a save reaches
// recorded: the icon fetches (on the writer) and the save announcements (on main).
class ReadLaterSaveTest : public ServiceReadLaterTest {
protected:
    struct Share {
        std::string url;
        std::optional<std::string> itemId;
        bool operator==(const Share&) const = default;
    };

    void SetUp() override {
        ServiceReadLaterTest::SetUp();
        SyncEnvironment::install({.currentUserId = [] { return std::optional<std::string>(); },
                                  .currentItemId = [] { return std::optional<std::string>(); },
                                  .fetchIcon =
                                      [this](const std::string& link) {
                                          std::lock_guard guard(iconsLock);
                                          icons.push_back(link);
                                      }});
        sharesObserved = platform::NotificationCenter::defaultCenter().addObserver(
            std::string(kDidShareNotification), [this](const platform::Notification& notification) {
                auto object = notification.object.as<const std::string>();
                EXPECT_EQ(object ? *object : "", ServiceReadLater::kSharingServiceIdentifier);
                const auto* url = notification.value<std::string>("url");
                const auto* itemId = notification.value<std::string>("itemId");
                shares.push_back({url ? *url : "", itemId ? std::optional(*itemId) : std::nullopt});
            });
        makeAccount();
        ServiceConnector::registerClass(std::string(ServiceConnector::kClassPrefix) +
                                            std::string(ServiceReadLater::kServiceId),
                                        [made = connector](const User&) { return made; });
        ASSERT_EQ(userConnector(*Store::realm()->object<User>(kAccount)), connector)
            << "the registry keeps the first connector of the process: run each test in a process of its own";
    }
    void TearDown() override {
        // The registry keeps the connector: its run must be over before the store goes.
        EXPECT_TRUE(test::runMainUntil([&] {
            return connector->syncer()->phase() == ServiceConnector::Phase::none || connector->syncer()->isEnded();
        }));
        ReadLaterTagChooser::install(nullptr);
        sharedGroupDefaults().removeObject(kReadLaterChooseTagOnSavingKey);
        ServiceReadLaterTest::TearDown();
        sharesObserved.reset();
    }

    // A save from main, to its announcement: the writer step, then what it posted after its commit, then main.
    void onMainAndSettle(const std::function<void()>& save) {
        test::onMain(save);
        test::drainWriter();
        test::drainWriter();
        test::drainMain();
    }
    void saveLink(const std::string& link) {
        onMainAndSettle([&] { ServiceReadLater::save(link, false, false); });
    }

    // The edit-only run a save starts, to its end.
    void awaitEditRun(int prepareEndsBefore) {
        ASSERT_TRUE(test::runMainUntil([&] { return connector->prepareEnds > prepareEndsBefore; }));
        test::settleRuns();
        test::settleCloud();
        test::settleRuns();
    }

    std::vector<std::string> iconsFetched() {
        std::lock_guard guard(iconsLock);
        return icons;
    }

    static std::string itemIdOf(const std::string& link) {
        return Item::identifier(kAccount, RLItem::recordName(link));
    }
    static std::string siteIdOf(const std::string& hostKey) {
        return Streamable::identifier(kAccount, "Feed", RLStream::recordName(hostKey));
    }
    static std::size_t articleCount() { return Store::realm()->object<User>(kAccount)->sortedItems().count(); }

    std::mutex iconsLock;
    std::vector<std::string> icons; // iconsLock
    std::vector<Share> shares;      // main
    platform::NotificationCenter::Observation sharesObserved;
};

TEST_F(ReadLaterSaveTest, TwoLinksOfOneHostWithAndWithoutWwwMakeOneSiteOfTwoPlaceholderArticles) {
    // Signed out: the run the saves start cannot push, so the edits stay queued.
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    FakePageFetcher fetcher;
    const double before = platform::secondsSince1970();
    const int prepared = connector->prepareEnds;
    saveLink("https://www.x.org/a");
    saveLink("https://x.org/b");
    const double after = platform::secondsSince1970();
    awaitEditRun(prepared);

    auto realm = Store::realm();
    auto site = realm->object<Stream>(siteIdOf("x.org"));
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->listed());
    EXPECT_EQ(site->title(), "x.org");
    EXPECT_EQ(site->link(), "https://x.org");
    EXPECT_EQ(
        realm->query<Stream>().filter(platform::Field(Stream::Properties::representedObjectType) == "Feed").count(),
        1u);
    EXPECT_EQ(realm->object<Feed>(site->id())->sortedItems().count(), 2u);
    for (const char* link : {"https://www.x.org/a", "https://x.org/b"}) {
        SCOPED_TRACE(link);
        auto item = realm->object<Item>(itemIdOf(link));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->link(), link);
        EXPECT_EQ(item->htmlContent(), "<tarvel-read-later />");
        EXPECT_EQ(item->summary(), "\u2193 Not yet downloaded");
        EXPECT_EQ(item->unread(), 1);
        EXPECT_GE(item->publishedDate(), before);
        EXPECT_LE(item->publishedDate(), after);
    }
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 2);
    EXPECT_EQ(site->unreadCount(), 2);
    EXPECT_EQ(queuedEdits(),
              (std::vector<std::pair<std::int64_t, std::string>>{{100, RLStream::recordName("x.org")},
                                                                 {4, RLItem::recordName("https://www.x.org/a")},
                                                                 {4, RLItem::recordName("https://x.org/b")}}));

    EXPECT_EQ(shares, (std::vector<Share>{{"https://www.x.org/a", std::nullopt}, {"https://x.org/b", std::nullopt}}));
    EXPECT_EQ(iconsFetched(), (std::vector<std::string>{"https://x.org", "https://x.org"}));
    std::lock_guard guard(fetcher.lock);
    EXPECT_EQ(fetcher.requests, (std::vector<std::pair<std::string, bool>>{{itemIdOf("https://www.x.org/a"), true},
                                                                           {itemIdOf("https://x.org/b"), true}}));
}

TEST_F(ReadLaterSaveTest, ASavedLinkIsOnlyAnnouncedAgainAndADeletedOneIsRevivedIntoItsRelistedSite) {
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    const std::string link = "https://x.org/a";
    saveLink(link);
    const auto edits = queuedEdits();
    ASSERT_EQ(edits.size(), 2u);

    saveLink(link);
    EXPECT_EQ(queuedEdits(), edits);
    EXPECT_EQ(articleCount(), 1u);
    EXPECT_EQ(shares.size(), 2u);

    // Deleted on another device, read and starred before, with a downloaded page: the clean step unlists the site.
    writeAndWait([&](Database& database) {
        auto item = database.object<Item>(itemIdOf(link));
        item->setTitle("Kept title");
        item->setFullHtmlContent("<p>Kept page</p>");
        item->setUnread(0, std::nullopt, true);
        item->setStarred(1, true, 1.7e9);
        item->markDeleted();
    });
    connector->clean(false);
    ASSERT_TRUE(test::runMainUntil([&] { return connector->cleanEnds == 1; }));
    EXPECT_FALSE(Store::realm()->object<Stream>(siteIdOf("x.org"))->listed());

    saveLink(link);
    auto realm = Store::realm();
    auto item = realm->object<Item>(itemIdOf(link));
    EXPECT_FALSE(item->deleted());
    EXPECT_EQ(item->unread(), 1);
    EXPECT_EQ(item->starred(), 0);
    EXPECT_EQ(item->htmlContent(), "<tarvel-read-later />");
    EXPECT_EQ(item->summary(), "\u2193 Not yet downloaded");
    EXPECT_EQ(item->title(), "Kept title");
    EXPECT_EQ(item->fullHtmlContent(), "<p>Kept page</p>");
    EXPECT_EQ(realm->object<User>(kAccount)->unreadCount(), 1);
    EXPECT_EQ(realm->object<User>(kAccount)->starredCount(), 0);
    auto site = realm->object<Stream>(siteIdOf("x.org"));
    EXPECT_TRUE(site->listed());
    auto now = queuedEdits();
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[2], (std::pair<std::int64_t, std::string>{100, RLStream::recordName("x.org")}));
    EXPECT_EQ(now[3], (std::pair<std::int64_t, std::string>{4, RLItem::recordName(link)}));
}

TEST_F(ReadLaterSaveTest, OnlyAWebLinkWithAHostIsSaved) {
    for (const char* link : {"HTTPS://x.org/a", "ftp://x.org/a", "javascript:alert(1)", "file:///etc/passwd",
                             " https://x.org/a", "http://"}) {
        SCOPED_TRACE(link);
        saveLink(link);
        EXPECT_EQ(articleCount(), 0u);
        EXPECT_TRUE(queuedEdits().empty());
        EXPECT_TRUE(shares.empty());
    }
    EXPECT_EQ(Store::realm()->query<Stream>().count(), 0u);
}

TEST_F(ReadLaterSaveTest, AnArticleOfAnotherAccountIsCopiedIntoASiteKeyedByItsSourceSite) {
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    test::addAccount("Local", "me");
    std::map<std::string, std::string> sources; // link -> the source article's id
    writeAndWait([&](Database& database) {
        auto local = database.object<User>("Local/me");
        auto row = Streamable::fetchOrCreate<Feed>(local, "news-feed", true, database);
        auto feed = std::dynamic_pointer_cast<Feed>(row->representedObject());
        row->setTitle("Example News");
        row->setLink("https://www.blog.example/news/");
        feed->setUrl("https://blog.example/news/feed.xml");
        ASSERT_TRUE(database.add(feed) && database.add(row));
        for (const char* link : {"https://blog.example/news/1", "file:///etc/passwd"}) {
            auto item = std::make_shared<Item>(local, feed, link);
            item->setLink(std::string(link));
            item->setTitle("The story");
            item->setAuthor("A. Writer");
            item->setSummary("What happened.");
            item->setHtmlContent("<p>What happened.</p>");
            item->setPublishedDate(1.6e9);
            item->setFullHtmlContent("<p>The source's own download</p>");
            Item::insertSorted(item, Items::shared(database)->descending());
            sources[link] = item->id();
        }
    });

    onMainAndSettle([&] { ServiceReadLater::saveItem(sources["https://blog.example/news/1"]); });
    const double after = platform::secondsSince1970();
    auto realm = Store::realm();
    auto site = realm->object<Stream>(siteIdOf("blog.example/news"));
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->listed());
    EXPECT_EQ(site->title(), "Example News");
    EXPECT_EQ(site->link(), "https://www.blog.example/news/");
    EXPECT_EQ(realm->object<Feed>(site->id())->url(), "https://blog.example/news/feed.xml");
    auto item = realm->object<Item>(itemIdOf("https://blog.example/news/1"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "The story");
    EXPECT_EQ(item->author(), "A. Writer");
    EXPECT_EQ(item->summary(), "What happened.");
    EXPECT_EQ(item->htmlContent(), "<p>What happened.</p>");
    EXPECT_FALSE(item->fullHtmlContent()); // the source's download is not copied
    EXPECT_EQ(item->unread(), 1);
    EXPECT_GT(item->publishedDate(), 1.6e9);
    EXPECT_LE(item->publishedDate(), after);
    EXPECT_EQ(queuedEdits().size(), 2u);
    EXPECT_EQ(shares, (std::vector<Share>{{"https://blog.example/news/1", sources["https://blog.example/news/1"]}}));

    // Not a web page, or no such article: nothing saved, nothing announced.
    onMainAndSettle([&] { ServiceReadLater::saveItem(sources["file:///etc/passwd"]); });
    onMainAndSettle([&] { ServiceReadLater::saveItem("Local/me/none"); });
    EXPECT_EQ(articleCount(), 1u);
    EXPECT_EQ(queuedEdits().size(), 2u);
    EXPECT_EQ(shares.size(), 1u);
}

TEST_F(ReadLaterSaveTest, TheTagChooserComesFirstWhenAskedAndOnlyItsAnswerSaves) {
    struct Asked {
        std::shared_ptr<ServiceReadLater> connector;
        std::optional<std::string> link;
        ReadLaterTagChooser::Completion completion;
    };
    std::vector<Asked> asked;
    bool canShow = true;
    ReadLaterTagChooser::install([&](const std::shared_ptr<ServiceReadLater>& account, std::optional<std::string> link,
                                     ReadLaterTagChooser::Completion completion) {
        asked.push_back({account, std::move(link), std::move(completion)});
        return canShow;
    });
    sharedGroupDefaults().set(PropertyValue::Array{"older"}, kReadLaterTagsKey);

    // The setting off: no chooser unless the caller always asks, and then with the link when it shows it.
    saveLink("https://x.org/plain");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(articleCount(), 1u);
    onMainAndSettle([&] { ServiceReadLater::save("https://x.org/pasted", true, true); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].connector, connector);
    EXPECT_EQ(asked[0].link, "https://x.org/pasted");

    // Closed without an answer: nothing is saved.
    asked.clear();
    test::drainMain();
    EXPECT_EQ(articleCount(), 1u);

    // The setting on: asked without the link; the chosen names land on the article and in the shared list.
    sharedGroupDefaults().set(PropertyValue(true), kReadLaterChooseTagOnSavingKey);
    saveLink("https://x.org/tagged");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].link);
    EXPECT_EQ(articleCount(), 1u);
    onMainAndSettle([&] { asked[0].completion({"work", "news", "work"}); });
    EXPECT_EQ(articleCount(), 2u);
    EXPECT_EQ(tagsOf(itemIdOf("https://x.org/tagged")), (Names{"news", "work"}));
    EXPECT_EQ(readLaterTags(), (Names{"news", "older", "work"}));
    EXPECT_TRUE(Store::realm()->object<Stream>(Streamable::identifier(kAccount, "Tag", "work"))->listed());

    // Saving an article asks too.
    asked.clear();
    onMainAndSettle([&] { ServiceReadLater::saveItem(itemIdOf("https://x.org/tagged")); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].link);

    // No window to show the chooser over: the save goes ahead untagged instead of being lost.
    canShow = false;
    saveLink("https://x.org/unshown");
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_TRUE(Store::realm()->object<Item>(itemIdOf("https://x.org/unshown")));
    EXPECT_EQ(tagsOf(itemIdOf("https://x.org/unshown")), Names{});
}

TEST_F(ReadLaterSaveTest, TheEditOnlyRunASaveStartsPutsTheSiteAndTheArticleInTheZone) {
    const int prepared = connector->prepareEnds;
    onMainAndSettle([&] { ServiceReadLater::save("https://www.x.org/a", std::vector<std::string>{"work"}); });
    awaitEditRun(prepared);
    ASSERT_TRUE(test::runMainUntil([&] { return connector->editEnds > 0; }));
    test::settleCloud();
    EXPECT_FALSE(connector->editError);
    EXPECT_TRUE(queuedEdits().empty());

    auto site = serverRecord(RLStream::recordName("x.org"));
    ASSERT_TRUE(site);
    EXPECT_EQ(RLStream::read(*site).title, "x.org");
    EXPECT_EQ(RLStream::read(*site).link, "https://x.org");
    auto item = serverRecord(RLItem::recordName("https://www.x.org/a"));
    ASSERT_TRUE(item);
    const auto fields = RLItem::read(*item);
    EXPECT_EQ(fields.link, "https://www.x.org/a");
    EXPECT_EQ(fields.htmlContent, "<tarvel-read-later />");
    EXPECT_EQ(fields.unread, 1);
    EXPECT_EQ(fields.stream, siteIdOf("x.org"));
    EXPECT_EQ(fields.tags, Names{"work"});
}

TEST_F(ReadLaterSaveTest, TheCleanStepListsSitesByContentHidesEmptyTagsAndRebuildsTheSharedList) {
    const auto kept = addSite("kept.example", true);
    const auto emptied = addSite("emptied.example", true);
    const auto hidden = addSite("hidden.example", false);
    const auto a = addArticle(kept, "https://kept.example/a");
    const auto gone = addArticle(emptied, "https://emptied.example/gone");
    addArticle(hidden, "https://hidden.example/b");
    setTags(a, {"kept"}, false);
    setTags(gone, {"emptied"}, false);
    setTags(a, {"kept", "dropped"}, false);
    setTags(a, {"kept"}, false);
    writeAndWait([&](Database& database) {
        // A tag row left listed without articles.
        database.object<Stream>(Streamable::identifier(kAccount, "Tag", "dropped"))->setListed(true);
        database.object<Item>(gone)->markDeleted();
        database.object<User>(kAccount)->didSync(1.7e9);
    });
    sharedGroupDefaults().set(PropertyValue::Array{"stale", "kept"}, kReadLaterTagsKey);

    auto cleanAndWait = [&](bool success) {
        const int before = connector->cleanEnds;
        connector->clean(success);
        ASSERT_TRUE(test::runMainUntil([&] { return connector->cleanEnds > before; }));
    };
    cleanAndWait(false);
    auto realm = Store::realm();
    EXPECT_TRUE(realm->object<Stream>(kept)->listed());
    EXPECT_FALSE(realm->object<Stream>(emptied)->listed());
    EXPECT_TRUE(realm->object<Stream>(hidden)->listed());
    EXPECT_TRUE(realm->object<Feed>(emptied)); // unlisted, not removed
    auto tagRow = [&](const std::string& name) {
        return realm->object<Stream>(Streamable::identifier(kAccount, "Tag", name));
    };
    EXPECT_TRUE(tagRow("kept")->listed());
    EXPECT_TRUE(tagRow("emptied")->listed()); // its deleted article stays in its lists until the purge
    EXPECT_FALSE(tagRow("dropped")->listed());
    EXPECT_TRUE(realm->object<Tag>(tagRow("dropped")->id()));
    EXPECT_EQ(readLaterTags(), Names{"kept"});
    EXPECT_EQ(realm->object<User>(kAccount)->lastSync(), 1.7e9);
    auto fetched = iconsFetched();
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"https://hidden.example", "https://kept.example"}));

    // A successful run stamps the time; with no tagged article the shared list empties.
    setTags(a, {}, false);
    cleanAndWait(true);
    realm = Store::realm();
    EXPECT_GT(realm->object<User>(kAccount)->lastSync().value_or(0), 1.7e9);
    EXPECT_EQ(readLaterTags(), Names{});
    EXPECT_EQ(realm->object<User>(kAccount)->sortedItems().count(), 2u); // nothing is purged by age

    // The account gone from the store: nothing to write, but the step still ends.
    writeAndWait([&](Database& database) { database.remove(database.object<User>(kAccount)); });
    cleanAndWait(true);
}

} // namespace
} // namespace tarvel::services

namespace tarvel::services {
namespace {

// The list's zone is deleted in the record store: the next sync makes it again and fills it with this machine's sites
// and articles, a read mark queued meanwhile lands on the refilled article, and the user is told once.
TEST_F(ServiceReadLaterTest, AZoneFoundDeletedIsRefilledFromTheLocalList) {
    makeAccount();
    const std::string link = "https://x.org/a";
    const std::string articleId = addArticle(addSite("x.org", true), link);
    writeAndWait([&](Database& database) {
        Edit::record(database, *database.object<Item>(articleId), Edit::Action::itemAdded);
    });
    ASSERT_TRUE(runSync().has_value());
    // The edit-only run the sync started is over too, so none has prepared before the removal below.
    ASSERT_TRUE(test::runMainUntil([&] { return connector->syncer()->isStopped() || connector->syncer()->isEnded(); }));
    ASSERT_TRUE(queuedEdits().empty());
    ASSERT_TRUE(serverRecord(RLItem::recordName(link)));

    auto removal = std::make_shared<cloud::ModifyZonesOperation>(std::vector<cloud::ZoneId>{},
                                                                 std::vector{connector->cloud()->zone()});
    connector->cloud()->database()->add(removal);
    ASSERT_TRUE(test::drainCloudWorker());
    ASSERT_FALSE(serverRecord(RLItem::recordName(link)));
    writeAndWait([&](Database& database) {
        auto item = database.object<Item>(articleId);
        item->setUnreadColumn(0);
        Edit::record(database, *item, Edit::Action::read);
    });

    const auto refilled = runSync();
    ASSERT_TRUE(refilled.has_value()) << refilled.error().message << " " << refilled.error().detail;
    ASSERT_TRUE(test::runMainUntil([&] { return queuedEdits().empty(); }));
    const auto site = serverRecord(RLStream::recordName("x.org"));
    ASSERT_TRUE(site);
    const auto item = serverRecord(RLItem::recordName(link));
    ASSERT_TRUE(item);
    EXPECT_EQ(RLItem::read(*item).unread, 0);
    ASSERT_TRUE(test::runMainUntil([&] { return !presenter.presenter->alerts.empty(); }));
    EXPECT_EQ(presenter.presenter->alerts.front().alert.message, "Synced Records Were Deleted");
    EXPECT_TRUE(Store::realm()->object<Item>(articleId)) << "nothing local lost";

    ASSERT_TRUE(runSync().has_value());
    test::drainMain();
    EXPECT_EQ(presenter.presenter->alerts.size(), 1u) << "told once";
}

// Two homes of one user, each with its own store, account file and keyring, pointed at the loopback server as the
// Sync Server settings leave them: a link saved on one is on the other's list after its sync.
TEST_F(ServiceReadLaterTest, ALinkSavedInOneHomeReachesTheOtherThroughTheSyncServer) {
    test::TempDir serverHome;
    test::CouchServer couch{serverHome.path() / "server"};
    ASSERT_EQ(couch.start(), "");
    const std::string link = "https://www.x.org/a";

    test::pointAtSyncServer(couch, *test::installHomeKeychain());
    makeAccount();
    ASSERT_TRUE(runSync().has_value());
    const std::string articleId = addArticle(addSite("x.org", true), link);
    writeAndWait([&](Database& database) {
        Edit::record(database, *database.object<Item>(articleId), Edit::Action::itemAdded);
    });
    EXPECT_FALSE(runEdits());
    EXPECT_TRUE(queuedEdits().empty());
    connector.reset();
    test::settleCloud();
    test::settleRuns();

    test::TempStore homeB;
    ServiceReadLaterTest::SetUp();
    test::pointAtSyncServer(couch, *test::installHomeKeychain());
    makeAccount();
    ASSERT_TRUE(runSync().has_value());
    const auto article = Store::realm()->object<Item>(articleId);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->link(), link);
    connector.reset();
    test::settleCloud();
    test::settleRuns();
    CoreKeychain::setBackend(nullptr);
    couch.stop();
}

} // namespace
} // namespace tarvel::services
