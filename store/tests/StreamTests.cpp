/*
 * Checks the row that stands for a feed, folder, tag or saved search: its counts, visibility under
 * the current filter, count text and link to the object behind it. Counts live in two places, the
 * stored row and a counter shared by all rows and keyed by row id, and the counter wins where it
 * has an entry. Setting a count fills both, so the fixture clears the counter after storing to let
 * tests start from the stored values alone.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Localization.h"
#include "store/Feed.h"
#include "store/SavedSearch.h"
#include "store/Stream.h"
#include "store/User_Defaults.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

class StreamTest : public test::ModelTest {
protected:
    // A stored feed and its row with these stored counts.
    std::shared_ptr<Stream> addFeed(std::string_view extId, std::int64_t unread = 0, std::int64_t starred = 0) {
        write([&] {
            auto stream = Streamable::fetchOrCreate<Feed>(m_user, extId, true, *database());
            auto feed = stream->representedObject();
            // The feed and its row are separate objects, and each has to be added.
            ASSERT_TRUE(database()->add(feed).has_value());
            ASSERT_TRUE(database()->add(stream).has_value());
        });
        // Fetched anew by its id, because the row made inside the lambda is out of reach here.
        auto stream = database()->object<Stream>(Streamable::identifier(m_user->id(), "Feed", extId));
        write([&] {
            stream->setUnreadCount(unread);
            stream->setStarredCount(starred);
        });
        Stream::counter().removeCounts(stream->id()); // stored by an earlier launch: the counter has not seen them
        return stream;
    }
};

TEST_F(StreamTest, TheCounterWinsOverTheStoredCountUntilItsEntryIsRemoved) {
    auto stream = addFeed("1", 3, 2);
    EXPECT_EQ(stream->counts(), (Counter::Counts{3, 2}));
    Stream::counter().setUnreadCount(5, stream->id());
    // The two counts are overridden separately: unread comes from the counter, while starred,
    // which has no entry there, still comes from the row.
    EXPECT_EQ(stream->counts(), (Counter::Counts{5, 2}));
    Stream::counter().removeCounts(stream->id());
    EXPECT_EQ(stream->counts(), (Counter::Counts{3, 2}));
}

TEST_F(StreamTest, ASetterRecordsItsCountForEveryThread) {
    auto stream = addFeed("1");
    write([&] { stream->setUnreadCount(7); });
    EXPECT_EQ(Stream::counter().unreadCount(stream->id()), 7);
    // A setter leaves the other count's entry empty and does not fill it with zero, which would
    // hide the stored value.
    EXPECT_EQ(Stream::counter().starredCount(stream->id()), std::nullopt);
}

TEST_F(StreamTest, RegisteringCountsFillsOnlyMissingEntries) {
    auto stream = addFeed("1", 3, 4);
    Stream::counter().setUnreadCount(9, stream->id());
    stream->registerCounts();
    // The 9 already in the counter stays although the row says 3; the missing starred entry is
    // filled with the stored 4.
    EXPECT_EQ(stream->counts(), (Counter::Counts{9, 4}));
}

TEST_F(StreamTest, VisibilityFollowsTheFilterAndTheAccountsStarredSetting) {
    auto none = addFeed("none");
    auto unread = addFeed("unread", 1, 0);
    auto starred = addFeed("starred", 0, 1);
    std::shared_ptr<Stream> orphan;
    write([&] {
        auto stream = std::make_shared<Stream>();
        // This row gets an id but no account and no object, which is the hardest case for the
        // visibility check.
        stream->setId("orphan");
        ASSERT_TRUE(database()->add(stream).has_value());
    });
    orphan = database()->object<Stream>("orphan");
    auto defaults = User::Defaults::forUser(*m_user);

    struct Case {
        const char* name;
        std::int64_t filter;
        // Nullopt removes the setting, which is a different state from storing false but must
        // behave the same.
        std::optional<bool> tagsInStarred;
        bool none, unread, starred, orphan;
    };
    // With the setting on, the starred filter shows the account's rows even without starred
    // articles. The orphan has no account to read the setting from, so it stays hidden there and
    // appears only when everything is shown.
    const Case cases[] = {
        {"unread", kFilterUnread, true, false, true, false, false},
        {"starred, setting missing", kFilterStarred, std::nullopt, false, false, true, false},
        {"starred, setting off", kFilterStarred, false, false, false, true, false},
        {"starred, setting on", kFilterStarred, true, true, true, true, false},
        {"all", kFilterAll, std::nullopt, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        saveStateFilter(c.filter);
        defaults->set(c.tagsInStarred ? std::optional<platform::PropertyValue>(*c.tagsInStarred) : std::nullopt,
                      User::Defaults::Key::listTagsInStarred);
        EXPECT_EQ(none->isVisible(), c.none);
        EXPECT_EQ(unread->isVisible(), c.unread);
        EXPECT_EQ(starred->isVisible(), c.starred);
        EXPECT_EQ(orphan->isVisible(), c.orphan);
    }
}

TEST_F(StreamTest, DescribesTheCountOfTheFilter) {
    // The expected texts group thousands with a comma, which depends on the locale, so it is fixed
    // here.
    platform::setFormattingLocale("en_US");
    struct Case {
        std::int64_t filter;
        std::int64_t unread, starred;
        const char* text;
    };
    // The filter picks the count: starred for the starred filter, unread for the other two. One
    // takes the singular, and a negative count such as -3 reads as none.
    const Case cases[] = {
        {kFilterUnread, 0, 5, "No unread items"},       {kFilterUnread, 1, 5, "1 unread item"},
        {kFilterUnread, 1234, 5, "1,234 unread items"}, {kFilterUnread, -3, 5, "No unread items"},
        {kFilterAll, 2, 0, "2 unread items"},           {kFilterStarred, 9, 0, "No starred items"},
        {kFilterStarred, 9, 1, "1 starred item"},       {kFilterStarred, 9, 1234, "1,234 starred items"},
    };
    auto stream = addFeed("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        saveStateFilter(c.filter);
        write([&] {
            stream->setUnreadCount(c.unread);
            stream->setStarredCount(c.starred);
        });
        EXPECT_EQ(stream->countDescription(), c.text);
    }
}

TEST_F(StreamTest, ResolvesOnlyTheFourKindsAndLooksAgainAfterAMiss) {
    auto stream = addFeed("1");
    write([&] { stream->setRepresentedObjectType("Stream"); }); // a table, but not one a row stands for
    auto row = database()->object<Stream>(stream->id());
    // Nothing is returned although a row with that id exists in the stream table.
    EXPECT_EQ(row->representedObject(), nullptr);
    write([&] { row->setRepresentedObjectType(std::nullopt); });
    // A row without a type is treated as standing for nothing, and the kind checks below answer
    // false and do not fail.
    EXPECT_EQ(row->representedObject(), nullptr);
    EXPECT_FALSE(row->isFeed());
    EXPECT_FALSE(row->isFolder());

    write([&] { row->setRepresentedObjectType("Feed"); });
    // The same row object missed twice above, so a failed lookup must not be remembered.
    auto feed = row->representedObject();
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->id(), Streamable::identifier(m_user->id(), "Feed", "1"));
    EXPECT_NE(std::dynamic_pointer_cast<Feed>(feed), nullptr);
    EXPECT_TRUE(row->isFeed());
}

TEST_F(StreamTest, AFreshRowCarriesItsObjectsIdentity) {
    auto search = std::make_shared<SavedSearch>();
    search->setExtId("s");
    search->setId(Streamable::identifier(m_user->id(), "SavedSearch", "s"));
    // Nothing here is added to the database: the row takes its id, external id and type from the
    // object in memory.
    auto stream = Stream::make(m_user, search);
    EXPECT_EQ(stream->representedObjectType(), "SavedSearch");
    EXPECT_EQ(stream->id(), search->id());
    EXPECT_EQ(stream->extId(), "s");
    EXPECT_EQ(stream->title(), "");
    EXPECT_TRUE(stream->listed());
    // The very object passed in comes back; a lookup in the database would find nothing, as it was
    // never stored.
    EXPECT_EQ(stream->representedObject(), search);
    EXPECT_TRUE(stream->user()->isSameObject(*m_user));

    auto other = std::make_shared<Stream>();
    stream->setLink("https://example.com/");
    stream->setTitle("Search");
    stream->copyTitleAndLink(*other);
    EXPECT_EQ(other->title(), "Search");
    EXPECT_EQ(other->link(), "https://example.com/");
    // The copy also carries over absence: a source without a link clears the one the target had.
    Stream().copyTitleAndLink(*other);
    EXPECT_EQ(other->link(), std::nullopt);
}

} // namespace
} // namespace tarvel
