/*
 * Checks how changes to an article's unread and starred values reach the counts of its feed,
 * folders, tag, saved search and account, and which edits they queue. The fixture links one unread
 * article to five stream rows and sets every count to 10, so a single change shows as 9 or 11
 * everywhere at once. Tests change the article directly in a write block, or by id through the
 * writer as the interface does, and then compare the stored counts, the in-memory counters and the
 * edit queue. Pending and shown values live in Item::State outside the database, so some tests
 * discard them between steps.
 */
#include <gtest/gtest.h>

#include "store/tests/ItemTestSupport.h"

namespace tarvel {
namespace {

using platform::Field;

class ItemTest : public test::ItemModelTest {
protected:
    // A feed in two folders, a tag and a saved search holding the article; every row and the account at 10.
    void SetUp() override {
        ItemModelTest::SetUp();
        m_feed = addStreamable<Feed>("feed");
        m_folderA = addStreamable<Folder>("a");
        m_folderB = addStreamable<Folder>("b");
        m_tag = addStreamable<Tag>("tag");
        m_search = addStreamable<SavedSearch>("search");
        m_item = addItem("1", m_feed, 1, 0);
        write([&] {
            // The links are made before the counts are set, so the starting value is 10 whatever
            // linking does to the counts.
            m_folderA->feeds().append(m_feed);
            m_folderB->feeds().append(m_feed);
            m_tag->add(m_item, false);
            m_search->add(m_item, false);
            for (const auto& id : streamIds())
                database()->object<Stream>(id)->setUnreadCount(10);
            for (const auto& id : streamIds())
                database()->object<Stream>(id)->setStarredCount(10);
            m_user->setUnreadCount(10);
            m_user->setStarredCount(10);
        });
    }
    // The ids are looked up again on each use, so the rows read are the current ones. counts()
    // follows this order and adds the account as its sixth value.
    std::vector<std::string> streamIds() const {
        return {m_feed->id(), m_folderA->id(), m_folderB->id(), m_tag->id(), m_search->id()};
    }
    // The unread (or starred) counts of the five rows and the account, stored and in the counters.
    std::vector<std::int64_t> counts(bool unread = true) const {
        std::vector<std::int64_t> result;
        for (const auto& id : streamIds()) {
            auto stream = database()->object<Stream>(id);
            result.push_back(unread ? stream->unreadCount() : stream->starredCount());
            // Comparing the counter with the stored value here makes each use of counts() also
            // fail when a change reached only one of the two.
            EXPECT_EQ(unread ? Stream::counter().unreadCount(id) : Stream::counter().starredCount(id), result.back());
        }
        result.push_back(unread ? m_user->unreadCount() : m_user->starredCount());
        EXPECT_EQ(unread ? User::counter().unreadCount(m_user->id()) : User::counter().starredCount(m_user->id()),
                  result.back());
        return result;
    }
    // Six is the five stream rows plus the account, and must follow the length of what counts()
    // returns.
    static std::vector<std::int64_t> all(std::int64_t value) { return std::vector<std::int64_t>(6, value); }
    // Builds the id from the account id and the external id, and gives null when no such article
    // is stored.
    std::shared_ptr<Item> stored(std::string_view extId) const {
        return database()->object<Item>(m_user->id() + "/" + std::string(extId));
    }

    std::shared_ptr<Feed> m_feed;
    std::shared_ptr<Folder> m_folderA, m_folderB;
    std::shared_ptr<Tag> m_tag;
    std::shared_ptr<SavedSearch> m_search;
    std::shared_ptr<Item> m_item;
};

TEST_F(ItemTest, AnItemIdIsTheAccountIdAndTheExternalId) {
    auto account = addUser("X", "42");
    // The feed belongs to the fixture's account, yet the id starts with "X/42": the prefix comes
    // from the account passed in. No date is given, so the published day is 0.
    Item item(account, m_feed, "1234");
    EXPECT_EQ(item.id(), "X/42/1234");
    EXPECT_EQ(item.extId(), "1234");
    EXPECT_EQ(item.publishedDay(), 0);
}

TEST_F(ItemTest, FindsRevivesOrCreatesButNeverWithoutAFeed) {
    write([&] {
        // A shown state is noted before the deletion, so the later check for nullopt proves that
        // it was dropped and not merely absent from the start.
        Item::State::noteUnread(*m_item, 1, false);
        m_item->markDeleted();
    });
    // With the create flag false, a deleted article is neither returned nor revived.
    EXPECT_EQ(Item::object(m_user, m_feed, "1", false, *database()), nullptr);
    EXPECT_TRUE(stored("1")->deleted());

    write([&] {
        // Reviving works without a feed because the row already exists. The same object comes back
        // with unread and starred at 0, although it was unread before the deletion.
        auto revived = Item::object(m_user, nullptr, "1", true, *database());
        ASSERT_NE(revived, nullptr);
        EXPECT_TRUE(revived->isSameObject(*m_item));
    });
    EXPECT_FALSE(m_item->deleted());
    EXPECT_EQ(m_item->unread(), 0);
    EXPECT_EQ(m_item->starred(), 0);
    EXPECT_EQ(Item::State::shownUnread(m_item->id()), std::nullopt);

    write([&] {
        // A new article needs both a feed and the create flag; with either one missing the result
        // is null.
        EXPECT_EQ(Item::object(m_user, nullptr, "new", true, *database()), nullptr);
        EXPECT_EQ(Item::object(m_user, m_feed, "new", false, *database()), nullptr);
        auto created = Item::object(m_user, m_feed, "new", true, *database());
        ASSERT_NE(created, nullptr);
        // The created article is not stored yet: adding it to the database is left to the caller,
        // which is why the lookup after the block finds nothing.
        EXPECT_FALSE(created->isManaged());
        EXPECT_EQ(created->id(), m_user->id() + "/new");
    });
    EXPECT_EQ(stored("new"), nullptr);
}

TEST_F(ItemTest, FillsAMissingFeedAndKeepsAnExistingOne) {
    auto other = addStreamable<Feed>("other");
    auto orphan = addItem("orphan", nullptr);
    write([&] {
        // The feed passed in only fills an empty one. Article "1" keeps its own feed, while
        // "orphan" takes the other, and both happen even with the create flag false.
        EXPECT_EQ(Item::object(m_user, other, "1", false, *database())->feed()->id(), m_feed->id());
        EXPECT_EQ(Item::object(m_user, other, "orphan", false, *database())->feed()->id(), other->id());
    });
    EXPECT_EQ(orphan->feed()->id(), other->id());
}

TEST_F(ItemTest, CopiesTheTextAndTheGivenOrOwnTime) {
    auto source = addItem("source", m_feed, 1, 1);
    auto target = addItem("target", nullptr);
    write([&] {
        source->setTitle("Title");
        source->setLink(std::nullopt);
        source->setThumbnail("thumb");
        source->setHtmlContent("<p>");
        source->setFullContent("full");
        target->setLink("old");
        // A missing link is copied as well, so the target's "old" does not survive. The full
        // content and the unread value stay behind: the source has "full" and 1, the target ends
        // with nullopt and 0.
        source->copyContent(*target);
    });
    EXPECT_EQ(target->publishedDate(), source->publishedDate());
    EXPECT_EQ(target->title(), "Title");
    EXPECT_EQ(target->link(), std::nullopt);
    EXPECT_EQ(target->thumbnail(), "thumb");
    EXPECT_EQ(target->htmlContent(), "<p>");
    EXPECT_EQ(target->fullContent(), std::nullopt);
    EXPECT_EQ(target->unread(), 0);
    // A given time takes the place of the source's own, so the target gets 5 and not 1000.
    write([&] { source->copyContent(*target, 5.0); });
    EXPECT_EQ(target->publishedDate(), 5.0);
}

TEST_F(ItemTest, AReadToggleMovesTheFeedBothFoldersTheTagTheSearchAndTheAccount) {
    const auto marker = Item::tempGeneration();
    const auto id = m_item->id();
    // The marker counts as read although it is not 0: going from 1 to the marker takes each count
    // from 10 to 9, and the marker itself is what gets stored.
    Store::IO::writer()->performAndWait(
        true, [&](platform::Database& db) { Item::setUnreadFromInterface(db, id, marker, true); });
    EXPECT_EQ(counts(), all(9));
    EXPECT_EQ(m_item->unread(), marker);
    Store::IO::writer()->performAndWait(true,
                                        [&](platform::Database& db) { Item::setUnreadFromInterface(db, id, 1, true); });
    EXPECT_EQ(counts(), all(10));
    // Each pair is the action and the external id of the article. The marker was recorded as
    // action 0, the return to unread as action 1, and both stay queued in that order.
    EXPECT_EQ(edits(), (std::vector<std::pair<std::int64_t, std::string>>{{0, "1"}, {1, "1"}}));
}

TEST_F(ItemTest, ServerValuesYieldToPendingChangesAndToTheSameCountedMeaning) {
    struct Case {
        const char* name;
        std::int64_t stored;
        std::optional<std::int64_t> pending;
        std::int64_t value;
        bool force;
        std::int64_t unread;  // stored afterwards
        double published;     // afterwards; the call gives 5
        std::int64_t counted; // the counts afterwards
    };
    // The stored 7 counts as read, as any marker does. A server 0 means the same, so 7 stays and
    // the counts hold at 10, though the date still becomes 5. A server 1 changes the meaning and
    // gives 11. A pending value stops the call altogether, date included, unless it is forced.
    const Case cases[] = {
        {"a marker stays for a server 0", 7, std::nullopt, 0, false, 7, 5, 10},
        {"a server 1 makes it unread", 7, std::nullopt, 1, false, 1, 5, 11},
        {"a pending value blocks everything", 0, 0, 1, false, 0, 1000, 10},
        {"force applies over a pending value", 0, 0, 1, true, 1, 5, 11},
        {"force stores a marker of the same meaning", 0, std::nullopt, 7, true, 7, 5, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A pending value left by the previous case would block the call in the next one.
        Item::State::discardForTesting();
        write([&] {
            // The column is set directly and the counts are put back to 10 after it, so no case
            // depends on what the one before it left.
            m_item->setUnreadColumn(c.stored);
            m_item->setPublishedDate(1000);
            for (const auto& id : streamIds())
                database()->object<Stream>(id)->setUnreadCount(10);
            m_user->setUnreadCount(10);
        });
        if (c.pending)
            Item::State::setUnread(m_item->id(), *c.pending);
        write([&] { m_item->setUnread(c.value, 5.0, c.force); });
        EXPECT_EQ(m_item->unread(), c.unread);
        EXPECT_EQ(m_item->publishedDate(), c.published);
        EXPECT_EQ(counts(), all(c.counted));
    }
}

TEST_F(ItemTest, TheStarredDateIsWhenTheArticleBecameStarred) {
    // Going from 0 to 1 raises the starred counts to 11 and takes the given time, 100, as the
    // starred date.
    write([&] { m_item->setStarred(1, true, 100); });
    EXPECT_EQ(counts(false), all(11));
    EXPECT_EQ(m_item->starredDate(), 100);

    Item::State::discardForTesting();
    // The article is already starred, so neither the date nor the counts move: 200 is ignored.
    write([&] { m_item->setStarred(1, false, 200); }); // stored again by a sync
    EXPECT_EQ(m_item->starredDate(), 100);
    EXPECT_EQ(counts(false), all(11));

    const auto marker = Item::tempGeneration();
    // A marker counts as not starred, which brings the counts back to 10, but the date of 100 is
    // kept.
    write([&] { m_item->setStarred(marker, true, 300); });
    EXPECT_EQ(counts(false), all(10));
    EXPECT_EQ(m_item->starred(), marker);
    EXPECT_EQ(m_item->starredDate(), 100);

    // Only the plain 0 clears the date. The counts stay at 10 because the marker had already been
    // counted as not starred.
    write([&] { m_item->setStarred(0, true, 400); });
    EXPECT_EQ(m_item->starredDate(), 0);
    EXPECT_EQ(counts(false), all(10));
}

TEST_F(ItemTest, AMissingRowIsSkippedAndAnArticleWithoutFeedMovesOnlyItsTagAndAccount) {
    auto loose = addItem("loose", nullptr, 1);
    write([&] {
        // With false as the last argument, adding an unread article leaves the tag's count at 10;
        // the 9 expected below relies on that.
        m_tag->add(loose, false);
        database()->remove(streamOf(*m_search));
    });
    // The search's row is gone, and the change must still reach the feed, the tag and the account,
    // each going from 10 to 9.
    write([&] { m_item->setUnread(0, std::nullopt, true); });
    EXPECT_EQ(streamOf(*m_feed)->unreadCount(), 9);
    EXPECT_EQ(streamOf(*m_tag)->unreadCount(), 9);
    EXPECT_EQ(m_user->unreadCount(), 9);
    // Without a feed there are no folders to reach either, so feed and folder stay at 9 while the
    // tag and the account drop to 8.
    write([&] { loose->setUnread(0, std::nullopt, true); });
    EXPECT_EQ(streamOf(*m_feed)->unreadCount(), 9);
    EXPECT_EQ(streamOf(*m_folderA)->unreadCount(), 9);
    EXPECT_EQ(streamOf(*m_tag)->unreadCount(), 8);
    EXPECT_EQ(m_user->unreadCount(), 8);
}

TEST_F(ItemTest, SoftDeletionUncountsTheArticleAndKeepsItsText) {
    write([&] {
        m_item->setStarred(1, true, 100);
        m_item->setTitle("kept");
    });
    const auto id = m_item->id();
    Store::IO::writer()->performAndWait(true, [&](platform::Database& db) { db.object<Item>(id)->markDeleted(); });
    EXPECT_TRUE(m_item->deleted());
    EXPECT_EQ(counts(true), all(9));
    // Starring had raised these counts to 11, so the deletion brings them back to 10, whereas the
    // unread counts fall from 10 to 9.
    EXPECT_EQ(counts(false), all(10));
    EXPECT_EQ(m_item->starredDate(), 0);
    EXPECT_EQ(m_item->title(), "kept");
    EXPECT_EQ(Item::State::shownUnread(m_item->id()), std::nullopt);

    // A toggle from a row still on screen must not count the deleted article again.
    Store::IO::writer()->performAndWait(true, [&](platform::Database& db) {
        Item::setUnreadFromInterface(db, id, 1, true);
        Item::setStarredFromInterface(db, id, 1);
    });
    EXPECT_EQ(counts(true), all(9));
    EXPECT_EQ(m_item->unread(), 0);
    // Neither the direct starring, the deletion nor the toggles on the deleted article queued an
    // edit.
    EXPECT_TRUE(edits().empty());
}

TEST_F(ItemTest, EditsAreOfferedAsAskedAndNeverWrittenForALocalAccount) {
    const auto id = m_item->id();
    const auto userId = m_user->id();
    Store::IO::writer()->performAndWait(true, [&](platform::Database& db) {
        // The last argument is false, so the article changes but no edit is offered to the
        // connector. The two starred calls below queue actions 2 and 3.
        Item::setUnreadFromInterface(db, id, 0, false);
        Item::setStarredFromInterface(db, id, 1);
        Item::setStarredFromInterface(db, id, Item::tempGeneration());
    });
    EXPECT_EQ(edits(), (std::vector<std::pair<std::int64_t, std::string>>{{2, "1"}, {3, "1"}}));

    // The local connector's record methods write nothing, so the queue keeps the two edits from
    // before through all three calls, bulk marking included.
    auto local = std::make_shared<test::FakeConnector>(true);
    AccountConnector::install([local](const User&) { return local; });
    Store::IO::writer()->performAndWait(true, [&](platform::Database& db) {
        Item::setUnreadFromInterface(db, id, 1, true);
        Item::setStarredFromInterface(db, id, 1);
        Item::markAsRead({db.object<Item>(id)}, std::nullopt, userId, db);
    });
    EXPECT_EQ(edits().size(), 2u);
}

TEST_F(ItemTest, BulkMarkingShowsReadAtOnceWritesChunkedEditsAndRecountsAfterTheCommit) {
    auto feed = addStreamable<Feed>("bulk");
    std::vector<std::string> ids;
    write([&] {
        for (int i = 0; i < 2500; ++i) {
            // The running number is also the published date, so sorting by date gives b0, b1, b2
            // and so on.
            auto item = makeItem("b" + std::to_string(i), i, 1);
            item->setFeed(feed);
            ids.push_back(item->id());
            ASSERT_TRUE(database()->add(item).has_value());
        }
    });
    auto unread = database()->query<Item>().filter(Field(Item::Properties::feed) == *feed &&
                                                   Field(Item::Properties::unread) == 1);
    const auto feedId = feed->id();
    const auto userId = m_user->id();
    Store::IO::writer()->performAndWait(true, [&](platform::Database& db) {
        // Only ids are carried into the block; the feed and articles are looked up again in the
        // database it is given.
        auto writerFeed = db.object<Feed>(feedId);
        auto items = db.query<Item>()
                         .filter(Field(Item::Properties::feed) == *writerFeed && Field(Item::Properties::unread) == 1)
                         .sorted(Item::Properties::publishedDate);
        Item::markAsRead(items, feedId, userId, db);
        EXPECT_EQ(Item::State::isUnread(*db.object<Item>(ids[7])), 0);
        EXPECT_EQ(m_connector->recounts.load(), 0); // not before the commit
    });
    // The recount is posted to the same writer, so waiting for an empty block queued behind it
    // ensures that it has run.
    Store::IO::writer()->performAndWait(false, [](platform::Database&) {});
    EXPECT_EQ(m_connector->recounts.load(), 1);
    EXPECT_EQ(m_connector->editSyncs.load(), 1);
    EXPECT_EQ(unread.count(), 0u);
    EXPECT_EQ(m_user->unreadCount(), 10); // no per-article upkeep: only the recount sets counts

    auto queued = edits();
    ASSERT_EQ(queued.size(), 3u);
    std::vector<std::size_t> sizes;
    std::string joined;
    for (const auto& [action, data] : queued) {
        EXPECT_EQ(action, static_cast<std::int64_t>(Edit::Action::itemsRead));
        // A list of n ids holds n - 1 commas. The 2500 articles are split at 1000 ids, which gives
        // edits of 1000, 1000 and 500.
        sizes.push_back(static_cast<std::size_t>(std::count(data.begin(), data.end(), ',') + 1));
        joined += (joined.empty() ? "" : ",") + data;
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1000, 1000, 500}));
    // The ids are queued in the order of the query passed in, oldest first, and joined without
    // spaces.
    EXPECT_EQ(joined.substr(0, 12), "b0,b1,b2,b3,");
    EXPECT_EQ(joined.find(' '), std::string::npos);
}

} // namespace
} // namespace tarvel
