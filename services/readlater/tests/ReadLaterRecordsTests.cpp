#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/objectdb/Database.h"
#include "services/readlater/ReadLaterRecords.h"
#include "store/Feed.h"
#include "store/Item.h"
#include "store/Item_State.h"
#include "store/Items.h"
#include "store/Store_IO.h"
#include "store/Stream.h"
#include "store/Tag.h"
#include "store/User.h"
#include "store/testsupport/ModelTestSupport.h"

namespace tarvel::services {
namespace {

using platform::Database;

const cloud::ZoneId kZone{"ReadLater/default"};

class ReadLaterRecordsTest : public test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        m_account = addUser("ReadLater", "default");
    }

    // A site row of the account; its feed has the address when one is given.
    static std::shared_ptr<Stream> addSite(Database& database, const std::shared_ptr<User>& user,
                                           const std::string& name, std::optional<std::string> link,
                                           std::optional<std::string> url) {
        auto row = Streamable::fetchOrCreate<Feed>(user, name, true, database);
        row->setTitle("Example");
        row->setLink(link);
        std::dynamic_pointer_cast<Feed>(row->representedObject())->setUrl(url);
        EXPECT_TRUE(database.add(row->representedObject()) && database.add(row));
        return row;
    }

    std::shared_ptr<User> m_account;
};

TEST_F(ReadLaterRecordsTest, RecordsWrittenFromLocalObjectsReadBackIntoTheSameFields) {
    const auto siteName = RLStream::recordName("example.com");
    const auto itemName = RLItem::recordName("https://example.com/a");
    cloud::Record site("", {"", kZone}), bare("", {"", kZone}), full("", {"", kZone}), saved("", {"", kZone});
    Store::IO::writer()->performAndWait(true, [&](Database& database) {
        auto user = database.object<User>("ReadLater/default");
        auto row = addSite(database, user, siteName, "https://example.com", "https://example.com/feed");
        auto plain = addSite(database, user, RLStream::recordName("plain.example"), std::nullopt, std::nullopt);
        site = RLStream::record(*row, kZone);
        bare = RLStream::record(*plain, kZone);

        auto item = std::make_shared<Item>(user, std::dynamic_pointer_cast<Feed>(row->representedObject()), itemName);
        item->setLink("https://example.com/a");
        item->setTitle("A page");
        item->setAuthor("A. Writer");
        item->setHtmlContent("<p>Body</p>");
        item->setFullHtmlContent("<article>Full</article>");
        item->setFullTitle("The full page");
        item->setThumbnail("https://example.com/a.jpg");
        item->setPublishedDate(1.7e9 + 0.5);
        item->setUnreadColumn(1);
        item->setStarredColumn(0);
        Item::insertSorted(item, Items::shared(database)->descending());
        auto stored = database.object<Item>(item->id());
        for (const char* name : {"work", "Work"}) {
            auto tagRow = Streamable::fetchOrCreate<Tag>(user, name, true, database);
            ASSERT_TRUE(database.add(tagRow->representedObject()) && database.add(tagRow));
            database.object<Tag>(tagRow->id())->add(stored, false);
        }
        // What the user sees counts, not the stored columns: a star not pushed yet goes with the record.
        Item::State::setStarred(stored->id(), 1);
        full = RLItem::record(*stored, kZone);

        // An article saved from a page without anything else: only what it has, and "author" empty.
        auto small = std::make_shared<Item>(user, nullptr, "small");
        small->setHtmlContent(std::string(RLItem::kPlaceholder));
        saved = RLItem::record(*small, kZone);
    });
    Item::State::clear(Item::identifier("ReadLater/default", itemName));

    EXPECT_EQ(site.type(), "RLStream");
    EXPECT_EQ(site.id(), (cloud::RecordId{siteName, kZone}));
    EXPECT_EQ(RLStream::read(site),
              (RLStream{.link = "https://example.com", .title = "Example", .url = "https://example.com/feed"}));
    EXPECT_EQ(bare.changedKeys().size(), 1u);
    EXPECT_EQ(RLStream::read(bare), (RLStream{.title = "Example"}));

    EXPECT_EQ(full.type(), "RLItem");
    EXPECT_EQ(full.id(), (cloud::RecordId{itemName, kZone}));
    EXPECT_EQ(full.changedKeys().size(), 12u);
    auto fields = RLItem::read(full);
    ASSERT_TRUE(fields.tags);
    std::sort(fields.tags->begin(), fields.tags->end());
    EXPECT_EQ(fields, (RLItem{.link = "https://example.com/a",
                              .publishedDate = 1.7e9 + 0.5,
                              .stream = "ReadLater/default/Feed/" + siteName,
                              .unread = 1,
                              .starred = 1,
                              .htmlContent = "<p>Body</p>",
                              .tags = std::vector<std::string>{"Work", "work"},
                              .title = "A page",
                              .fullTitle = "The full page",
                              .fullHtmlContent = "<article>Full</article>",
                              .author = "A. Writer",
                              .thumbnail = "https://example.com/a.jpg"}));
    EXPECT_EQ(fields.siteName(kZone), siteName);

    auto few = RLItem::read(saved);
    EXPECT_EQ(few.author, "");
    EXPECT_EQ(few.htmlContent, "<tarvel-read-later />");
    EXPECT_EQ(few.tags, std::vector<std::string>{});
    EXPECT_FALSE(few.link || few.stream || few.thumbnail || few.fullTitle || few.fullHtmlContent);
}

TEST_F(ReadLaterRecordsTest, AFieldOfAnotherTypeReadsAsAbsent) {
    cloud::Record record("RLItem", {"x", kZone});
    record.set("link", std::int64_t{1});
    record.set("publishedDate", std::int64_t{1700000000}); // an integer is no double
    record.set("stream", std::vector<std::string>{"ReadLater/default/Feed/abc"});
    record.set("unread", 1.0);
    record.set("starred", std::string("1"));
    record.set("htmlContent", 2.0);
    record.set("tags", std::string("work"));
    record.set("title", std::vector<std::string>{"t"});
    record.set("fullTitle", std::int64_t{0});
    record.set("fullHtmlContent", 0.0);
    record.set("author", std::vector<std::string>{});
    record.set("thumbnail", std::int64_t{3});
    EXPECT_EQ(RLItem::read(record), RLItem{});
    EXPECT_EQ(RLItem::read(record).siteName(kZone), std::nullopt);

    cloud::Record site("RLStream", {"y", kZone});
    site.set("link", std::int64_t{1});
    site.set("title", 1.0);
    site.set("url", std::vector<std::string>{"https://example.com/feed"});
    EXPECT_EQ(RLStream::read(site), RLStream{});
}

TEST_F(ReadLaterRecordsTest, NamesAreDigestsAndAHostWithOrWithoutWwwIsOneSite) {
    EXPECT_EQ(RLStream::recordName(RLStream::hostKey("www.example.com")), "5ababd603b22780302dd8d83498e5172");
    EXPECT_EQ(RLStream::recordName(RLStream::hostKey("example.com")), "5ababd603b22780302dd8d83498e5172");
    EXPECT_EQ(RLStream::hostKey("https://www.example.com"), "example.com");
    EXPECT_EQ(RLStream::hostKey("www2.example.com"), "www2.example.com");
    EXPECT_EQ(RLItem::recordName("https://example.com/a"), "cd69b81ea00cc2798797293cbc92d643");
}

TEST_F(ReadLaterRecordsTest, OnlyAStreamNamingASiteOfThisZonePlacesTheArticle) {
    struct Case {
        const char* stream;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        {"ReadLater/default/Feed/5ababd603b22780302dd8d83498e5172", "5ababd603b22780302dd8d83498e5172"},
        {"ReadLater/default/Feed/", std::nullopt},
        {"Cloud/default/Feed/5ababd603b22780302dd8d83498e5172", std::nullopt},
        {"ReadLater/other/Feed/5ababd603b22780302dd8d83498e5172", std::nullopt},
        {"ReadLater/default/Tag/work", std::nullopt},
        {"ReadLater/default/Feed/a/../b", std::nullopt},
        {"5ababd603b22780302dd8d83498e5172", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stream);
        EXPECT_EQ((RLItem{.stream = c.stream}).siteName(kZone), c.site);
    }
}

} // namespace
} // namespace tarvel::services
