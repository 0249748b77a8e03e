#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/html/HTMLContent.h"
#include "services/greader/Entry.h"
#include "services/greader/JSONMembers.h"
#include "services/greader/StreamContents.h"
#include "services/greader/tests/Recordings.h"
#include "sync/ServiceConnectorItem.h"

namespace tarvel::services::greader {
namespace {

// One entry in an answer, decoded with the connector's options.
std::shared_ptr<Entry> decodedEntry(const nlohmann::json& entry, bool fromHex = true, bool usePublished = false) {
    auto contents = StreamContents::decode(nlohmann::json{{"items", {entry}}}.dump());
    EXPECT_TRUE(contents.has_value()) << (contents ? "" : contents.error().detail);
    if (!contents || contents->items.size() != 1)
        return nullptr;
    contents->setOptions(fromHex, usePublished);
    return contents->items.front();
}

TEST(Entry, AnswersTheStoreFromItsKeysAndTheConnectorsOptions) {
    using nlohmann::json;
    const json base = {{"id", "tag:google.com,2005:reader/item/00000000000000ff"}};
    auto with = [&base](json extra) {
        json entry = base;
        entry.update(extra);
        return entry;
    };
    constexpr std::optional<double> kDecodeTime = std::nullopt; // the time the entry was read
    struct Case {
        std::string_view name;
        json entry;
        bool fromHex = true;
        bool usePublished = false;
        std::string itemId = "255";
        std::string feedId = "";
        std::optional<double> published = kDecodeTime;
        std::optional<std::string> link = std::nullopt;
        std::optional<std::string> content = std::nullopt;
    };
    const Case cases[] = {
        {.name = "hex id converted", .entry = base},
        {.name = "hex id kept", .entry = base, .fromHex = false, .itemId = "00000000000000ff"},
        {.name = "beyond signed 64 bits",
         .entry = with({{"id", "tag:google.com,2005:reader/item/ffffffffffffffff"}}),
         .itemId = "-1"},
        {.name = "an id without a slash", .entry = with({{"id", "1a"}}), .itemId = "26"},
        {.name = "an id that is no hex", .entry = with({{"id", "item/abc-def"}}), .itemId = "abc-def"},
        {.name = "origin stream",
         .entry = with({{"origin", {{"streamId", "feed/5"}, {"title", "Five"}}}}),
         .feedId = "feed/5"},
        {.name = "origin without a stream id", .entry = with({{"origin", {{"title", "Five"}}}})},
        {.name = "microseconds", .entry = with({{"timestampUsec", "2500000"}}), .published = 2.5},
        {.name = "signed microseconds", .entry = with({{"timestampUsec", "+2500000"}}), .published = 2.5},
        {.name = "empty microseconds", .entry = with({{"timestampUsec", ""}})},
        {.name = "microseconds that are no number", .entry = with({{"timestampUsec", "25e5"}})},
        {.name = "published ignored by default", .entry = with({{"published", 42}})},
        {.name = "published when the service dates so",
         .entry = with({{"published", 42.5}, {"timestampUsec", "2500000"}}),
         .usePublished = true,
         .published = 42.5},
        {.name = "no published: microseconds are not taken instead",
         .entry = with({{"timestampUsec", "2500000"}}),
         .usePublished = true},
        {.name = "the html alternate wins",
         .entry = with({{"alternate",
                         {{{"href", "https://a/other"}, {"type", "application/pdf"}},
                          {{"href", "https://a/page"}, {"type", "text/html"}}}}}),
         .link = "https://a/page"},
        {.name = "untyped alternates: the first",
         .entry = with({{"alternate", {{{"href", "https://a/1"}}, {{"href", "https://a/2"}}}}}),
         .link = "https://a/1"},
        {.name = "an html alternate without href does not count",
         .entry = with({{"alternate", {{{"type", "text/html"}}, {{"href", "https://a/2"}, {"type", "text/html"}}}}}),
         .link = "https://a/2"},
        {.name = "a lone html alternate without href", .entry = with({{"alternate", {{{"type", "text/html"}}}}})},
        {.name = "no alternates", .entry = with({{"alternate", json::array()}})},
        {.name = "content before summary",
         .entry = with({{"content", {{"content", "<p>full</p>"}}}, {"summary", {{"content", "<p>short</p>"}}}}),
         .content = "<p>full</p>"},
        {.name = "a content object without content",
         .entry = with({{"content", {{"direction", "ltr"}}}, {"summary", {{"content", "<p>short</p>"}}}}),
         .content = "<p>short</p>"},
        {.name = "null keys count as absent",
         .entry = with({{"content", nullptr}, {"summary", {{"content", "s"}}}, {"origin", nullptr}}),
         .content = "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = decodedEntry(c.entry, c.fromHex, c.usePublished);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->itemExtId(), c.itemId);
        EXPECT_EQ(entry->feedExtId(), c.feedId);
        EXPECT_DOUBLE_EQ(entry->published(), c.published.value_or(entry->decodedAt));
        EXPECT_EQ(entry->link(), c.link);
        EXPECT_EQ(entry->contentHTML(), c.content);
    }
}

TEST(Entry, TheThumbnailIsTheFirstImageOfThePreparedContent) {
    auto entry = decodedEntry({{"id", "item/1"},
                               {"title", "A &amp; B"},
                               {"author", "<b>Ann</b>"},
                               {"alternate", {{{"href", "https://example.com/posts/1"}}}},
                               {"summary", {{"content", "<p>x</p><img src=\"/a.png\"><img src=\"/b.png\">"}}}});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->thumbnail(), std::nullopt) << "read only after the preparation";
    EXPECT_EQ(entry->titleHTML(), "A &amp; B");
    EXPECT_EQ(entry->authorHTML(), "<b>Ann</b>");

    ServiceConnectorItems prepared;
    prepareItemsHTML({entry}, prepared);
    ASSERT_NE(entry->html_content, nullptr);
    ASSERT_FALSE(entry->html_content->images().empty());
    EXPECT_EQ(entry->thumbnail(), entry->html_content->images().front().main);
    EXPECT_NE(entry->thumbnail()->find("example.com/a.png"), std::string::npos) << *entry->thumbnail();
    ASSERT_NE(entry->html_title, nullptr);
    EXPECT_EQ(entry->html_title->text(), "A & B");
}

TEST(Entry, RecordedItemsGiveTheIdsTheIdListsUse) {
    // FreshRSS writes an item's id in the id lists as the decimal of its long id's hex, the same number as its
    // timestampUsec, and dates it by "published".
    auto contents = StreamContents::decode(test::recordedReaderBody("069-items-contents-mixed-ids.json"));
    ASSERT_TRUE(contents.has_value()) << contents.error().detail;
    ASSERT_EQ(contents->items.size(), 5u);
    contents->setOptions(true, true);
    const auto& first = *contents->items.front();
    EXPECT_EQ(first.itemExtId(), "1797484244424254");
    EXPECT_EQ(first.feedExtId(), "feed/9");
    EXPECT_DOUBLE_EQ(first.published(), 1496466347);
    EXPECT_EQ(first.link(), "http://inessential.com/2017/06/02/james_dempsey_and_the_breakpoints_benefi");
    for (const auto& entry : contents->items) {
        SCOPED_TRACE(entry->id);
        EXPECT_EQ(entry->itemExtId(), entry->timestampUsec);
        EXPECT_TRUE(entry->contentHTML().has_value());
    }
}

TEST(StreamContents, OneMalformedEntryFailsTheWholeAnswer) {
    const std::string good = R"({"id":"item/1","timestampUsec":"1"})";
    struct Case {
        std::string_view name;
        std::string bad;
    };
    const Case cases[] = {
        {"no id", R"({"title":"t"})"},
        {"an id that is a number", R"({"id":1})"},
        {"microseconds as a number", R"({"id":"item/2","timestampUsec":2500000})"},
        {"published as text", R"({"id":"item/2","published":"42"})"},
        {"origin as text", R"({"id":"item/2","origin":"feed/1"})"},
        {"a stream id that is a number", R"({"id":"item/2","origin":{"streamId":5}})"},
        {"alternate as an object", R"({"id":"item/2","alternate":{"href":"https://a"}})"},
        {"a link that is no object", R"({"id":"item/2","alternate":["https://a"]})"},
        {"content as text", R"({"id":"item/2","content":"<p>x</p>"})"},
        {"the content's text as a number", R"({"id":"item/2","summary":{"content":1}})"},
        {"an option as text", R"({"id":"item/2","tarvel_usePublished":"true"})"},
        {"an element that is no object", R"("item/2")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto contents = StreamContents::decode(R"({"items":[)" + good + "," + c.bad + "]}");
        ASSERT_FALSE(contents.has_value());
        EXPECT_EQ(contents.error().domain, kDecodingErrorDomain);
        EXPECT_NE(contents.error().detail.find("items[1]"), std::string::npos) << contents.error().detail;
    }
    for (std::string_view answer : {R"({"items":{}})", R"([])", "<html>", ""}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(StreamContents::decode(answer).has_value());
    }
    auto none = StreamContents::decode(R"({"continuation":"c1","items":null,"unlisted":[1]})");
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->items.empty());
    EXPECT_EQ(none->continuation, "c1");
}

} // namespace
} // namespace tarvel::services::greader
