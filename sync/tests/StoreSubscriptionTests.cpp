#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Stream.h"
#include "store/User.h"
#include "sync/ServiceConnectorStream.h"
#include "sync/StoreSubscription.h"
#include "sync/SyncEnvironment.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using platform::Database;
using test::writeAndWait;

struct Subscription final : ServiceConnectorFeed {
    std::string id, name;
    std::optional<std::string> site, address;
    std::string extId() const override { return id; }
    std::string title() const override { return name; }
    std::optional<std::string> link() const override { return site; }
    std::optional<std::string> url() const override { return address; }
};

struct Label final : ServiceConnectorFolder {
    std::string id;
    explicit Label(std::string value) : id(std::move(value)) {}
    std::string extId() const override { return id; }
    std::string title() const override { return "Label " + id; }
};

TEST(StoreSubscription, DerivesTheSiteLinkFromTheAddress) {
    struct Case {
        std::optional<std::string> link, url, derived;
    };
    const Case cases[] = {
        {std::nullopt, "https://example.com:8080/feed.xml?x=1", "https://example.com"},
        {std::nullopt, "example.com/feed", std::nullopt},
        {"", "http://host.org/rss", "http://host.org"},
        {"https://site.org/", "https://feeds.site.org/", "https://site.org/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.value_or("-"));
        EXPECT_EQ(derivedLink(c.link, c.url), c.derived);
    }
}

TEST(StoreSubscription, WritesOnlyWhatChangedAndAsksForTheIconEachTime) {
    test::ItemsAccount account("subs");
    std::vector<std::string> icons;
    SyncEnvironment environment;
    environment.fetchIcon = [&](const std::string& link) { icons.push_back(link); };
    SyncEnvironment::install(environment);
    Subscription record;
    record.id = "1";
    record.name = "News";
    record.address = "https://news.example/feed";
    std::vector<bool> changed, isNew;
    for (int pass = 0; pass < 2; ++pass) {
        writeAndWait([&](Database& database) {
            auto feed = storeSubscription(record, true, account.user(database), database,
                                          [&](bool fresh, Stream&, Feed&) { isNew.push_back(fresh); });
            ASSERT_NE(feed, nullptr);
            changed.push_back(feed->hadChangesOrWasNewOnLastSave);
        });
    }
    SyncEnvironment::install({});
    EXPECT_EQ(changed, (std::vector<bool>{true, false}));
    EXPECT_EQ(isNew, (std::vector<bool>{true, false}));
    EXPECT_EQ(icons, (std::vector<std::string>{"https://news.example", "https://news.example"}));
    auto row = Store::realm()->object<Stream>(Streamable::identifier(account.userId, "Feed", "1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), "News");
    EXPECT_TRUE(row->listed());
    EXPECT_NE(Store::realm()->object<Feed>(row->id()), nullptr);
}

TEST(StoreSubscription, FolderTakesExactlyTheGivenFeedsAndSumsTheirCounts) {
    test::ItemsAccount account("folders");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        std::vector<std::shared_ptr<Feed>> feeds;
        for (const char* name : {"A", "B", "C", "D"}) {
            feeds.push_back(test::addFeedRow(database, user, name));
            auto row = database.object<Stream>(feeds.back()->id());
            row->setUnreadCount(name[0] - 'A' + 1); // A 1, B 2, C 3, D 4
            row->setStarredCount(1);
        }
        auto &a = feeds[0], &b = feeds[1], &c = feeds[2], &d = feeds[3];
        ASSERT_NE(upsertFolder(Label("x"), {a, b, c}, user, database), nullptr);
        bool sawNew = true;
        auto folder = upsertFolder(Label("x"), {c, d, a, d}, user, database,
                                   [&](bool fresh, Stream&, Folder&) { sawNew = fresh; });
        ASSERT_NE(folder, nullptr);
        EXPECT_FALSE(sawNew);
        std::vector<std::string> members;
        for (const auto& feed : folder->feeds())
            members.push_back(feed->extId());
        EXPECT_EQ(members, (std::vector<std::string>{"A", "C", "D"}));
    });
    auto row = Store::realm()->object<Stream>(Streamable::identifier(account.userId, "Folder", "x"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->unreadCount(), 8); // D counts once
    EXPECT_EQ(row->starredCount(), 3);
    EXPECT_EQ(row->title(), "Label x");
    EXPECT_TRUE(row->listed());
}

} // namespace
} // namespace tarvel
