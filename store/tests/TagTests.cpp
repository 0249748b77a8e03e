#include <gtest/gtest.h>

#include "store/SavedSearch.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

class TagTest : public test::ModelTest {
protected:
    // A stored tag of the account with its row.
    template <typename T = Tag> std::shared_ptr<T> addStreamable(std::string_view extId, bool listed = true) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<T>(m_user, extId, true, *database());
            stream->setListed(listed);
            ASSERT_TRUE(database()->add(stream->representedObject()).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        return database()->object<T>(Streamable::identifier(m_user->id(), T::schema().name(), extId));
    }
    std::shared_ptr<Stream> streamOf(const Streamable& object) { return database()->object<Stream>(object.id()); }
};

TEST_F(TagTest, KeepsBothOrdersAndAddsAnArticleOnce) {
    auto tag = addStreamable("t");
    auto middle = makeItem("20", 20);
    write([&] {
        tag->add(makeItem("10", 10), false);
        tag->add(makeItem("30", 30), false);
        tag->add(middle, true);
    });
    EXPECT_EQ(dates(tag->descending()), (std::vector<double>{30, 20, 10}));
    EXPECT_EQ(dates(tag->ascending()), (std::vector<double>{10, 20, 30}));

    // A second add of a stored article: the lists stay, and the row keeps a count no recount would give.
    auto stream = streamOf(*tag);
    write([&] { stream->setUnreadCount(99); });
    write([&] { tag->add(database()->object<Item>(middle->id()), true); });
    EXPECT_EQ(tag->descending().count(), 3u);
    EXPECT_EQ(stream->unreadCount(), 99);
    EXPECT_EQ(Stream::counter().unreadCount(stream->id()), 99);
}

TEST_F(TagTest, ARecountCountsOnlyLiveArticlesWithTheValueOne) {
    auto tag = addStreamable("t");
    write([&] {
        tag->add(makeItem("unread", 1, 1, 1), false);
        auto deleted = makeItem("deleted", 2, 1, 1);
        deleted->setDeleted(true);
        tag->add(deleted, false);
        tag->add(makeItem("marker", 3, 7, 5), true); // temporary markers count as read and unstarred
    });
    auto stream = streamOf(*tag);
    EXPECT_EQ(stream->unreadCount(), 1);
    EXPECT_EQ(stream->starredCount(), 1);
    EXPECT_EQ(stream->counts(), (Counter::Counts{1, 1}));
}

TEST_F(TagTest, RemovesAnArticleFromBothOrders) {
    auto tag = addStreamable("t");
    write([&] {
        for (double date : {10, 20, 30})
            tag->add(makeItem(std::to_string(int(date)), date, 1), false);
    });
    auto newest = database()->object<Item>(m_user->id() + "/30");
    auto elsewhere = makeItem("other", 40, 1);
    write([&] {
        ASSERT_TRUE(database()->add(elsewhere).has_value());
        tag->remove(database()->object<Item>(elsewhere->id()), true); // not in the tag: no recount either
    });
    EXPECT_EQ(streamOf(*tag)->unreadCount(), 0);
    write([&] { tag->remove(newest, true); });
    EXPECT_EQ(dates(tag->descending()), (std::vector<double>{20, 10}));
    EXPECT_EQ(dates(tag->ascending()), (std::vector<double>{10, 20}));
    EXPECT_EQ(streamOf(*tag)->unreadCount(), 2);
}

TEST_F(TagTest, SortedItemsRunOldestFirstOnlyUnderTheUnreadFilter) {
    auto tag = addStreamable("t");
    auto search = addStreamable<SavedSearch>("s");
    write([&] {
        for (double date : {10, 30, 20}) {
            auto item = makeItem(std::to_string(int(date)), date);
            tag->add(item, false);
            search->add(database()->object<Item>(item->id()), false);
        }
        auto deleted = makeItem("deleted", 25);
        deleted->setDeleted(true);
        tag->add(deleted, false);
    });
    const std::vector<double> newest = {30, 20, 10}, oldest = {10, 20, 30};
    struct Case {
        std::int64_t filter, itemOrder;
        const std::vector<double>& order;
    };
    const Case cases[] = {
        {kFilterUnread, 1, oldest}, {kFilterUnread, 0, newest}, {kFilterStarred, 1, newest}, {kFilterAll, 1, newest}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "filter " << c.filter << ", order " << c.itemOrder);
        saveStateFilter(c.filter);
        settings().set(c.itemOrder, "app.item-order");
        EXPECT_EQ(dates(tag->sortedItems()), c.order);
        EXPECT_EQ(dates(search->sortedItems()), c.order);
        EXPECT_EQ(dates(tag->newestItems()), newest);
    }
}

TEST_F(TagTest, FindsTheListedTagByItsSecondIdentifier) {
    auto unlisted = addStreamable("old", false);
    auto listed = addStreamable("new");
    write([&] {
        unlisted->setAltId("7");
        listed->setAltId("7");
    });
    auto found = Tag::stream(*m_user, "7", *database());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id(), listed->id());
    EXPECT_EQ(Tag::stream(*m_user, "8", *database()), nullptr);
    write([&] { streamOf(*listed)->setListed(false); });
    EXPECT_EQ(Tag::stream(*m_user, "7", *database()), nullptr);
}

} // namespace
} // namespace tarvel
