#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "platform/objectdb/NotificationToken.h"
#include "platform/testsupport/MainThread.h"
#include "store/Edit.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_CountBatch.h"
#include "store/Items.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "sync/ServiceConnector.h"
#include "sync/ServiceConnectorItem.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using platform::Database;
using platform::Field;
using test::ItemRecord;
using test::writeAndWait;

std::shared_ptr<Item> store(ServiceConnector& connector, Database& database, const std::shared_ptr<User>& user,
                            std::shared_ptr<ItemRecord> record, std::int64_t unread, std::int64_t starred) {
    ServiceConnectorItems prepared;
    prepareItemsHTML({std::move(record)}, prepared);
    return connector.storeItem(*prepared.front(), unread, starred, user, database);
}

std::vector<std::string> extIds(const platform::List<Item>& list) {
    std::vector<std::string> ids;
    for (const auto& item : list)
        ids.push_back(item->extId());
    return ids;
}

TEST(ServiceConnectorItems, NewArticlesGetTheirTextAndPlaceExistingOnesOnlyTheirState) {
    test::ItemsAccount account("items");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        test::addFeedRow(database, user, "f", "https://example.com/feed");
        for (auto [id, time] : {std::pair{"old", 100.0}, {"new", 300.0}, {"mid", 200.0}}) {
            auto record = std::make_shared<ItemRecord>(id);
            record->time = time;
            record->html = "<p>Body of " + std::string(id) + "</p>";
            record->title = "Title";
            record->authorMarkup = "<i>Ann</i>";
            record->url = "https://example.com/" + std::string(id);
            store(*account.connector, database, user, record, id == std::string("mid") ? 1 : 0, 0);
        }
        auto again = std::make_shared<ItemRecord>("mid");
        again->html = "<p>Changed</p>";
        again->time = 999;
        auto item = store(*account.connector, database, user, again, 1, 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->content(), "Body of mid"); // kept
        EXPECT_EQ(item->publishedDate(), 200);
        EXPECT_EQ(item->starred(), 1);
    });
    auto database = Store::realm();
    auto item = database->object<Item>(account.userId + "/mid");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), "Title");
    EXPECT_EQ(item->author(), "Ann");
    EXPECT_EQ(item->summary(), "Body of mid");
    EXPECT_EQ(item->link(), "https://example.com/mid");
    EXPECT_EQ(item->unread(), 1);
    EXPECT_EQ(extIds(Items::shared(*database)->descending()), (std::vector<std::string>{"new", "mid", "old"}));
    EXPECT_EQ(extIds(Items::shared(*database)->ascending()), (std::vector<std::string>{"old", "mid", "new"}));
    auto user = account.user(*database);
    EXPECT_EQ(user->unreadCount(), 1);
    EXPECT_EQ(user->starredCount(), 1);
    EXPECT_EQ(database->object<Stream>(Streamable::identifier(account.userId, "Feed", "f"))->unreadCount(), 1);
}

TEST(ServiceConnectorItems, AnUnknownFeedKeepsItsFeedRowWhenItsFirstArticleIsDropped) {
    test::ItemsAccount account("items");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        ItemRecord unparsed("1", "new-feed"); // never prepared: no content, so it is dropped
        EXPECT_EQ(account.connector->storeItem(unparsed, 1, 0, user, database), nullptr);
    });
    writeAndWait([&](Database& database) {
        auto record = std::make_shared<ItemRecord>("2", "new-feed");
        record->text = "Second";
        EXPECT_NE(store(*account.connector, database, account.user(database), record, 1, 0), nullptr);
    });
    auto database = Store::realm();
    const auto feedId = Streamable::identifier(account.userId, "Feed", "new-feed");
    auto row = database->object<Stream>(feedId);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->listed());
    EXPECT_NE(database->object<Feed>(feedId), nullptr);
    EXPECT_NE(database->object<Item>(account.userId + "/2"), nullptr);
}

TEST(ServiceConnectorItems, AStoredRowWhoseFeedWasLostGetsItBack) {
    test::ItemsAccount account("items");
    const auto feedId = Streamable::identifier(account.userId, "Feed", "lost");
    writeAndWait([&](Database& database) {
        auto feed = test::addFeedRow(database, account.user(database), "lost");
        database.remove(database.object<Feed>(feedId));
    });
    writeAndWait([&](Database& database) {
        auto record = std::make_shared<ItemRecord>("1", "lost");
        record->text = "Kept";
        EXPECT_NE(store(*account.connector, database, account.user(database), record, 0, 0), nullptr);
    });
    auto item = Store::realm()->object<Item>(account.userId + "/1");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->feed(), nullptr);
    EXPECT_EQ(item->feed()->id(), feedId);
}

TEST(ServiceConnectorItems, ARevivedArticleStartsReadAndUnstarred) {
    test::ItemsAccount account("items");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = test::addFeedRow(database, user, "f");
        auto item = test::addStoredItem(database, user, feed, "gone", 1, 1);
        item->setDeleted(true);
    });
    writeAndWait([&](Database& database) {
        auto record = std::make_shared<ItemRecord>("gone");
        record->text = "New text";
        auto item = store(*account.connector, database, account.user(database), record, 0, 1);
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->deleted());
        EXPECT_EQ(item->unread(), 0);
        EXPECT_EQ(item->starred(), 1);
        EXPECT_EQ(item->content(), ""); // its old content, not the record's
    });
    auto user = account.user(*Store::realm());
    EXPECT_EQ(user->unreadCount(), 0);
    EXPECT_EQ(user->starredCount(), 1);
}

// Part of a Feedly account: 10 read, 2 unread and 3 starred articles (one of them unread), in a folder of its own.
TEST(ServiceConnectorItems, RemovingAFeedKeepsStarredArticlesAndRecounts) {
    test::ItemsAccount account("items");
    const auto feedId = Streamable::identifier(account.userId, "Feed", "f");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = test::addFeedRow(database, user, "f");
        auto other = test::addFeedRow(database, user, "g");
        test::addStoredItem(database, user, other, "elsewhere", 1, 0);
        int n = 0;
        for (int i = 0; i < 10; ++i)
            test::addStoredItem(database, user, feed, "read" + std::to_string(++n), 0, 0);
        for (int i = 0; i < 2; ++i)
            test::addStoredItem(database, user, feed, "unread" + std::to_string(++n), 1, 0);
        test::addStoredItem(database, user, feed, "starred-unread", 1, 1);
        test::addStoredItem(database, user, feed, "starred1", 0, 1);
        test::addStoredItem(database, user, feed, "starred2", 0, 1);
        auto alone = std::make_shared<Folder>();
        alone->setId(Streamable::identifier(user->id(), "Folder", "alone"));
        alone->setUser(user);
        alone->feeds().append(feed);
        auto aloneRow = Stream::make(user, alone);
        aloneRow->setListed(true);
        ASSERT_TRUE(database.add(alone).has_value());
        ASSERT_TRUE(database.add(aloneRow).has_value());
        account.connector->updateUnreadCounts(database);
        account.connector->updateStarredCounts(database);
        EXPECT_EQ(user->unreadCount(), 4);
    });
    writeAndWait([&](Database& database) {
        account.connector->removeFeedItems(*account.user(database), *database.object<Feed>(feedId),
                                           *database.object<Stream>(feedId), database);
    });
    auto database = Store::realm();
    auto row = database->object<Stream>(feedId);
    EXPECT_FALSE(row->listed());
    EXPECT_EQ(row->unreadCount(), 0);
    EXPECT_EQ(row->starredCount(), 3);
    auto user = account.user(*database);
    EXPECT_EQ(user->unreadCount(), 1); // 4 less the feed's 3
    EXPECT_EQ(user->starredCount(), 3);
    auto live = database->query<Item>().filter(Field(Item::Properties::deleted) == false &&
                                               Field(Item::Properties::feed) == *database->object<Feed>(feedId));
    EXPECT_EQ(live.count(), 3u);
    EXPECT_EQ(live.filter(Field(Item::Properties::unread) == 1).count(), 0u);
    EXPECT_FALSE(database->object<Stream>(Streamable::identifier(account.userId, "Folder", "alone"))->listed());
}

TEST(ServiceConnectorItems, DeletingTheLastArticleHidesTheFeedAndLeavesItsTags) {
    test::ItemsAccount account("items");
    const auto feedId = Streamable::identifier(account.userId, "Feed", "f");
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = test::addFeedRow(database, user, "f");
        auto item = test::addStoredItem(database, user, feed, "only", 1, 0);
        auto tagRow = Streamable::fetchOrCreate<Tag>(user, "t", true, database);
        auto tag = std::dynamic_pointer_cast<Tag>(tagRow->representedObject());
        ASSERT_TRUE(database.add(tag).has_value());
        ASSERT_TRUE(database.add(tagRow).has_value());
        tag->add(item, true);
        account.connector->updateUnreadCounts(database);
    });
    writeAndWait([&](Database& database) { account.connector->deleteItem(account.userId + "/only", database); });
    auto database = Store::realm();
    auto item = database->object<Item>(account.userId + "/only");
    EXPECT_TRUE(item->deleted());
    EXPECT_EQ(item->tags().count(), 0u);
    EXPECT_FALSE(database->object<Stream>(feedId)->listed());
    EXPECT_EQ(account.user(*database)->unreadCount(), 0);
    auto edits = database->objects<Edit>();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0]->action(), 5);
    EXPECT_EQ(edits[0]->data(), "only");
}

TEST(ServiceConnectorItems, TagListsFollowTheServiceNewestFirst) {
    test::ItemsAccount account("items");
    account.holdInSync();
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        auto feed = test::addFeedRow(database, user, "f");
        test::addStoredItem(database, user, feed, "a", 1, 0, 100);
        test::addStoredItem(database, user, feed, "b", 0, 2, 300);
        test::addStoredItem(database, user, feed, "c", 1, 1, 300);
        auto row = Streamable::fetchOrCreate<Tag>(user, "t", true, database);
        ASSERT_TRUE(database.add(row->representedObject()).has_value());
        ASSERT_TRUE(database.add(row).has_value());
    });
    // Inside a transaction of the calling thread, the work runs at once.
    writeAndWait([&](Database& database) {
        account.connector->updateTagItems("t", {"a", "c", "missing", "b", "a"});
        auto tag = std::dynamic_pointer_cast<Tag>(
            database.object<Stream>(Streamable::identifier(account.userId, "Tag", "t"))->representedObject());
        EXPECT_EQ(extIds(tag->descending()), (std::vector<std::string>{"c", "b", "a"}));
        EXPECT_EQ(extIds(tag->ascending()), (std::vector<std::string>{"a", "b", "c"}));
    });
    auto row = Store::realm()->object<Stream>(Streamable::identifier(account.userId, "Tag", "t"));
    EXPECT_EQ(row->unreadCount(), 2);
    EXPECT_EQ(row->starredCount(), 1); // a marker does not count
    EXPECT_EQ(account.connector->syncer()->phase(), ServiceConnectorSyncPhase::sync);

    account.connector->updateTagItems("no-such-tag", {"a"}); // posted; ends the step unsuccessfully
    ASSERT_TRUE(test::runMainUntil([&] { return account.outcome->has_value(); }));
    EXPECT_FALSE(**account.outcome);
}

// What a store step leaves, with the account's id taken out of every id so that two accounts compare.
struct StoredState {
    std::vector<std::vector<std::string>> items; // by id: the stored fields as text
    std::vector<std::string> listed;             // the global list, newest first
    std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> counts; // row: unread, starred
    std::vector<std::string> observed; // the global list as its observer last saw it
    std::size_t observedInsertions = 0, observedDeletions = 0;
    std::vector<std::size_t> insertedAt; // the indexes of every delivery's insertions, in delivery order
    bool operator==(const StoredState&) const = default;
};

std::string relative(std::string id, const std::string& userId) {
    for (auto at = id.find(userId); at != std::string::npos; at = id.find(userId))
        id.replace(at, userId.size(), "U");
    return id;
}

StoredState readState(const std::string& userId, Database& database) {
    StoredState state;
    for (const auto& item : database.query<Item>().sorted(Item::Properties::id).objects()) {
        auto feed = item->feed();
        state.items.push_back({relative(item->id(), userId), item->extId(), std::to_string(item->deleted()),
                               std::to_string(item->unread()), std::to_string(item->starred()),
                               std::to_string(item->publishedDate()), std::to_string(item->starredDate() > 0),
                               item->title(), item->content(), item->htmlContent(), item->summary(), item->author(),
                               item->link().value_or("-"), item->thumbnail().value_or("-"),
                               feed ? relative(feed->id(), userId) : "-"});
    }
    for (const auto& item : Items::shared(database)->descending())
        state.listed.push_back(relative(item->id(), userId));
    for (const auto& row : database.query<Stream>().sorted(Stream::Properties::id).objects())
        state.counts.push_back({relative(row->id(), userId), {row->unreadCount(), row->starredCount()}});
    auto user = database.object<User>(userId);
    state.counts.push_back({"account", {user->unreadCount(), user->starredCount()}});
    return state;
}

// One step of a case: an article to store (with its state), or a write that the database refuses.
struct Step {
    std::string id;
    std::string feed = "f";
    double time = 1000;
    std::int64_t unread = 1, starred = 0;
    bool withContent = true;
    bool refusedWrite = false;
};

// How the steps are stored: each in a transaction of its own, or together in one after asking for every id at once,
// with the list entries inserted one by one or deferred and written together (as a refresh stores a feed's articles).
enum class Storing { alone, together, deferred };

// Stores the steps after the earlier ones.
StoredState storeSteps(const std::vector<Step>& earlier, const std::vector<Step>& steps, Storing storing) {
    test::ItemsAccount account("batch");
    auto run = [&](Database& database, const Step& step) {
        auto user = account.user(database);
        if (step.refusedWrite) {
            // A new feed whose account's key is taken: the feed goes in first, then the whole add is taken back.
            auto twin = std::make_shared<User>();
            twin->setId(account.userId);
            auto feed = std::make_shared<Feed>();
            feed->setId(Streamable::identifier(account.userId, "Feed", "refused"));
            feed->setUser(twin);
            EXPECT_FALSE(database.add(feed).has_value());
            EXPECT_FALSE(database.object<Feed>(feed->id()));
            return;
        }
        auto record = std::make_shared<ItemRecord>(step.id, step.feed);
        record->time = step.time;
        record->title = "Title of " + step.id;
        if (step.withContent)
            record->html = "<p>Body of " + step.id + " <img src=\"https://example.com/" + step.id + ".jpg\"></p>";
        record->url = "https://example.com/" + step.id;
        ServiceConnectorItems prepared;
        prepareItemsHTML({record}, prepared);
        if (!step.withContent)
            prepared.front()->html_content = nullptr; // a record whose content did not parse: it is not stored
        account.connector->storeItem(*prepared.front(), step.unread, step.starred, user, database);
    };
    writeAndWait([&](Database& database) {
        auto user = account.user(database);
        test::addFeedRow(database, user, "f", "https://example.com/f");
        test::addFeedRow(database, user, "g", "https://example.com/g");
        for (const auto& step : earlier)
            run(database, step);
    });
    StoredState observed;
    platform::NotificationToken token;
    test::onMain([&] {
        token = Items::shared(*Store::realm())
                    ->descending()
                    .observe([&](const platform::Results<Item>& results, const platform::CollectionChange& change) {
                        observed.observed.clear();
                        for (const auto& item : results)
                            observed.observed.push_back(relative(item->id(), account.userId));
                        observed.observedInsertions += change.insertions.size();
                        observed.observedDeletions += change.deletions.size();
                        observed.insertedAt.insert(observed.insertedAt.end(), change.insertions.begin(),
                                                   change.insertions.end());
                    });
    });
    test::drainMain();
    observed.observedInsertions = 0;
    observed.insertedAt.clear();
    if (storing != Storing::alone) {
        writeAndWait([&](Database& database) {
            if (storing == Storing::deferred)
                database.deferListInserts();
            std::vector<std::string> ids;
            for (const auto& step : steps)
                ids.push_back(Item::identifier(account.userId, step.id));
            database.prefetch<Item>(ids);
            const Item::CountBatch counts(database);
            for (const auto& step : steps)
                run(database, step);
        });
    } else {
        for (const auto& step : steps)
            writeAndWait([&](Database& database) { run(database, step); });
    }
    test::drainMain();
    auto state = readState(account.userId, *Store::realm());
    state.observed = observed.observed;
    state.observedInsertions = observed.observedInsertions;
    state.observedDeletions = observed.observedDeletions;
    state.insertedAt = observed.insertedAt;
    test::onMain([&] { token = {}; });
    return state;
}

TEST(ServiceConnectorItems, ArticlesStoredTogetherLeaveWhatStoringEachAloneLeaves) {
    struct Case {
        std::string name;
        std::vector<Step> earlier, steps;
    };
    // Thirty stored articles 10 s apart, and forty new ones among them, on their dates, beyond both ends and in runs
    // longer than a gap between two stored ranks.
    Case interleaved{"many articles among and beside stored ones", {}, {}};
    for (int i = 1; i <= 30; ++i)
        interleaved.earlier.push_back({"old" + std::to_string(i), i % 2 ? "f" : "g", 10.0 * i});
    for (int i = 0; i < 40; ++i)
        interleaved.steps.push_back({"new" + std::to_string(i), i % 3 ? "f" : "g", i < 4 ? 400.0 + i : 5.0 * (i % 20)});
    const std::vector<Case> cases = {
        interleaved,
        {"new articles", {}, {{"a", "f", 300}, {"b", "f", 100, 0}, {"c", "f", 200, 1, 1}, {"d", "f", 200}}},
        {"known articles with changed fields",
         {{"a", "f", 300}, {"b", "f", 100, 0, 1}},
         {{"a", "f", 999, 0, 1}, {"b", "f", 100, 1, 0}, {"c", "f", 200}}},
        {"articles of two feeds",
         {{"old", "g", 50}},
         {{"a", "f", 300}, {"b", "g", 100}, {"c", "f", 200, 0, 1}, {"d", "g", 400}, {"e", "new-feed", 250}}},
        {"a batch cut by failed writes",
         {{"a", "f", 300}},
         {{"b", "f", 100},
          {"x", "f", 150, 1, 0, false},
          {"r", "f", 0, 1, 0, true, true},
          {"a", "f", 300, 0, 1},
          {"c", "g", 200}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto deferred = storeSteps(c.earlier, c.steps, Storing::deferred);
        const auto together = storeSteps(c.earlier, c.steps, Storing::together);
        auto alone = storeSteps(c.earlier, c.steps, Storing::alone);
        EXPECT_EQ(deferred, together);          // the observer's insertion indexes too
        alone.insertedAt = together.insertedAt; // delivered once per transaction, so at other indexes
        EXPECT_EQ(together, alone);
        EXPECT_FALSE(together.items.empty());
        EXPECT_EQ(together.observed, together.listed);
    }
}

} // namespace
} // namespace tarvel
