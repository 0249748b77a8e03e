#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/html/HTMLContent.h"
#include "platform/support/SecondsSince1970.h"
#include "services/newsblur/ServiceNewsBlur_Entry.h"
#include "services/newsblur/testsupport/NewsBlurServer.h"
#include "store/Item.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using Entry = ServiceNewsBlur::Entry;
using EntryList = ServiceNewsBlur::EntryList;

// The smallest story the service may send, with `extra` merged over it (null removes a key).
nlohmann::json storyJSON(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json story = {{"story_hash", "7:ab12"}, {"story_feed_id", 7}};
    story.merge_patch(extra);
    return story;
}

nlohmann::json listJSON(nlohmann::json stories) {
    return {{"authenticated", true}, {"stories", std::move(stories)}};
}

TEST(ServiceNewsBlurEntry, ATimestampIsAFiniteDecimalTextOrTheTimeOfAsking) {
    struct TimestampCase {
        std::optional<std::string> text;
        std::optional<double> seconds; // none: the time of asking
    };
    const double tomorrow = std::floor(platform::secondsSince1970()) + 86400;
    const TimestampCase cases[] = {
        {"150", 150.0},
        {"150.25", 150.25},
        {"-2.5e1", -25.0},
        {std::to_string(static_cast<long long>(tomorrow)), tomorrow},
        {" 150", std::nullopt},
        {"150 ", std::nullopt},
        {"150x", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-Infinity", std::nullopt},
        {"0x10", std::nullopt},
        {"1e999", std::nullopt},
        {"1,5", std::nullopt},
        {".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(absent)"));
        auto story = Entry::from_json(c.text ? storyJSON({{"story_timestamp", *c.text}}) : storyJSON());
        ASSERT_TRUE(story) << story.error().detail;
        const double before = platform::secondsSince1970();
        const double published = story->published();
        if (c.seconds) {
            EXPECT_EQ(published, *c.seconds);
        } else {
            EXPECT_GE(published, before);
            EXPECT_LE(published, platform::secondsSince1970());
        }
    }
}

TEST(ServiceNewsBlurEntry, OneBadStoryFailsTheWholeList) {
    struct ListCase {
        const char* name;
        nlohmann::json json;
        bool decodes;
    };
    const ListCase cases[] = {
        {"two good stories", listJSON({storyJSON(), storyJSON({{"story_hash", "7:cd34"}})}), true},
        {"no stories", {{"authenticated", false}}, true},
        {"a timestamp as a JSON number", listJSON({storyJSON(), storyJSON({{"story_timestamp", 150}})}), false},
        {"a feed id as text", listJSON({storyJSON({{"story_feed_id", "7"}}), storyJSON()}), false},
        {"a feed id of 7.5", listJSON({storyJSON({{"story_feed_id", 7.5}})}), false},
        {"no story hash", listJSON({storyJSON({{"story_hash", nullptr}})}), false},
        {"a title that is a number", listJSON({storyJSON({{"story_title", 3}})}), false},
        {"no authenticated", {{"stories", {storyJSON()}}}, false},
        {"authenticated as 1", {{"authenticated", 1}, {"stories", nlohmann::json::array()}}, false},
        {"stories as an object", {{"authenticated", true}, {"stories", storyJSON()}}, false},
        {"unknown keys and a null title",
         listJSON({storyJSON({{"intelligence", {{"feed", 1}}}, {"read_status", 0}, {"story_title", nullptr}})}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryList::from_json(c.json).has_value(), c.decodes);
    }
    EXPECT_EQ(EntryList::from_json(listJSON({storyJSON(), storyJSON({{"story_timestamp", 150}})})).error().detail,
              "stories[1].story_timestamp: expected text");
}

TEST(ServiceNewsBlurEntry, ARecordedPageBecomesArticlesWithTheirFirstImage) {
    auto page = EntryList::from_json(test::NewsBlurServer::document("river_stories.json"));
    ASSERT_TRUE(page) << page.error().detail;
    auto records = page->items();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->itemExtId(), "1001:a1b2c3");
    EXPECT_EQ(records[0]->feedExtId(), "1001");
    EXPECT_EQ(records[0]->published(), 1765950000.0);
    EXPECT_EQ(records[1]->published(), 1765950300.5);
    EXPECT_EQ(records[0]->thumbnail(), std::nullopt) << "nothing parsed yet";

    ServiceConnectorItems prepared;
    prepareItemsHTML(records, prepared);
    ASSERT_NE(prepared[0]->html_title, nullptr);
    EXPECT_EQ(prepared[0]->html_title->text(), "A sample & more");
    EXPECT_EQ(prepared[0]->html_content->url(), "https://daring.example/2025/12/sample");
    EXPECT_EQ(prepared[0]->thumbnail(), "tarvel-https://daring.example/i/lead.jpg");

    // A record written in the keyed form reads back with its parsed parts.
    auto reread = Entry::from_json(storyJSON({{"html_content", prepared[0]->html_content->encode()}}));
    ASSERT_TRUE(reread) << reread.error().detail;
    EXPECT_EQ(reread->thumbnail(), "tarvel-https://daring.example/i/lead.jpg");
    EXPECT_FALSE(Entry::from_json(storyJSON({{"html_content", "<p>text</p>"}})));
}

TEST(ServiceNewsBlurEntry, AStoryWithoutTitleOrContentIsStoredEmpty) {
    test::ItemsAccount<> account("NewsBlurEntries");
    auto page = EntryList::from_json(test::NewsBlurServer::document("river_stories.json"));
    ASSERT_TRUE(page);
    ServiceConnectorItems prepared;
    prepareItemsHTML({page->items().at(1)}, prepared);
    auto& bare = *prepared.at(0);
    EXPECT_EQ(bare.html_title, nullptr);
    ASSERT_NE(bare.html_content, nullptr);
    EXPECT_EQ(bare.html_content->text(), "");
    EXPECT_EQ(bare.html_content->url(), "https://kitchen.example/bread");
    EXPECT_EQ(bare.thumbnail(), std::nullopt);

    test::writeAndWait([&](platform::Database& database) {
        EXPECT_NE(account.connector->upsertItem(bare, 1, 0, account.user(database), database), nullptr);
    });
    auto item = Store::realm()->object<Item>(account.userId + "/1002:0f0f0f");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->title(), "");
    EXPECT_EQ(item->content(), "");
    EXPECT_EQ(item->summary(), "");
    EXPECT_EQ(item->thumbnail(), std::nullopt);
    EXPECT_EQ(item->publishedDate(), 1765950300.5);
    EXPECT_EQ(item->link(), "https://kitchen.example/bread");
}

} // namespace
} // namespace tarvel
