/*
 * Checks the value type behind the rows of the stream list: account rows, section headers,
 * top-level streams and feeds inside folders. A row is identified by its ID alone, and withId
 * rebuilds a row from a saved ID, settling for a wider one as the things it names disappear.
 * Collapsed headers are remembered in the account's defaults, and header titles come from an
 * installed hook. Both outlive a single test, so the fixture resets them at the end.
 */
#include <functional>

#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "store/ConnectorHooks.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Stream_Object.h"
#include "store/User_Defaults.h"
#include "store/tests/ObserverTestSupport.h"

namespace tarvel {
namespace {

class StreamObjectTest : public test::ObserverTest {
protected:
    void SetUp() override {
        ObserverTest::SetUp();
        // Kept from the start because a test removes the account, while the cleanup still needs
        // its id as the key of the settings.
        m_userId = m_user->id();
    }
    void TearDown() override {
        // The stored settings go first and then the cache, so that no later test reads a collapsed
        // state from either.
        settings().removeObject(m_userId);
        User::Defaults::discardCacheForTesting();
        ConnectorHooks::install({});
        ObserverTest::TearDown();
    }
    std::string m_userId; // the account may be gone by the end
};

TEST(StreamObjectID, EqualityTakesEveryFieldAndTheHashStandsInForAbsentParts) {
    Stream::Object::ID absent{"Feedly/abc", std::nullopt, "Feedly/abc/Feed/1", 0, "Streamable"};
    Stream::Object::ID named{"Feedly/abc", "parent", "Feedly/abc/Feed/1", 0, "Streamable"};
    // An absent parent is hashed as the text "parent", so these two ids collide by design of the
    // hash. Equality must therefore compare the real fields, as the next check shows.
    EXPECT_EQ(absent.hash(), named.hash());
    EXPECT_FALSE(absent == named);

    Stream::Object::ID header = absent;
    header.section = "Feed";
    EXPECT_FALSE(absent == header);

    Stream::Object one, two;
    one.id = two.id = absent;
    one.title = "One";
    two.title = "Two";
    two.initialCounts = Counter::Counts{3, 1};
    // Title and counts differ, but identity is the ID alone, so a row with new content still
    // counts as the same row.
    EXPECT_TRUE(one == two);
    EXPECT_EQ(std::hash<Stream::Object>()(one), std::hash<Stream::Object>()(two));
}

TEST_F(StreamObjectTest, AnIdFallsBackToEverWiderRows) {
    auto folder = addStream<Folder>("F");
    auto feed = addStream<Feed>("S");
    write([&] {
        folder->setTitle("Tech");
        feed->setTitle("Blog");
    });
    auto inFolder = Stream::Object::inFolder(feed, *folder, 0);
    EXPECT_TRUE(inFolder.isFeed);
    EXPECT_EQ(inFolder.id.parent, folder->id());
    // This saved ID stays unchanged through the whole test; what changes is how much of what it
    // names still exists.
    const auto id = inFolder.id;

    auto restored = Stream::Object::withId(id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id, id);
    EXPECT_EQ(restored->title, "Blog");

    // With the feed gone, the folder named as parent is the next wider thing to show.
    write([&] { database()->remove(feed); });
    restored = Stream::Object::withId(id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, "%@ in Tech");
    EXPECT_EQ(restored->id.parent, folder->id());
    // The folder now takes the parent's place in the ID and the stream part is empty, yet the row
    // still represents the folder's own stream.
    EXPECT_EQ(restored->id.stream, std::nullopt);
    EXPECT_EQ(restored->representedStreamId, folder->id());

    // Without feed and folder, the row for all articles of the account is left.
    write([&] { database()->remove(folder); });
    restored = Stream::Object::withId(id);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isAll);
    EXPECT_EQ(restored->representedUserId, m_user->id());

    // Without the account there is nothing wider to fall back to, so the result is empty.
    write([&] { database()->remove(m_user); });
    EXPECT_FALSE(Stream::Object::withId(id));
}

TEST_F(StreamObjectTest, AStreamAloneComesBackAsATopLevelRow) {
    auto folder = addStream<Folder>("F");
    // No parent is given, so the stream is restored as a row of its own and its ID survives the
    // round trip unchanged.
    Stream::Object::ID id{m_user->id(), std::nullopt, folder->id(), 0, "Streamable"};
    auto restored = Stream::Object::withId(id);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isFolder);
    EXPECT_FALSE(restored->isFeed);
    EXPECT_EQ(restored->id, id);
}

TEST_F(StreamObjectTest, AccountRowsAreAllArticlesOrTheArchive) {
    write([&] {
        m_user->setUnreadCount(7);
        m_user->setStarredCount(2);
    });
    // The second argument picks the row: 0 gives all articles and 1 the archive. It is part of
    // what makes the two unequal, although they belong to the same account.
    auto all = Stream::Object::allOf(m_user, 0);
    EXPECT_TRUE(all.isAll);
    EXPECT_EQ(all.title, "%@");
    EXPECT_EQ(all.initialCounts, (Counter::Counts{7, 2}));
    auto archive = Stream::Object::allOf(m_user, 1);
    EXPECT_FALSE(archive.isAll);
    EXPECT_EQ(archive.title, "Archive");
    EXPECT_FALSE(archive == all);
}

TEST_F(StreamObjectTest, AHeaderIsOpenUntilCollapsedAndOnlyHeadersStoreIt) {
    // This hook appends an "s" to the type, so the title "Tags" below can only have come from it.
    ConnectorHooks::install(
        {.sectionTitle = [](std::string_view type) { return std::optional<std::string>(std::string(type) + "s"); }});
    auto header = Stream::Object::sectionOf(*m_user, "Tag");
    EXPECT_EQ(header.title, "Tags");
    EXPECT_EQ(header.initialCounts, std::nullopt);
    EXPECT_TRUE(header.isExpanded());

    header.setExpanded(false);
    // What is stored is the opposite of what was set: expanded false is kept as collapsed true, so
    // an account without the value has its headers open.
    auto stored = User::Defaults::forUserId(m_user->id())->value("section.collapsed.Tag");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->boolValue(), true);
    EXPECT_FALSE(header.isExpanded());
    header.setExpanded(true);
    EXPECT_TRUE(header.isExpanded());

    User::Defaults::forUserId(m_user->id())->setForRawKey(platform::PropertyValue("yes"), "section.collapsed.Feed");
    EXPECT_TRUE(Stream::Object::sectionOf(*m_user, "Feed").isExpanded()); // another kind of value reads as open

    // A row that is no header keeps the state in itself. Its section is "Streamable", so that is
    // the key under which a wrong write would show up.
    auto row = Stream::Object::allOf(m_user, 0);
    row.setExpanded(false);
    EXPECT_FALSE(row.isExpanded());
    EXPECT_FALSE(User::Defaults::forUserId(m_user->id())->value("section.collapsed.Streamable"));

    ConnectorHooks::install({});
    // Without a hook the title is empty and the header can still be made.
    EXPECT_EQ(Stream::Object::sectionOf(*m_user, "Tag").title, "");
}

TEST_F(StreamObjectTest, ARenameAppliesOnlyToTheRowOfTheRenamedStream) {
    auto feed = addStream<Feed>("1");
    auto other = addStream<Feed>("2");
    auto row = Stream::Object::topLevel(feed, 0);
    // The result tells whether the rename was applied, so a row for another stream must answer
    // false and keep its title.
    EXPECT_FALSE(row.applyRename("Elsewhere", other));
    EXPECT_TRUE(row.applyRename("New name", feed));
    EXPECT_EQ(row.title, "New name");

    // An account row has no renamed stream behind it and keeps its placeholder title.
    auto account = Stream::Object::allOf(m_user, 0);
    EXPECT_FALSE(account.applyRename("New name", feed));
    EXPECT_EQ(account.title, "%@");
}

} // namespace
} // namespace tarvel
