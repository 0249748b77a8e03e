#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cloud/Container.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/FetchRecordsOperation.h"
#include "platform/cloud/ModifyRecordsOperation.h"
#include "platform/dispatch/WorkQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "services/icloud/testsupport/CloudEngineTestSupport.h"
#include "services/readlater/ReadLaterRecords.h"
#include "services/readlater/ServiceReadLater.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Items.h"
#include "store/Service.h"
#include "store/SharedDefaults.h"
#include "store/Store-IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/SettingsTestHome.h"
#include "store/testsupport/TempStore.h"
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

    void prepareDidFinish(bool success, std::optional<Error> error) override {
        preparedOk += success ? 1 : 0;
        ++prepareEnds;
        ServiceReadLater::prepareDidFinish(success, std::move(error));
    }
};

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

    static std::vector<std::pair<std::int64_t, std::string>> queuedEdits() {
        std::vector<std::pair<std::int64_t, std::string>> edits;
        auto realm = Store::realm();
        for (const auto& edit : Edit::queue(*realm, *realm->object<User>(kAccount)).objects())
            edits.emplace_back(edit->action(), edit->data());
        return edits;
    }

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
}

TEST_F(ServiceReadLaterTest, WithoutACloudAccountOnlyThePlatformsMessageIsShown) {
    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    auto added = addAccount();
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->success);
    EXPECT_FALSE(added->error);
    ASSERT_TRUE(test::runMainUntil([&] { return presenter.presenter->alerts.size() == 1; }));
    const auto& alert = presenter.presenter->alerts.front().alert;
    EXPECT_EQ(alert.message, "iCloud Account Error");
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
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "iCloud");
    EXPECT_EQ(connector->notSyncedStatusText(), "Not synced yet");
    EXPECT_EQ(connector->sectionTitle("Feed"), "Sites");
    EXPECT_EQ(connector->sectionTitle("Tag"), "Tags");
    EXPECT_EQ(connector->sectionTitle("Other"), std::nullopt);

    writeCloudUser("_0123456789abcdef0123456789abcdef", cloud::AccountStatus::noAccount);
    prepare();
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "On My Mac");
    EXPECT_FALSE(connector->isAuthenticated());
    EXPECT_EQ(connector->notSyncedStatusText(), "On My Mac");

    writeCloudUser("_0123456789abcdef0123456789abcdef");
    prepare();
    EXPECT_EQ(Store::realm()->object<User>(kAccount)->username(), "iCloud");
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

} // namespace
} // namespace tarvel::services
