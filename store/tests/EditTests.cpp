#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/tests/ItemTestSupport.h"

namespace tarvel {
namespace {

using Edits = std::vector<std::pair<std::int64_t, std::string>>;

class EditTest : public test::ItemModelTest {
protected:
    std::vector<std::shared_ptr<Item>> items(std::vector<std::string> extIds) {
        std::vector<std::shared_ptr<Item>> result;
        for (const auto& extId : extIds)
            result.push_back(makeItem(extId, 0));
        return result;
    }
    std::vector<std::shared_ptr<Item>> numbered(int count) {
        std::vector<std::string> extIds;
        for (int i = 0; i < count; ++i)
            extIds.push_back(std::to_string(i));
        return items(extIds);
    }
};

TEST_F(EditTest, TheQueueRunsByStampThenInsertionEvenWhenTheClockStepsBack) {
    write([&] {
        auto future = std::make_shared<Edit>();
        future->setStamp(future->stamp() + 3600); // written by a process whose clock ran ahead
        future->setUser(m_user);
        future->setAction(0);
        future->setData("earlier change");
        ASSERT_TRUE(database()->add(future).has_value());
        Edit::record(*database(), m_user, Edit::Action::unread, "a");
        Edit::record(*database(), m_user, Edit::Action::read, "b");
    });
    auto queue = Edit::queue(*database(), *m_user).objects();
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_EQ(queue[0]->stamp(), queue[1]->stamp()); // raised to the stored newest, not before it
    EXPECT_EQ(edits(), (Edits{{0, "earlier change"}, {1, "a"}, {0, "b"}}));

    for (int i = 0; i < 50; ++i) // equal stamps: a stalled clock hands out the same one
        write([&] {
            auto edit = std::make_shared<Edit>();
            edit->setStamp(1);
            edit->setUser(m_user);
            edit->setData(std::to_string(i));
            ASSERT_TRUE(database()->add(edit).has_value());
        });
    auto ordered = Edit::queue(*database(), *m_user).objects();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ordered[i]->data(), std::to_string(i));
}

TEST_F(EditTest, ReadEditsComeInChunksOfExternalIdsInTheOrderGiven) {
    struct Case {
        int count;
        std::vector<std::size_t> chunks;
    };
    const Case cases[] = {{0, {}}, {1000, {1000}}, {1001, {1000, 1}}, {2500, {1000, 1000, 500}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        write([&] {
            Edit::queue(*database(), *m_user).removeAll();
            Edit::recordReadEdits(*database(), m_user, numbered(c.count));
        });
        std::vector<std::size_t> chunks;
        std::size_t next = 0;
        for (const auto& [action, data] : edits()) {
            EXPECT_EQ(action, 7);
            std::string expected;
            for (std::size_t i = 0; i < (c.chunks.empty() ? 0 : c.chunks[chunks.size()]); ++i)
                expected += (i ? "," : "") + std::to_string(next++);
            EXPECT_EQ(data, expected);
            chunks.push_back(static_cast<std::size_t>(std::count(data.begin(), data.end(), ',') + 1));
        }
        EXPECT_EQ(chunks, c.chunks);
    }
}

TEST_F(EditTest, AnExternalIdWithACommaGoesAsAReadEditOfItsOwn) {
    write([&] { Edit::recordReadEdits(*database(), m_user, items({"a", "b,c", "d"})); });
    EXPECT_EQ(edits(), (Edits{{0, "b,c"}, {7, "a,d"}}));
}

TEST_F(EditTest, TagPayloadsWriteWhatIsPresentAndReadAnySubset) {
    auto tag = addStreamable<Tag>("new");
    auto other = addStreamable<Tag>("old");
    auto item = addItem("1", nullptr);
    auto created = Edit::TagData::make(*item, tag.get(), {}, {});
    EXPECT_EQ(created.json(), R"({"i":"Feedly/abc/1","c":"Feedly/abc/Tag/new","a":[],"r":[]})");
    EXPECT_EQ(Edit::TagData::make(*item, nullptr, {}, {other}).json(),
              R"({"i":"Feedly/abc/1","a":[],"r":["Feedly/abc/Tag/old"]})");
    EXPECT_EQ(Edit::TagData::decode(created.json()), created);

    struct Case {
        const char* json;
        std::optional<Edit::TagData> data;
    };
    const Case cases[] = {
        {R"({"i":"x","a":["t"]})", Edit::TagData{"x", std::nullopt, std::vector<std::string>{"t"}, std::nullopt}},
        {R"({"i":"x","extra":1})", Edit::TagData{"x", std::nullopt, std::nullopt, std::nullopt}},
        {R"({})", Edit::TagData{}},
        {R"({"i":5})", std::nullopt},
        {R"([1])", std::nullopt},
        {R"({"i":)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(Edit::TagData::decode(c.json), c.data);
    }
}

TEST_F(EditTest, TagsBehindRowIdsSkipRowsThatAreNoTag) {
    auto tag = addStreamable<Tag>("t");
    auto feed = addStreamable<Feed>("f");
    auto tags = Tag::tags(std::vector<std::string>{feed->id(), tag->id(), "missing"}, *database());
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0]->id(), tag->id());
    EXPECT_TRUE(Tag::tags(std::nullopt, *database()).empty());
    EXPECT_EQ(Tag::forStream(tag->id(), *database())->id(), tag->id());
    EXPECT_EQ(Tag::forStream(feed->id(), *database()), nullptr);
    EXPECT_EQ(Tag::forStream(std::nullopt, *database()), nullptr);
    EXPECT_EQ(Tag::forStream("missing", *database()), nullptr);
}

} // namespace
} // namespace tarvel
