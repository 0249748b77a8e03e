// An article's tags changed through the connector on a store in a temporary folder: the lists and rows on the
// writer, the one pending edit with its tag data, and the edit-only run.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Stream.h"
#include "store/Streamable.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/TempStore.h"
#include "sync/ServiceConnector.h"
#include "sync/testsupport/SyncTestAccounts.h"
#include "sync/testsupport/TestConnector.h"

namespace tarvel {
namespace {

using platform::Database;
using test::writeAndWait;

constexpr const char* kUser = "Tagging/A";

class ServiceConnectorTags : public testing::Test {
protected:
    void SetUp() override {
        connector = test::addTestAccount("Tagging", "A");
        ASSERT_TRUE(connector);
        writeAndWait([&](Database& database) {
            auto user = database.object<User>(kUser);
            for (const char* extId : {"one", "two"}) {
                auto item = std::make_shared<Item>();
                item->setId(std::string(kUser) + "/" + extId);
                item->setExtId(extId);
                item->setUser(user);
                item->setPublishedDate(1000);
                ASSERT_TRUE(database.add(item).has_value());
            }
            for (const char* name : {"News", "Old", "Shared"}) {
                auto stream = Streamable::fetchOrCreate<Tag>(user, name, true, database);
                stream->setTitle(name);
                stream->setListed(true);
                ASSERT_TRUE(database.add(stream->representedObject()).has_value());
                ASSERT_TRUE(database.add(stream).has_value());
            }
            auto one = database.object<Item>(itemId("one"));
            database.object<Tag>(tagId("Old"))->add(one, true);
            database.object<Tag>(tagId("Shared"))->add(one, true);
            database.object<Tag>(tagId("Shared"))->add(database.object<Item>(itemId("two")), true);
        });
        test::settleRuns(); // the runs the new articles started
        runsBefore = connector->count("end edits");
    }
    void TearDown() override { test::settleRuns(); }

    static std::string itemId(const std::string& extId) { return std::string(kUser) + "/" + extId; }
    static std::string tagId(const std::string& extId) { return Streamable::identifier(kUser, "Tag", extId); }
    static std::vector<std::shared_ptr<Edit>> edits() {
        auto realm = Store::realm();
        return Edit::queue(*realm, *realm->object<User>(kUser)).objects();
    }
    static std::vector<std::string> tagsOf(const std::string& id) {
        std::vector<std::string> names;
        for (const auto& tag : Store::realm()->object<Item>(id)->tags().objects())
            names.push_back(tag->extId());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempStore store;
    std::shared_ptr<test::TestConnector> connector;
    int runsBefore = 0;
};

TEST_F(ServiceConnectorTags, OneChangeIsAppliedOnTheWriterAndRecordedAsOneEditBeforeAnEditOnlyRun) {
    connector->changeTags(itemId("one"), std::string(" Later "), {"News"}, {"Old"});
    test::settleRuns();

    EXPECT_EQ(tagsOf(itemId("one")), (std::vector<std::string>{" Later ", "News", "Shared"}));
    auto realm = Store::realm();
    auto created = realm->object<Stream>(tagId(" Later "));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title(), " Later ") << "the name as typed, spaces and all";
    EXPECT_TRUE(created->listed());
    EXPECT_FALSE(realm->object<Stream>(tagId("Old"))->listed()) << "its last article left it";
    EXPECT_TRUE(realm->object<Stream>(tagId("News"))->listed());

    const auto queued = edits();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->action(), static_cast<std::int64_t>(Edit::Action::tagsChanged));
    const auto data = Edit::TagData::decode(queued[0]->data());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->itemId, itemId("one"));
    EXPECT_EQ(data->createdTagId, tagId(" Later "));
    EXPECT_EQ(data->addedTagIds, std::vector<std::string>{tagId("News")});
    EXPECT_EQ(data->removedTagIds, std::vector<std::string>{tagId("Old")});
    EXPECT_EQ(connector->count("end edits") - runsBefore, 1) << "one edit-only run";
    EXPECT_EQ(connector->count("fetch"), 0) << "no content sync";
}

TEST_F(ServiceConnectorTags, ATagStillHoldingOtherArticlesStaysListed) {
    connector->changeTags(itemId("one"), std::nullopt, {}, {"Shared"});
    test::settleRuns();
    EXPECT_TRUE(Store::realm()->object<Stream>(tagId("Shared"))->listed());
    EXPECT_EQ(tagsOf(itemId("one")), std::vector<std::string>{"Old"});
    EXPECT_EQ(edits().size(), 1u);
}

TEST_F(ServiceConnectorTags, NothingToChangeRecordsNothingAndStartsNoRun) {
    struct Case {
        const char* what;
        std::string item;
        std::vector<std::string> added, removed;
    };
    const Case cases[] = {
        {"no lists at all", itemId("one"), {}, {}},
        {"ids without a tag", itemId("one"), {"Missing"}, {"Gone"}},
        {"an article that is not stored", itemId("three"), {"News"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        connector->changeTags(c.item, std::nullopt, c.added, c.removed);
        test::settleRuns();
        EXPECT_TRUE(edits().empty());
        EXPECT_EQ(connector->count("end edits"), runsBefore);
    }
    EXPECT_EQ(tagsOf(itemId("one")), (std::vector<std::string>{"Old", "Shared"}));
}

} // namespace
} // namespace tarvel
