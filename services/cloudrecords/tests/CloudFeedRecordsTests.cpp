/*
 * Checks how feeds, articles and settings turn into cloud records and back. The round trip builds
 * rows in a real store on the writer, converts them there, and compares the records' fields
 * afterwards outside the write. The other tests build records by hand to pin the reading rules: a
 * field of an unexpected type counts as absent, and a setting that holds several kinds of value is
 * read in a fixed order. Those need no store, so they run without the fixture.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "services/cloudrecords/CloudFeedRecords.h"
#include "store/Feed.h"
#include "store/Folder.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/ObjectDataViews.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::services {
namespace {

using platform::Database;
using Fields = CloudFeedRecords::StreamFields;
using ItemFields = CloudFeedRecords::ItemFields;

// The zone carries the same text as the id of the user the fixture adds, which is also the start
// of the stream identifiers written into article records.
const cloud::ZoneId kFeedsZone{"Cloud/default"};

class CloudFeedRecordsTest : public test::ModelTest {
protected:
    // The base class has to set up first, since the user is added to what it prepares. The two
    // arguments become the id Cloud/default that the test looks up.
    void SetUp() override {
        ModelTest::SetUp();
        addUser("Cloud", "default");
    }

    // A listed feed row with its bookkeeping, in the named folders.
    static void addFeed(Database& database, const std::shared_ptr<User>& user, const std::string& extId,
                        const std::vector<std::string>& folders) {
        auto row = Streamable::fetchOrCreate<Feed>(user, extId, true, database);
        row->setTitle("My title");
        row->setLink("https://site.example/");
        row->setListed(true);
        row->setInteger(1, "override_title");
        // The quarter second shows that fractions survive. A double holds 1700000000.25 exactly,
        // so the later comparison can use plain equality.
        ObjectDataViews::setDouble(1.7e9 + 0.25, "newest", row->data());
        row->setStringArray({"a", "b"}, "previously");
        std::dynamic_pointer_cast<Feed>(row->representedObject())->setUrl("https://site.example/feed.xml");
        // The represented feed and its stream row are two objects and both are stored. A failed
        // ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(database.add(row->representedObject()) && database.add(row));
        // Feed and row share one identifier, so the row's id finds the stored feed, which is the
        // object the folders must hold.
        auto feed = database.object<Feed>(row->id());
        for (const auto& name : folders) {
            auto folderRow = Streamable::fetchOrCreate<Folder>(user, name, true, database);
            ASSERT_TRUE(database.add(folderRow->representedObject()) && database.add(folderRow));
            // Membership is kept in the folder's list of feeds, not on the feed, so the folder
            // names in the record have to be gathered from this side.
            database.object<Folder>(folderRow->id())->feeds().append(feed);
        }
    }
};

TEST_F(CloudFeedRecordsTest, AFeedAndAnArticleRoundTripThroughTheirRecords) {
    const std::string feedExtId = "0123456789abcdef0123456789abcdef";
    // Both records are declared outside the write so that they outlive it. The type and name given
    // here are placeholders that the conversion replaces.
    cloud::Record streamRecord("", {"", kFeedsZone});
    cloud::Record itemRecord("", {"", kFeedsZone});
    // Waiting matters: the lambda captures locals by reference, and the expectations below read
    // the records it fills.
    Store::IO::writer()->performAndWait(true, [&](Database& database) {
        auto user = database.object<User>("Cloud/default");
        addFeed(database, user, feedExtId, {"News", "Tech"});
        auto feed = database.object<Feed>(Streamable::identifier(user->id(), "Feed", feedExtId));
        auto item = std::make_shared<Item>(user, feed, "fedcba9876543210fedcba9876543210");
        item->setTitle("An article");
        item->setLink("https://site.example/1");
        item->setAuthor("A. Writer");
        item->setHtmlContent("<p>Body</p>");
        item->setThumbnail("https://site.example/1.jpg");
        item->setPublishedDate(1.7e9);
        // The column says read, while the state set further down says unread. The record must
        // carry 1, so a conversion that used the column would fail here.
        item->setUnreadColumn(0);
        item->setStarredColumn(1);
        Item::insertSorted(item, Items::shared(database)->descending());
        // The article is fetched again by id so that the tag and the record work on the stored
        // object rather than the one built above.
        auto stored = database.object<Item>(item->id());
        auto tagRow = Streamable::fetchOrCreate<Tag>(user, "work", true, database);
        ASSERT_TRUE(database.add(tagRow->representedObject()) && database.add(tagRow));
        database.object<Tag>(tagRow->id())->add(stored, false);
        // What the user sees counts, not the stored column: the article shows unread.
        Item::State::setUnread(stored->id(), 1);

        streamRecord = CloudFeedRecords::streamRecord(
            *database.object<Stream>(Streamable::identifier(user->id(), "Feed", feedExtId)), kFeedsZone);
        itemRecord = CloudFeedRecords::itemRecord(*stored, kFeedsZone);
    });

    EXPECT_EQ(streamRecord.type(), "Stream");
    // The record's name is the bare external id, without the user and type prefix that the local
    // identifier has.
    EXPECT_EQ(streamRecord.id(), (cloud::RecordId{feedExtId, kFeedsZone}));
    EXPECT_EQ(streamRecord.changedKeys().size(), 8u); // every key of a full record is sent
    auto streamFields = CloudFeedRecords::readStream(streamRecord);
    std::sort(streamFields.folders.begin(), streamFields.folders.end()); // the folders come in no set order
    EXPECT_EQ(streamFields, (Fields{.title = "My title",
                                    .link = "https://site.example/",
                                    .url = "https://site.example/feed.xml",
                                    .listed = true,
                                    .overrideTitle = 1,
                                    .newest = 1.7e9 + 0.25,
                                    .previously = {"a", "b"},
                                    .folders = {"News", "Tech"}}));

    EXPECT_EQ(itemRecord.type(), "Item");
    EXPECT_EQ(itemRecord.id().name, "fedcba9876543210fedcba9876543210");
    // The feed field holds the full stream identifier, prefix included. Reading takes the prefix
    // off again, which is why the fields below expect just the external id.
    EXPECT_EQ(itemRecord.string("feed"), "Cloud/default/Feed/" + feedExtId);
    EXPECT_EQ(CloudFeedRecords::readItem(itemRecord), (ItemFields{.title = "An article",
                                                                  .link = "https://site.example/1",
                                                                  .author = "A. Writer",
                                                                  .content = "<p>Body</p>",
                                                                  .thumbnail = "https://site.example/1.jpg",
                                                                  .published = 1.7e9,
                                                                  .feedExtId = feedExtId,
                                                                  .unread = 1,
                                                                  .starred = 1,
                                                                  .tags = {"work"}}));
}

// One wrong field must not spoil the rest or throw: a record full of mismatches reads like an
// empty one, equal to default-built fields.
TEST(CloudFeedRecords, FieldsOfTheWrongTypeReadAsAbsent) {
    cloud::Record stream("Stream", {"s", kFeedsZone});
    stream.set("f_title", std::int64_t{7});
    stream.set("f_link", std::vector<std::string>{"https://x.example/"});
    // The type is right here but the value is not: a listed flag of 2 counts as false, the same as
    // the default.
    stream.set("f_listed", std::int64_t{2});
    stream.set("f_override_title", std::string("1"));
    stream.set("f_newest", std::int64_t{5}); // an integer is no double
    // A lone string is not taken as a list of one element.
    stream.set("f_previously", std::string("a"));
    stream.set("f_folders", 1.0);
    EXPECT_EQ(CloudFeedRecords::readStream(stream), Fields{});

    struct ListedCase {
        cloud::FieldValue value;
        bool listed;
    };
    // Just the integer 1 means listed. The text "1" and the double 1.0 look alike but are other
    // kinds, so they give false. The index printed on failure tells which kind was stored.
    for (const auto& c :
         {ListedCase{std::int64_t{1}, true}, ListedCase{std::int64_t{0}, false}, ListedCase{std::int64_t{2}, false},
          ListedCase{std::string("1"), false}, ListedCase{1.0, false}}) {
        cloud::Record record("Stream", {"s", kFeedsZone});
        record.set("f_listed", c.value);
        EXPECT_EQ(CloudFeedRecords::readStream(record).listed, c.listed) << c.value.index();
    }

    cloud::Record item("Item", {"i", kFeedsZone});
    item.set("unread", std::string("1"));
    item.set("starred", std::string("1"));
    // Numeric text is not parsed, so a date sent as a string leaves the publication date unset.
    item.set("published", std::string("1700000000"));
    item.set("tags", std::string("work"));
    item.set("feed", std::int64_t{3});
    EXPECT_EQ(CloudFeedRecords::readItem(item), ItemFields{});

    // Every occurrence of the prefix goes, as other devices wrote it.
    cloud::Record doubled("Item", {"i", kFeedsZone});
    doubled.set("feed", std::string("Cloud/default/Feed/Cloud/default/Feed/abc"));
    // Removing a single prefix would leave "Cloud/default/Feed/abc"; removing both leaves "abc".
    EXPECT_EQ(CloudFeedRecords::readItem(doubled).feedExtId, "abc");
}

// Two readers are compared on each record. The general one prefers string, then bool, then int;
// the integer one looks at intValue alone. With intValue 3 and stringValue "x" they give "x" and
// 3.
TEST(CloudFeedRecords, ASettingIsWrittenAsIntValueAndReadInItsOrderOfKinds) {
    const auto written = CloudFeedRecords::settingRecord("syncing.max-archive", 30, kFeedsZone);
    EXPECT_EQ(written.type(), "Setting");
    EXPECT_EQ(written.id(), (cloud::RecordId{"syncing.max-archive", kFeedsZone}));
    EXPECT_EQ(written.fields().size(), 1u);
    EXPECT_EQ(CloudFeedRecords::settingIntValue(written), 30);

    struct SettingCase {
        const char* name;
        std::vector<std::pair<std::string, cloud::FieldValue>> fields;
        std::optional<platform::PropertyValue> read;
        std::optional<std::int64_t> intValue;
    };
    // Any nonzero boolValue is true, as the 2 shows, and a stored zero is a real false rather than
    // a missing value. A record with only a boolValue has no integer reading.
    const SettingCase cases[] = {
        {"string before int",
         {{"intValue", std::int64_t{3}}, {"stringValue", std::string("x")}},
         platform::PropertyValue("x"),
         3},
        {"bool before int",
         {{"intValue", std::int64_t{3}}, {"boolValue", std::int64_t{2}}},
         platform::PropertyValue(true),
         3},
        {"bool zero", {{"boolValue", std::int64_t{0}}}, platform::PropertyValue(false), std::nullopt},
        {"int alone", {{"intValue", std::int64_t{-1}}}, platform::PropertyValue(std::int64_t{-1}), -1},
        {"wrong types",
         {{"intValue", std::string("3")}, {"stringValue", std::int64_t{1}}, {"boolValue", 1.0}},
         std::nullopt,
         std::nullopt},
        {"empty", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace adds the case's name to a failure, as the expectations are the same lines for
        // each case.
        SCOPED_TRACE(c.name);
        cloud::Record record("Setting", {"k", kFeedsZone});
        for (const auto& [key, value] : c.fields)
            record.set(key, value);
        EXPECT_EQ(CloudFeedRecords::readSetting(record), c.read);
        EXPECT_EQ(CloudFeedRecords::settingIntValue(record), c.intValue);
    }
}

} // namespace
} // namespace tarvel::services
