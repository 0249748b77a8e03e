/*
 * Checks how streams get their ids and how fetchOrCreate finds or makes them. An id joins account,
 * type and external id, and the row and its object share it. A new pair stays out of the database
 * until the caller adds both, so until then each call makes another pair.
 */
#include <gtest/gtest.h>

#include "store/Feed.h"
#include "store/Folder.h"
#include "store/SavedSearch.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel {
namespace {

class StreamableTest : public test::ModelTest {};

TEST_F(StreamableTest, IdentifiersJoinAccountTypeAndExternalId) {
    EXPECT_EQ(m_user->id(), "Feedly/abc");
    // An empty external id is not dropped: the separator stays, as it does for the feed with an
    // empty id below.
    EXPECT_EQ(User::identifier("Feedly", ""), "Feedly/");
    struct Case {
        std::shared_ptr<Stream> stream;
        const char* id;
        const char* type;
    };
    // The same external id 42 under four types gives four different ids. Slashes and spaces in an
    // external id are taken over as they are.
    const Case cases[] = {
        {Streamable::fetchOrCreate<Feed>(m_user, "42", true, *database()), "Feedly/abc/Feed/42", "Feed"},
        {Streamable::fetchOrCreate<Folder>(m_user, "42", true, *database()), "Feedly/abc/Folder/42", "Folder"},
        {Streamable::fetchOrCreate<Tag>(m_user, "42", true, *database()), "Feedly/abc/Tag/42", "Tag"},
        {Streamable::fetchOrCreate<SavedSearch>(m_user, "42", true, *database()), "Feedly/abc/SavedSearch/42",
         "SavedSearch"},
        {Streamable::fetchOrCreate<Feed>(m_user, "", true, *database()), "Feedly/abc/Feed/", "Feed"},
        {Streamable::fetchOrCreate<Tag>(m_user, "user/1/label/a b", true, *database()),
         "Feedly/abc/Tag/user/1/label/a b", "Tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(c.stream, nullptr);
        EXPECT_EQ(c.stream->id(), c.id);
        EXPECT_EQ(c.stream->representedObjectType(), c.type);
        auto object = c.stream->representedObject();
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->id(), c.id);
        EXPECT_EQ(object->extId(), c.stream->extId());
        // Compared as the same stored account, not as the same pointer.
        EXPECT_TRUE(object->user()->isSameObject(*m_user));
        // Creating does not store: neither the row nor its object belongs to the database yet.
        EXPECT_FALSE(c.stream->isManaged());
        EXPECT_FALSE(object->isManaged());
    }
}

TEST_F(StreamableTest, FetchOrCreateFindsOnlyWhatTheDatabaseHolds) {
    // With false as the third argument nothing is made, so a miss gives null.
    EXPECT_EQ(Streamable::fetchOrCreate<Feed>(m_user, "1", false, *database()), nullptr);
    auto first = Streamable::fetchOrCreate<Feed>(m_user, "1", true, *database());
    auto second = Streamable::fetchOrCreate<Feed>(m_user, "1", true, *database());
    EXPECT_NE(first, second); // nothing added yet, so two new rows
    EXPECT_EQ(first->id(), second->id());

    write([&] {
        ASSERT_TRUE(database()->add(first->representedObject()).has_value());
        ASSERT_TRUE(database()->add(first).has_value());
        // Set after the row was added, so finding this title later proves that the stored row came
        // back and not a fresh one.
        first->setTitle("Stored");
        // Inside the adding transaction the row is found already.
        auto found = Streamable::fetchOrCreate<Feed>(m_user, "1", true, *database());
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->isManaged());
    });
    auto found = Streamable::fetchOrCreate<Feed>(m_user, "1", true, *database());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title(), "Stored");
    // The second, never added pair left nothing behind, and the later calls found the stored row
    // instead of adding another.
    EXPECT_EQ(database()->objects<Feed>().size(), 1u);
    EXPECT_EQ(database()->objects<Stream>().size(), 1u);
    EXPECT_EQ(Streamable::fetchOrCreate<Tag>(m_user, "1", false, *database()),
              nullptr); // the same external id, another key
}

} // namespace
} // namespace tarvel
