/*
 * Checks how subscriptions, taggings and saved searches are decoded, and which id and title each
 * presents as a feed, a folder or a search. Tables of patched records go through
 * expectListDecoding, which tries every element both alone and inside a list. Recorded lists then
 * show the roles the decoded records play.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/feedbin/ServiceFeedbin_Subscription.h"
#include "services/feedbin/testsupport/FeedbinServer.h"

namespace tarvel {
namespace {

using test::FeedbinServer;

// `base` with `extra` merged over it (null removes a key).
nlohmann::json patched(nlohmann::json base, const nlohmann::json& extra) {
    // `base` is a copy, so the minimal record that the rows share stays as it was for the next
    // one.
    base.merge_patch(extra);
    return base;
}

struct RecordDecodeCase {
    const char* name;
    nlohmann::json element;
    bool decodes;
};

// Each element alone, and beside a good one in a list, which it must fail as a whole when it fails.
template <typename Record, std::size_t N>
void expectListDecoding(const RecordDecodeCase (&cases)[N], const nlohmann::json& good) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Record::from_json(c.element).has_value(), c.decodes);
        // The good record comes first, so a failure stems from the element under test and shows
        // that no partial list with the good one is returned.
        const auto list = services::decodeArray(nlohmann::json::array({good, c.element}), &Record::from_json);
        EXPECT_EQ(list.has_value(), c.decodes);
    }
}

TEST(ServiceFeedbinSubscription, DecodesStrictlyAndFailsTheWholeList) {
    const nlohmann::json smallest = {{"id", 525}, {"feed_id", 47}};
    // Optional keys may be missing but not of the wrong type: no title is fine, a title of 3 is
    // not. Ids must be whole numbers, so 47.5 is refused, not rounded.
    const RecordDecodeCase cases[] = {
        {"the smallest subscription", smallest, true},
        {"no title, as the service may send", patched(smallest, {{"feed_url", "https://a.example/feed"}}), true},
        {"null optionals", patched(smallest, {{"title", nullptr}, {"site_url", nullptr}}), true},
        {"no id", patched(smallest, {{"id", nullptr}}), false},
        {"no feed_id", patched(smallest, {{"feed_id", nullptr}}), false},
        {"id as text", patched(smallest, {{"id", "525"}}), false},
        {"feed_id 47.5", patched(smallest, {{"feed_id", 47.5}}), false},
        {"title as a number", patched(smallest, {{"title", 3}}), false},
        {"feed_url as a list", patched(smallest, {{"feed_url", {"https://a.example/feed"}}}), false},
        {"not an object", nlohmann::json::array({525, 47}), false},
    };
    expectListDecoding<ServiceFeedbin::Subscription>(cases, smallest);
    // The detail names the key and the expected type, which tells a reader of the error what in
    // the record was wrong.
    EXPECT_EQ(ServiceFeedbin::Subscription::from_json(patched(smallest, {{"id", "525"}})).error().detail,
              "id: expected an integer");
}

TEST(ServiceFeedbinSubscription, TaggingsAndSearchesNeedEveryKey) {
    const nlohmann::json tagging = {{"id", 4}, {"feed_id", 47}, {"name", "Tech"}};
    const RecordDecodeCase taggings[] = {
        {"a tagging", tagging, true},
        {"no name", patched(tagging, {{"name", nullptr}}), false},
        {"name as a number", patched(tagging, {{"name", 7}}), false},
        {"no feed_id", patched(tagging, {{"feed_id", nullptr}}), false},
        {"id as text", patched(tagging, {{"id", "4"}}), false},
    };
    expectListDecoding<ServiceFeedbin::Tagging>(taggings, tagging);

    const nlohmann::json search = {{"id", 1}, {"name", "JavaScript"}, {"query", "javascript is:unread"}};
    const RecordDecodeCase searches[] = {
        {"a search", search, true},
        {"an empty query", patched(search, {{"query", ""}}), true},
        {"no query", patched(search, {{"query", nullptr}}), false},
        {"no name", patched(search, {{"name", nullptr}}), false},
        {"id as text", patched(search, {{"id", "1"}}), false},
    };
    expectListDecoding<ServiceFeedbin::Search>(searches, search);
}

TEST(ServiceFeedbinSubscription, RecordedListsDecodeIntoTheirStreamRoles) {
    const auto subscriptions =
        services::decodeArray(FeedbinServer::document("subscriptions.json"), &ServiceFeedbin::Subscription::from_json);
    ASSERT_TRUE(subscriptions) << subscriptions.error().detail;
    ASSERT_EQ(subscriptions->size(), 3u);
    const auto& first = (*subscriptions)[0];
    EXPECT_EQ(first.id, 525);
    // The record has two ids. 525 names the subscription and stays in `id`, while 47 names the
    // feed and is what the rest of the program knows it by.
    EXPECT_EQ(first.extId(), "47") << "the feed's id, not the subscription's";
    EXPECT_EQ(first.title(), "Small Fires");
    EXPECT_EQ(first.url(), "https://smallfires.example.net/index.xml");
    EXPECT_EQ(first.link(), "https://smallfires.example.net/");
    EXPECT_EQ(first.created_at, "2013-03-12T11:30:25.209432Z");
    const auto& untitled = (*subscriptions)[1];
    EXPECT_EQ(untitled.extId(), "5000000047");
    // A title that is lacking reads as empty text, while a lacking link reads as nullopt, so
    // callers have to test the two differently.
    EXPECT_EQ(untitled.title(), "");
    EXPECT_EQ(untitled.link(), std::nullopt);

    const auto taggings =
        services::decodeArray(FeedbinServer::document("taggings.json"), &ServiceFeedbin::Tagging::from_json);
    ASSERT_TRUE(taggings) << taggings.error().detail;
    ASSERT_EQ(taggings->size(), 3u);
    EXPECT_EQ((*taggings)[2].extId(), "Boats & Sea") << "a folder is known by its name";
    EXPECT_EQ((*taggings)[2].title(), "Boats & Sea");
    // A tagging joins one feed to one folder name. The folder's identity is the name, and feed_id
    // tells which feed is filed there, here 135.
    EXPECT_EQ((*taggings)[2].feed_id, 135);

    const auto searches =
        services::decodeArray(FeedbinServer::document("saved_searches.json"), &ServiceFeedbin::Search::from_json);
    ASSERT_TRUE(searches) << searches.error().detail;
    ASSERT_EQ(searches->size(), 2u);
    // Unlike a folder, a search is known by its own id, turned into text, and its name serves just
    // as the title.
    EXPECT_EQ((*searches)[1].extId(), "2");
    EXPECT_EQ((*searches)[1].title(), "Ferries");
    EXPECT_EQ((*searches)[1].query, "ferry OR ferries");
}

} // namespace
} // namespace tarvel
