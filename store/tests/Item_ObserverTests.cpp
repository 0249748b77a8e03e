/*
 * Checks the snapshot an Item::Observer gives of an article, which changes make it call back, and
 * when it ends. The snapshot combines the article with its feed, the feed's stream row, its tags
 * and, for status links, the accounts known to User::Accounts. Both that and Item::State outlive a
 * single test, so the fixture resets them before and after. Tests that count calls run settle()
 * after each write, before they look at the count.
 */
#include <gtest/gtest.h>

#include "store/Feed.h"
#include "store/Item_Observer.h"
#include "store/Item_State.h"
#include "store/Tag.h"
#include "store/User_Accounts.h"
#include "store/tests/ObserverTestSupport.h"

namespace tarvel {
namespace {

class ItemObserverTest : public test::ObserverTest {
protected:
    void SetUp() override {
        ObserverTest::SetUp();
        User::Accounts::resetForTesting();
        Item::State::discardForTesting();
    }
    void TearDown() override {
        User::Accounts::resetForTesting();
        Item::State::discardForTesting();
        ObserverTest::TearDown();
    }

    // A stored article of the account, in the feed when one is given.
    std::shared_ptr<Item> addItem(std::string_view extId, const std::shared_ptr<Feed>& feed = nullptr,
                                  std::optional<std::string> link = std::nullopt, std::string author = {}) {
        auto item = makeItem(extId, 1000);
        item->setFeed(feed);
        item->setLink(link);
        item->setAuthor(author);
        item->setTitle("Title");
        write([&] { ASSERT_TRUE(database()->add(item).has_value()); });
        return database()->object<Item>(item->id());
    }
    // Title and link are set on the stream row, the reader flag on the feed itself. With withRow
    // false the row is removed in the same write, which leaves a stored feed that has no row.
    std::shared_ptr<Feed> addFeed(std::string_view extId, std::optional<std::string> rowLink, bool withRow = true) {
        auto stream = addStream<Feed>(extId);
        auto feed = std::static_pointer_cast<Feed>(stream->representedObject());
        write([&] {
            stream->setTitle("Feed " + std::string(extId));
            stream->setLink(rowLink);
            feed->setReader(true);
            if (!withRow)
                database()->remove(stream);
        });
        return feed;
    }
};

TEST_F(ItemObserverTest, TheFeedPartsFollowTheFeedAndItsRow) {
    auto alone = Item::Observer::create(addItem("1")->id())->data();
    EXPECT_EQ(alone.feedId, std::nullopt);
    EXPECT_EQ(alone.feedLink, std::nullopt);
    EXPECT_EQ(alone.feedTitle, std::nullopt);
    EXPECT_FALSE(alone.reader);
    EXPECT_EQ(alone.title, "Title");

    // The id comes from the feed, but link and title come from its row, so without the row only
    // the id is left.
    auto rowless = addFeed("gone", "https://gone.example/", false);
    auto withoutRow = Item::Observer::create(addItem("2", rowless)->id())->data();
    EXPECT_EQ(withoutRow.feedId, rowless->id());
    EXPECT_EQ(withoutRow.feedLink, std::nullopt);
    EXPECT_EQ(withoutRow.feedTitle, std::nullopt);

    auto feed = addFeed("f", "https://site.example/");
    auto full = Item::Observer::create(addItem("3", feed)->id())->data();
    EXPECT_EQ(full.feedLink, "https://site.example/");
    EXPECT_EQ(full.feedTitle, "Feed f");
    EXPECT_TRUE(full.reader);
}

TEST_F(ItemObserverTest, TweetsLinkToTheirAuthorsProfileOnlyForValidScreenNames) {
    auto feed = addFeed("f", "https://site.example/");
    auto twitter = addUser("Twitter", "t"); // makes status links count
    struct Case {
        const char* link;
        const char* author;
        const char* feedLink;
    };
    // An author starting with "@" supplies the screen name, so "@jack_1" wins over the "someone"
    // in the link. Any other author leaves it to the link's path, where "alice" is found. A name
    // that is empty or holds characters such as "/", "." or "%" is refused, and so is a link that
    // is no status or is on another host; the feed's own link is used then.
    const Case cases[] = {
        {"https://twitter.com/someone/status/1", "@jack_1", "https://twitter.com/jack_1"},
        {"https://www.twitter.com/x/status/1", "@jack", "https://twitter.com/jack"},
        {"https://twitter.com/someone/status/1", "@bad/../name", "https://site.example/"},
        {"https://twitter.com/someone/status/1", "@", "https://site.example/"},
        {"https://twitter.com/alice/status/99", "Alice", "https://twitter.com/alice"},
        {"https://twitter.com/a%2Fb/status/99", "Alice", "https://site.example/"},
        {"https://twitter.com/alice", "Alice", "https://site.example/"},
        {"https://example.com/alice/status/1", "@alice", "https://site.example/"},
    };
    // The number keeps the external ids distinct, since an article's id is built from its external
    // id.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + c.author);
        auto item = addItem("t" + std::to_string(n++), feed, c.link, c.author);
        EXPECT_EQ(Item::Observer::create(item->id())->data().feedLink, c.feedLink);
    }

    write([&] { twitter->setDeleted(true); });
    User::Accounts::resetForTesting(); // the flag is read again from the database
    // This link and author gave the alice profile above; with the Twitter account deleted the
    // feed's link is used instead.
    auto status = addItem("s", feed, "https://twitter.com/alice/status/99", "Alice");
    EXPECT_EQ(Item::Observer::create(status->id())->data().feedLink, "https://site.example/");
}

TEST_F(ItemObserverTest, TaggingCallsTheObserversOnMainAndAContentChangeCallsNobody) {
    auto item = addItem("1");
    std::shared_ptr<Tag> tag;
    write([&] {
        auto stream = Streamable::fetchOrCreate<Tag>(m_user, "red", true, *database());
        tag = std::static_pointer_cast<Tag>(stream->representedObject());
        ASSERT_TRUE(database()->add(tag).has_value());
        ASSERT_TRUE(database()->add(stream).has_value());
    });
    tag = database()->object<Tag>(tag->id());
    auto observer = Item::Observer::create(item->id());
    EXPECT_FALSE(observer->data().tagged);
    Calls calls;
    observer->observe(recorder<StoreObject<Item>>(calls));
    // Settling after registering keeps anything still under way from being counted with the writes
    // below.
    settle();

    // The content is not among the watched changes, so observers must not count on a call when
    // only the body differs.
    write([&] { item->setContent("<p>new body</p>"); });
    settle();
    EXPECT_EQ(calls.count, 0);

    // The tag is changed and not the article, yet the observer calls once and its snapshot shows
    // the article as tagged.
    write([&] { tag->add(item, false); });
    settle();
    EXPECT_EQ(calls.count, 1);
    EXPECT_TRUE(calls.allOnMain);
    EXPECT_TRUE(observer->data().tagged);

    // Removing the tag is a change of its own and brings the count to 2.
    write([&] { tag->remove(item, false); });
    settle();
    EXPECT_EQ(calls.count, 2);
    EXPECT_FALSE(observer->data().tagged);

    observer->invalidate(); // the tags are no longer watched either
    write([&] { tag->add(item, false); });
    settle();
    EXPECT_EQ(calls.count, 2);
}

TEST_F(ItemObserverTest, TheShownStateIsThePendingOverrideThenTheShownOneThenTheSnapshot) {
    auto item = addItem("1");
    auto observer = Item::Observer::create(item->id());
    // SetUp discarded the item states, so these first answers come from the snapshot, where both
    // values are 0.
    EXPECT_EQ(observer->isUnread(), 0);
    EXPECT_EQ(observer->isStarred(), 0);
    Item::State::setUnread(item->id(), 1);
    Item::State::setStarred(item->id(), 1);
    EXPECT_EQ(observer->isUnread(), 1);
    EXPECT_EQ(observer->isStarred(), 1);
    EXPECT_EQ(observer->data().unread, 0); // neither the database nor the snapshot changed
}

TEST_F(ItemObserverTest, ADeletedArticleEndsItsObserver) {
    auto item = addItem("1");
    auto observer = Item::Observer::create(item->id());
    Calls calls;
    observer->observe(recorder<StoreObject<Item>>(calls));
    settle();
    // Removing the row invalidates the observer without a call, so whoever holds one has to check
    // isInvalidated() to learn that the article is gone.
    write([&] { database()->remove(item); });
    settle();
    EXPECT_TRUE(observer->isInvalidated());
    EXPECT_EQ(calls.count, 0);
}

} // namespace
} // namespace tarvel
