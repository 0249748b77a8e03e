#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "platform/support/SecondsSince1970.h"
#include "platform/testsupport/MainThread.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/ObjectData.h"
#include "store/ObjectDataViews.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/User_Defaults.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using test::TestConnector;
using test::writeAndWait;
using Ids = std::set<std::string>;

constexpr double kDay = 24 * 60 * 60;

struct ItemSpec {
    std::string extId;
    std::int64_t unread = 0;
    std::int64_t starred = 0;
    double ageInDays = 0;
    bool deleted = false;
};

// Every article a test added, by external id: the purge that follows a clean step may already have removed the ones
// it marked deleted by the time a test looks.
Ids& addedIds() {
    static Ids s_added;
    return s_added;
}

std::shared_ptr<Item> addItem(Database& database, const std::shared_ptr<User>& user, const std::shared_ptr<Feed>& feed,
                              const ItemSpec& spec) {
    addedIds().insert(spec.extId);
    auto item = std::make_shared<Item>();
    item->setId(user->id() + "/" + spec.extId);
    item->setExtId(spec.extId);
    item->setUser(user);
    item->setFeed(feed);
    item->setUnreadColumn(spec.unread);
    item->setStarredColumn(spec.starred);
    item->setDeleted(spec.deleted);
    item->setPublishedDate(platform::secondsSince1970() - spec.ageInDays * kDay);
    EXPECT_TRUE(database.add(item).has_value());
    return database.object<Item>(item->id());
}

std::shared_ptr<Stream> addRow(Database& database, const std::shared_ptr<User>& user, const std::string& id,
                               const char* type, std::optional<std::string> link = std::nullopt) {
    auto stream = std::make_shared<Stream>();
    stream->setId(id);
    stream->setUser(user);
    stream->setRepresentedObjectType(type);
    stream->setListed(true);
    stream->setLink(link);
    stream->setUnreadCount(3);
    stream->setStarredCount(1);
    EXPECT_TRUE(database.add(stream).has_value());
    return database.object<Stream>(id);
}

std::shared_ptr<Feed> addFeed(Database& database, const std::shared_ptr<User>& user, const std::string& extId,
                              std::optional<std::string> link = std::nullopt) {
    auto feed = std::make_shared<Feed>();
    feed->setId(user->id() + "/Feed/" + extId);
    feed->setExtId(extId);
    feed->setUser(user);
    EXPECT_TRUE(database.add(feed).has_value());
    addRow(database, user, feed->id(), "Feed", std::move(link));
    return database.object<Feed>(feed->id());
}

// The added articles marked deleted or purged since, as a second thread reads them after the commit.
Ids deletedIds() {
    Ids ids = addedIds();
    for (const auto& item : Store::realm()->objects<Item>())
        if (!item->deleted())
            ids.erase(item->extId());
    return ids;
}

// An account with a connector of a registered test class; the clean step posted on its own, as a run posts it.
struct CleanAccount {
    test::TempStore store;
    std::string userId;
    std::shared_ptr<TestConnector> connector;

    CleanAccount(const std::string& serviceId, const std::string& extId)
        : userId(serviceId + "/" + extId), connector(test::addTestAccount(serviceId, extId)) {
        addedIds().clear(); // a fresh store
    }
    ~CleanAccount() { test::settleRuns(); }
    std::shared_ptr<User> user(Database& database) const { return database.object<User>(userId); }
    void clean(bool success) {
        connector->clean(success);
        test::settleRuns(); // the step, then the hand-back after its commit
    }
};

// No account or article is current unless a test says so.
class ServiceConnectorClean : public testing::Test {
protected:
    void SetUp() override { SyncEnvironment::install(none()); }
    void TearDown() override { SyncEnvironment::install({}); }
    static SyncEnvironment none() {
        return {.currentUserId = [] { return std::optional<std::string>(); },
                .currentItemId = [] { return std::optional<std::string>(); }};
    }
};

TEST_F(ServiceConnectorClean, PurgesOnlyReadUnstarredArticlesBeyondTheArchiveAge) {
    const std::vector<ItemSpec> items = {
        {"ancient", 0, 0, 40},   {"old", 0, 0, 8},         {"old-marker", 2, 0, 8},
        {"old-unread", 1, 0, 8}, {"old-starred", 0, 1, 8}, {"fresh", 0, 0, 1},
    };
    struct Case {
        const char* name;
        const char* serviceId;
        std::optional<std::int64_t> setting;
        bool hasMaxArchiveAge;
        Ids deleted;
        Ids archived = {}; // what the server listed inside its own window
    };
    const Case cases[] = {
        {"a week", "ArchiveA", 7, true, {"ancient", "old", "old-marker"}},
        {"keep none", "ArchiveB", 0, true, {"ancient", "old", "old-marker", "fresh"}},
        {"keep all", "ArchiveC", -1, true, {}},
        {"missing, the service's default of 30", "Feedbin", std::nullopt, true, {"ancient"}},
        {"missing, no default registered", "ArchiveD", std::nullopt, true, {}},
        {"no archive age", "ArchiveE", 0, false, {}},
        {"a week, two kept by the server's window", "ArchiveF", 7, true, {"old-marker"}, {"ancient", "old", "fresh"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        User::Defaults::discardCacheForTesting();
        CleanAccount account(c.serviceId, "archive" + std::to_string(++n));
        account.connector->archive = c.hasMaxArchiveAge;
        account.connector->syncer()->archivedItemIds = {c.archived.begin(), c.archived.end()};
        auto environment = none();
        environment.currentItemId = [id = account.userId + "/current"] { return std::optional(id); };
        SyncEnvironment::install(environment);
        writeAndWait([&](Database& database) {
            auto user = account.user(database);
            auto feed = addFeed(database, user, "f");
            for (const auto& spec : items)
                addItem(database, user, feed, spec);
            addItem(database, user, feed, {"current", 0, 0, 40});
            test::addAccount("Other", std::to_string(n));
            auto other = database.object<User>("Other/" + std::to_string(n));
            addItem(database, other, addFeed(database, other, "g"), {"other-old", 0, 0, 40});
        });
        if (c.setting)
            User::Defaults::forUser(*Store::realm()->object<User>(account.userId))
                ->set(platform::PropertyValue(*c.setting), User::Defaults::Key::syncingMaxArchive);
        account.clean(true);
        EXPECT_EQ(deletedIds(), c.deleted);
    }
}

TEST_F(ServiceConnectorClean, RecordsTheRunOnlyAfterASuccessAndAlwaysHandsBack) {
    CleanAccount account("Record", "1");
    account.connector->syncer()->since = "s-2";
    account.connector->syncer()->cachingHeaders["subscriptions"] = {{"ETag", "\"v2\""}};
    std::vector<std::string> icons;
    auto environment = SyncEnvironment::current();
    environment.fetchIcon = [&](const std::string& link) { icons.push_back(link); };
    SyncEnvironment::install(environment);
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        addFeed(database, user, "with-link", "https://example.org/");
        addFeed(database, user, "without-link");
        addItem(database, user, database.object<Feed>("Record/1/Feed/without-link"), {"old", 0, 0, 400});
    });
    account.connector->archive = true;
    User::Defaults::forUser(*Store::realm()->object<User>(account.userId))
        ->set(platform::PropertyValue(std::int64_t{0}), User::Defaults::Key::syncingMaxArchive);

    account.clean(false);
    auto user = Store::realm()->object<User>(account.userId);
    EXPECT_FALSE(user->lastSync().has_value());
    EXPECT_EQ(ObjectDataViews::dataValue("since", user->data()), std::nullopt);
    EXPECT_TRUE(deletedIds().empty());
    EXPECT_EQ(account.connector->count("clean"), 1);
    EXPECT_EQ(icons, (std::vector<std::string>{"https://example.org/"}));

    account.clean(true);
    user = Store::realm()->object<User>(account.userId);
    EXPECT_NEAR(user->lastSync().value_or(0), platform::secondsSince1970(), 60);
    EXPECT_EQ(ObjectDataViews::dataValue("since", user->data()), "s-2");
    EXPECT_EQ(ObjectDataViews::stringDictionary("subscriptions", user->data()),
              (ObjectDataViews::StringDictionary{{"ETag", "\"v2\""}}));
    EXPECT_EQ(deletedIds(), (Ids{"old"}));
    EXPECT_EQ(account.connector->count("clean"), 2);
}

TEST_F(ServiceConnectorClean, AppliesTheRunsRemovalsOncePerRun) {
    CleanAccount account("Removals", "1");
    auto& sync = *account.connector->syncer();
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = addFeed(database, user, "gone");
        for (const ItemSpec& spec : std::vector<ItemSpec>{
                 {"read"}, {"unread", 1}, {"starred", 0, 1}, {"already", 0, 0, 0, true}, {"marker", 2}})
            addItem(database, user, feed, spec);
        auto kept = addFeed(database, user, "kept");
        addItem(database, user, kept, {"kept-read"});

        auto folder = std::make_shared<Folder>();
        folder->setId("Removals/1/Folder/gone");
        folder->setUser(user);
        folder->feeds().append(kept);
        ASSERT_TRUE(database.add(folder).has_value());
        auto folderRow = addRow(database, user, folder->id(), "Folder");
        auto data = std::make_shared<ObjectData>();
        data->setKey("request-error");
        folderRow->data().append(data);
        auto rowless = std::make_shared<Folder>();
        rowless->setId("Removals/1/Folder/rowless");
        ASSERT_TRUE(database.add(rowless).has_value());

        for (const char* extId : {"gone", "hidden", "late"}) {
            auto tag = std::make_shared<Tag>();
            tag->setId(std::string("Removals/1/Tag/") + extId);
            tag->setUser(user);
            tag->descending().append(database.object<Item>("Removals/1/kept-read"));
            ASSERT_TRUE(database.add(tag).has_value());
            addRow(database, user, tag->id(), "Tag");
        }
        database.object<Stream>("Removals/1/Tag/hidden")->setListed(false);
    });

    sync.deleteFeedIds = {"Removals/1/Feed/missing", "Removals/1/Feed/gone"};
    sync.deleteFolderIds = {"Removals/1/Folder/gone", "Removals/1/Folder/rowless"};
    sync.deleteTagIds = {"Removals/1/Tag/gone", "Removals/1/Tag/hidden"};
    writeAndWait([&](Database& database) {
        sync.deleteTags(database); // a service's own store step may apply a list first
        sync.deleteTagIds.push_back("Removals/1/Tag/late");
    });
    account.clean(true);

    auto database = Store::realm();
    EXPECT_EQ(deletedIds(), (Ids{"read", "already", "marker"}));
    EXPECT_FALSE(database->object<Stream>("Removals/1/Feed/gone")->listed());
    EXPECT_NE(database->object<Feed>("Removals/1/Feed/gone"), nullptr);
    EXPECT_EQ(database->object<Folder>("Removals/1/Folder/gone"), nullptr);
    EXPECT_EQ(database->object<Stream>("Removals/1/Folder/gone"), nullptr);
    EXPECT_TRUE(database->objects<ObjectData>().empty());
    EXPECT_NE(database->object<Folder>("Removals/1/Folder/rowless"), nullptr);
    EXPECT_TRUE(database->object<Stream>("Removals/1/Feed/kept")->listed());

    auto gone = database->object<Stream>("Removals/1/Tag/gone");
    EXPECT_FALSE(gone->listed());
    EXPECT_EQ(gone->unreadCount(), 0);
    EXPECT_EQ(gone->starredCount(), 0);
    EXPECT_EQ(database->object<Tag>("Removals/1/Tag/gone")->ascending().count(), 0u);
    EXPECT_EQ(database->object<Stream>("Removals/1/Tag/hidden")->unreadCount(), 3) << "an unlisted row stays as is";
    EXPECT_EQ(database->object<Tag>("Removals/1/Tag/hidden")->descending().count(), 1u);
    EXPECT_TRUE(database->object<Stream>("Removals/1/Tag/late")->listed()) << "added after the list was applied";

    sync.reset();
    sync.deleteTagIds = {"Removals/1/Tag/late"};
    account.clean(true);
    EXPECT_FALSE(Store::realm()->object<Stream>("Removals/1/Tag/late")->listed()) << "the next run applies its own";
}

// Rows start at 3 unread and 1 starred: the recount sets each feed from its live articles, a feed without any to
// none, and a folder to the sum of its feeds' new counts, feeds that sit in two folders included; a later run
// counts again whenever a row changed.
TEST_F(ServiceConnectorClean, TheRecountSetsFeedsFromTheirArticlesAndFoldersFromTheirFeeds) {
    CleanAccount account("Counts", "1");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto a = addFeed(database, user, "a");
        auto b = addFeed(database, user, "b");
        auto c = addFeed(database, user, "c");
        for (const ItemSpec& spec : std::vector<ItemSpec>{{"a1", 1}, {"a2", 1, 1}, {"a3", 0, 0, 0, true}, {"b1", 1}})
            addItem(database, user, spec.extId[0] == 'a' ? a : b, spec);
        const std::pair<const char*, std::vector<std::shared_ptr<Feed>>> folders[] = {{"ab", {a, b}}, {"bc", {b, c}}};
        for (const auto& [name, feeds] : folders) {
            auto folder = std::make_shared<Folder>();
            folder->setId(std::string("Counts/1/Folder/") + name);
            folder->setUser(user);
            for (const auto& feed : feeds)
                folder->feeds().append(feed);
            ASSERT_TRUE(database.add(folder).has_value());
            addRow(database, user, folder->id(), "Folder");
        }
    });
    account.clean(true);

    auto database = Store::realm();
    const std::tuple<const char*, std::int64_t, std::int64_t> expected[] = {
        {"Feed/a", 2, 1}, {"Feed/b", 1, 0}, {"Feed/c", 0, 0}, {"Folder/ab", 3, 1}, {"Folder/bc", 1, 0}};
    for (const auto& [id, unread, starred] : expected) {
        SCOPED_TRACE(id);
        auto row = database->object<Stream>(std::string("Counts/1/") + id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->unreadCount(), unread);
        EXPECT_EQ(row->starredCount(), starred);
    }
    EXPECT_EQ(database->object<User>("Counts/1")->unreadCount(), 3);

    // A run that changed nothing keeps the counts; a change made without the setters between runs is counted.
    account.clean(true);
    EXPECT_EQ(database->object<Stream>("Counts/1/Folder/ab")->unreadCount(), 3);
    writeAndWait([](Database& writer) { writer.object<Item>("Counts/1/b1")->setUnreadColumn(0); });
    account.clean(true);
    EXPECT_EQ(database->object<Stream>("Counts/1/Feed/b")->unreadCount(), 0);
    EXPECT_EQ(database->object<Stream>("Counts/1/Folder/ab")->unreadCount(), 2);
    EXPECT_EQ(database->object<User>("Counts/1")->unreadCount(), 2);
}

TEST_F(ServiceConnectorClean, SettlesTemporaryMarkersOnlyForTheCurrentAccount) {
    for (bool current : {false, true}) {
        SCOPED_TRACE(current ? "current account" : "another account");
        CleanAccount account("Markers", current ? "current" : "other");
        SyncEnvironment::install(
            {.currentUserId = [id =
                                   current ? account.userId : "Elsewhere/1"] { return std::optional<std::string>(id); },
             .currentItemId = [id = account.userId + "/open"] { return std::optional<std::string>(id); }});
        writeAndWait([&](Database& database) {
            auto user = account.user(database);
            auto feed = addFeed(database, user, "f");
            addItem(database, user, feed, {"marked", 2, 3});
            addItem(database, user, feed, {"open", 2, 2});
        });
        account.clean(true);
        auto database = Store::realm();
        auto marked = database->object<Item>(account.userId + "/marked");
        EXPECT_EQ(marked->unread(), current ? 0 : 2);
        EXPECT_EQ(marked->starred(), current ? 0 : 3);
        EXPECT_EQ(database->object<Item>(account.userId + "/open")->unread(), 2) << "the article on screen keeps it";
    }
}

} // namespace
} // namespace tarvel
