#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/html/HTMLContent.h"
#include "services/feedly/ServiceFeedly_Entry.h"
#include "services/feedly/testsupport/FeedlyServer.h"

namespace tarvel {
namespace {

using Entry = ServiceFeedly::Entry;

// The smallest entry the service may send, with `extra` merged over it (null removes a key).
nlohmann::json entryJSON(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json entry = {{"id", "e1"}, {"crawled", 1000}, {"unread", true}};
    entry.merge_patch(extra);
    return entry;
}

TEST(ServiceFeedlyEntry, DecodesStrictly) {
    struct EntryDecodeCase {
        const char* name;
        nlohmann::json json;
        bool decodes;
    };
    const EntryDecodeCase cases[] = {
        {"the smallest entry", entryJSON(), true},
        {"no id", entryJSON({{"id", nullptr}}), false},
        {"no crawled", entryJSON({{"crawled", nullptr}}), false},
        {"null crawled", nlohmann::json{{"id", "e1"}, {"crawled", nullptr}, {"unread", true}}, false},
        {"crawled as text", entryJSON({{"crawled", "1000"}}), false},
        {"crawled 5.0", entryJSON({{"crawled", 5.0}}), true},
        {"crawled 2.5", entryJSON({{"crawled", 2.5}}), false},
        {"unread as a number", entryJSON({{"unread", 1}}), false},
        {"no unread", entryJSON({{"unread", nullptr}}), false},
        {"null title", nlohmann::json{{"id", "e1"}, {"crawled", 1}, {"unread", true}, {"title", nullptr}}, true},
        {"alternate as an object", entryJSON({{"alternate", {{"href", "https://a.example/"}}}}), false},
        {"one tag without id", entryJSON({{"tags", {{{"id", "user/u/tag/a"}}, {{"label", "b"}}}}}), false},
        {"a thumbnail url that is a number", entryJSON({{"thumbnail", {{{"url", 3}}}}}), false},
        {"unknown keys",
         entryJSON({{"engagement", 42}, {"origin", {{"streamId", "feed/x"}, {"other", nlohmann::json::array()}}}}),
         true},
        {"an html_title that is no content record", entryJSON({{"html_title", "text"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Entry::from_json(c.json).has_value(), c.decodes);
    }
    EXPECT_EQ(Entry::from_json(entryJSON({{"crawled", 5.0}}))->crawled, 5);
    EXPECT_EQ(Entry::from_json(entryJSON({{"crawled", 2.5}})).error().detail, "crawled: expected an integer");
}

TEST(ServiceFeedlyEntry, OffersTheArticleByTheServicesRules) {
    struct EntryItemCase {
        const char* name;
        nlohmann::json extra;
        std::optional<std::string> link;
        std::optional<std::string> thumbnail;
        std::optional<std::string> content;
    };
    const auto alternate = [](nlohmann::json links) { return nlohmann::json{{"alternate", std::move(links)}}; };
    const EntryItemCase cases[] = {
        {"no alternate",
         {{"origin", {{"htmlUrl", "https://site.example/"}}}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"the second alternate is the html one",
         alternate({{{"href", "https://a.example/amp"}, {"type", "application/amp+html"}},
                    {{"href", "https://a.example/"}, {"type", "text/html"}}}),
         "https://a.example/", std::nullopt, std::nullopt},
        {"an html alternate without href is passed over",
         alternate({{{"type", "text/html"}}, {{"href", "https://a.example/2"}, {"type", "text/html"}}}),
         "https://a.example/2", std::nullopt, std::nullopt},
        {"no html alternate and a first one without href",
         alternate({{{"type", "application/pdf"}}, {{"href", "https://a.example/3"}, {"type", "image/png"}}}),
         std::nullopt, std::nullopt, std::nullopt},
        {"the type in capitals is only the fallback",
         alternate({{{"href", "https://a.example/4"}, {"type", "TEXT/HTML"}}}), "https://a.example/4", std::nullopt,
         std::nullopt},
        {"a thumbnail of none falls back to the visual",
         {{"thumbnail", {{{"url", "none"}}, {{"url", "https://i.example/2.jpg"}}}},
          {"visual", {{"url", "https://i.example/v.jpg"}}}},
         std::nullopt,
         "https://i.example/v.jpg",
         std::nullopt},
        {"a visual of none too",
         {{"thumbnail", {{{"url", "none"}}}}, {"visual", {{"url", "none"}}}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"the first thumbnail wins",
         {{"thumbnail", {{{"url", "https://i.example/1.jpg"}}}}, {"visual", {{"url", "x"}}}},
         std::nullopt,
         "https://i.example/1.jpg",
         std::nullopt},
        {"an empty content text does not fall back",
         {{"content", {{"content", ""}}}, {"summary", {{"content", "<p>summary</p>"}}}},
         std::nullopt,
         std::nullopt,
         ""},
        {"a content without text does",
         {{"content", {{"direction", "ltr"}}}, {"summary", {{"content", "sum"}}}},
         std::nullopt,
         std::nullopt,
         "sum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = Entry::from_json(entryJSON(c.extra));
        ASSERT_TRUE(entry) << entry.error().detail;
        EXPECT_EQ(entry->link(), c.link);
        EXPECT_EQ(entry->thumbnail(), c.thumbnail);
        EXPECT_EQ(entry->contentHTML(), c.content);
        EXPECT_EQ(entry->feedExtId(), "");
    }

    EXPECT_DOUBLE_EQ(Entry::from_json(entryJSON({{"crawled", 999}}))->published(), 0.999);
    EXPECT_DOUBLE_EQ(Entry::from_json(entryJSON({{"crawled", 0}}))->published(), 0.0);
    EXPECT_FALSE(Entry::from_json(entryJSON())->isStarred());
    EXPECT_FALSE(Entry::from_json(entryJSON({{"tags", {{{"id", "user/u/tag/global.saved.old"}}}}}))->isStarred());
    EXPECT_TRUE(Entry::from_json(entryJSON({{"tags", {{{"id", "user/u/tag/x"}}, {{"id", "user/u/tag/global.saved"}}}}}))
                    ->isStarred());
}

TEST(ServiceFeedlyEntry, ARecordedPageDecodesAndPreparesWithItsLinkAsBase) {
    auto page = ServiceFeedly::EntriesStream::from_json(test::FeedlyServer::document("streams-contents.json"));
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(page->continuation, "1425e3e4b8a:2b3d4a:a8bb1e9");
    EXPECT_EQ(page->updated, 1367539068016);
    ASSERT_TRUE(page->items);
    ASSERT_EQ(page->items->size(), 2u);
    const auto& first = (*page->items)[0];
    EXPECT_EQ(first.feedExtId(), "feed/http://feeds.engadget.com/weblogsinc/engadget");
    EXPECT_TRUE(first.isStarred());
    EXPECT_EQ(first.thumbnail(), "https://www.engadget.com/thumb.jpg");
    const auto& second = (*page->items)[1];
    EXPECT_EQ(second.link(), "http://www.yatzer.com/a-house");
    EXPECT_EQ(second.thumbnail(), std::nullopt);
    EXPECT_FALSE(second.unread);

    ServiceConnectorItems prepared;
    prepareItemsHTML({std::make_shared<Entry>(first), std::make_shared<Entry>(second)}, prepared);
    ASSERT_EQ(prepared.size(), 2u);
    ASSERT_NE(prepared[0]->html_title, nullptr);
    EXPECT_EQ(prepared[0]->html_title->text(), "Sample article & more");
    ASSERT_NE(prepared[0]->html_content, nullptr);
    EXPECT_EQ(prepared[0]->html_content->url(), "https://www.engadget.com/2013/05/02/sample-article/");
    EXPECT_EQ(prepared[1]->html_content->text(), "A house by the sea.") << "the summary, for want of content";

    // A prepared record written in the keyed form reads back with its parsed parts.
    auto json = entryJSON({{"html_content", prepared[0]->html_content->encode()}});
    auto reread = Entry::from_json(json);
    ASSERT_TRUE(reread) << reread.error().detail;
    ASSERT_NE(reread->html_content, nullptr);
    EXPECT_EQ(reread->html_content->html(), prepared[0]->html_content->html());
}

TEST(ServiceFeedlyEntry, PagesFailAsAWholeAndMayLackItemsOrCursor) {
    EXPECT_FALSE(ServiceFeedly::EntriesStream::from_json(
        {{"items", {entryJSON(), nlohmann::json{{"id", "e2"}, {"crawled", 1}}}}}))
        << "one item without unread";
    auto bare = ServiceFeedly::EntriesStream::from_json(nlohmann::json::object());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->items, std::nullopt);
    EXPECT_EQ(bare->continuation, std::nullopt);
    EXPECT_FALSE(ServiceFeedly::EntriesStream::from_json({{"updated", 1.5}}));

    auto ids = ServiceFeedly::EntriesIds::from_json(test::FeedlyServer::document("streams-ids.json"));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->ids->size(), 2u);
    EXPECT_FALSE(ServiceFeedly::EntriesIds::from_json({{"ids", {"a", 2}}}));
}

} // namespace
} // namespace tarvel
