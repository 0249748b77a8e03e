#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "feeds/FeedEntryItem.h"
#include "feeds/StringHelpers.h"
#include "platform/support/SecondsSince1970.h"

namespace tarvel {
namespace {

using Entry = CoreParser::Feed::Entry;

Entry entry(std::optional<std::string> id, std::optional<std::string> url = std::nullopt,
            std::optional<std::string> published = std::nullopt) {
    Entry value;
    value.tarvel_feed_url = "https://www.example.com/feed";
    value.id = std::move(id);
    value.url = std::move(url);
    value.date_published = std::move(published);
    return value;
}

TEST(FeedEntryItem, IdsComeFromTheFeedKeyAndTheFirstNonEmptyEntryKey) {
    struct Case {
        const char* name;
        Entry entry;
        std::string extId;
    };
    const Case cases[] = {
        {"id", entry("G"), "example.com/feed/G"},
        {"blank id is a key", entry("  "), "example.com/feed/  "},
        {"untrimmed url", entry(std::nullopt, " https://example.com/a "), "example.com/feed/ https://example.com/a "},
        {"date", entry("", std::nullopt, "2003-06-10"), "example.com/feed/2003-06-10"},
        {"nothing", entry(std::nullopt), "example.com/feed/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedEntryItem item(c.entry);
        EXPECT_EQ(item.feedExtId(), "example.com/feed");
        EXPECT_EQ(item.itemExtId(), c.extId);
    }

    auto hashed = entry("G");
    hashed.hashesExtId = true;
    EXPECT_EQ(FeedEntryItem(hashed).itemExtId(), md5("example.com/feed") + "/" + md5("G"));
    hashed.tarvel_feed_url.reset();
    EXPECT_EQ(FeedEntryItem(hashed).feedExtId(), "");
    EXPECT_EQ(FeedEntryItem(hashed).itemExtId(), "/" + md5("G"));
    EXPECT_EQ(FeedEntryItem(entry(std::nullopt, " https://example.com/a ")).link(), "https://example.com/a");
}

TEST(FeedEntryItem, PublishedTakesTheFirstUsableDateAndNeverTheFuture) {
    auto value = entry("G", std::nullopt, "Tue, 10 Jun 2003 04:00:00 GMT");
    value.date_modified = "2001-01-01T00:00:00Z";
    EXPECT_EQ(FeedEntryItem(value).published(), 1055217600);

    value.date_published = "not a date";
    EXPECT_EQ(FeedEntryItem(value).published(), 978307200);

    value.date_published = "2999-01-01T00:00:00Z";
    const double before = platform::secondsSince1970();
    const double future = FeedEntryItem(value).published();
    EXPECT_GE(future, before);
    EXPECT_LE(future, platform::secondsSince1970());

    auto undated = entry("G");
    undated.timestamp = 0;
    EXPECT_GE(FeedEntryItem(undated).published(), before);
    undated.timestamp = 1000;
    EXPECT_EQ(FeedEntryItem(undated).published(), 1000);
}

TEST(FeedEntryItem, ContentPrefersNonBlankMarkupThenText) {
    auto value = entry("G");
    value.content_html = "  \n";
    value.summary_html = "<p>summary</p>";
    value.content_text = "text";
    EXPECT_EQ(FeedEntryItem(value).contentHTML(), "<p>summary</p>");
    value.summary_html.reset();
    EXPECT_EQ(FeedEntryItem(value).contentHTML(), std::nullopt);
    EXPECT_EQ(FeedEntryItem(value).contentText(), "text");
    value.content_text = " ";
    value.summary = "plain";
    EXPECT_EQ(FeedEntryItem(value).contentText(), "plain");
}

TEST(FeedEntryItem, ThumbnailIsTheEntrysImageElseThePreparedContentsFirstImage) {
    auto value = entry("G");
    value.content_html =
        "<p>text</p><img src=\"https://example.com/first.jpg\"><img src=\"https://example.com/b.jpg\">";
    auto item = std::make_shared<FeedEntryItem>(value);
    EXPECT_EQ(item->thumbnail(), std::nullopt); // not prepared yet
    ServiceConnectorItems prepared;
    prepareItemsHTML({item}, prepared);
    ASSERT_TRUE(item->thumbnail());
    EXPECT_NE(item->thumbnail()->find("first.jpg"), std::string::npos);

    value.image = "https://example.com/own.png";
    auto own = std::make_shared<FeedEntryItem>(value);
    prepareItemsHTML({own}, prepared);
    EXPECT_EQ(own->thumbnail(), "https://example.com/own.png");
}

} // namespace
} // namespace tarvel
