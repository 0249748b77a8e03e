/*
 * Checks the decoding and encoding of Twitter's JSON records with small tweets built in code and
 * with stored documents. A tweet is either decoded whole or refused with the path of the field
 * that does not fit, down through quoted and retweeted tweets, and one bad tweet refuses the list
 * around it. Optional fields stay empty when their key is absent, which lets encoding give back
 * the same JSON. The helpers build a valid tweet or a nested chain, and the tests then change
 * single parts of it.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/common/testsupport/ServiceDocuments.h"
#include "services/twitter/ServiceTwitter_Records.h"

namespace tarvel {
namespace {

using v1_1 = ServiceTwitter::v1_1;
using JSON = nlohmann::json;

JSON document(std::string_view name) {
    return test::serviceDocument("twitter", name, "ServiceTwitterRecords");
}

// The smallest tweet the service may send, with `extra` merged over it (null removes a key).
JSON tweetJSON(const JSON& extra = JSON::object()) {
    // The strict decoding test removes id_str, created_at, user and screen_name in turn, and each
    // removal is refused.
    JSON tweet = {{"created_at", "Wed Oct 10 20:19:24 +0000 2018"},
                  {"id_str", "1"},
                  {"user", {{"id_str", "10"}, {"name", "First User"}, {"screen_name", "first_user"}}}};
    // A merge patch goes into nested objects but replaces arrays whole. A patch that sets
    // screen_name to null inside user takes out that one field and leaves the user's id_str and
    // name.
    tweet.merge_patch(extra);
    return tweet;
}

// A tweet quoting one that quotes another, `depth` tweets in all, alternating the two ways of nesting.
JSON chain(int depth) {
    JSON tweet = tweetJSON();
    // Level 1 wraps in quoted_status, level 2 in retweeted_status and so on: chain(3) is a tweet
    // whose retweeted_status has a quoted_status. A depth of 1 gives the bare tweet.
    for (int level = 1; level < depth; ++level)
        tweet = tweetJSON({{level % 2 ? "quoted_status" : "retweeted_status", tweet}});
    return tweet;
}

TEST(ServiceTwitterRecords, DecodeTweetsStrictly) {
    struct Case {
        const char* name;
        JSON json;
        bool decodes;
    };
    // Optional fields are checked too: one that is present with the wrong type, such as full_text
    // as 5, refuses the tweet, while unknown keys are passed over. Key names must match in case,
    // and a numeric id does not stand in for id_str.
    const Case cases[] = {
        {"the smallest tweet", tweetJSON(), true},
        {"no id_str", tweetJSON({{"id_str", nullptr}}), false},
        {"no created_at", tweetJSON({{"created_at", nullptr}}), false},
        {"no user", tweetJSON({{"user", nullptr}}), false},
        {"a numeric id only", tweetJSON({{"id_str", nullptr}, {"id", 1}}), false},
        {"a user without screen_name", tweetJSON({{"user", {{"screen_name", nullptr}}}}), false},
        {"protected as text", tweetJSON({{"user", {{"protected", "true"}}}}), false},
        {"a text that is a number", tweetJSON({{"full_text", 5}}), false},
        {"a display range of text", tweetJSON({{"display_text_range", {"0", "5"}}}), false},
        {"an ID_STR key only", tweetJSON({{"id_str", nullptr}, {"ID_STR", "1"}}), false},
        {"a bad quoted tweet", tweetJSON({{"quoted_status", {{"id_str", "2"}}}}), false},
        {"a hashtag without text", tweetJSON(JSON::parse(R"({"entities": {"hashtags": [{"indices": [0, 4]}]}})")),
         false},
        {"media without media_url_https",
         tweetJSON(JSON::parse(R"({"entities": {"media": [{"id_str": "5", "display_url": "d", "expanded_url": "e",
                                                           "type": "photo", "url": "u"}]}})")),
         false},
        {"unknown keys", tweetJSON({{"lang", "en"}, {"retweet_count", 3}, {"geo", nullptr}}), true},
        {"a chain 8 tweets deep", chain(8), true},
        {"a chain 9 tweets deep", chain(9), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(v1_1::Tweet::from_json(c.json).has_value(), c.decodes);
    }
    // chain(9) is wrapped eight times, the last time at the even level 8, so the path starts with
    // retweeted_status. Its eight steps lead to the ninth tweet, the first one beyond the limit of
    // eight.
    EXPECT_EQ(v1_1::Tweet::from_json(chain(9)).error().detail,
              "retweeted_status.quoted_status.retweeted_status.quoted_status.retweeted_status.quoted_status."
              "retweeted_status.quoted_status: tweets nested too deep");
}

TEST(ServiceTwitterRecords, OneBadTweetFailsItsAnswer) {
    const JSON bad = tweetJSON({{"user", nullptr}});
    const auto timeline = JSON::array({tweetJSON(), bad}).dump();
    EXPECT_EQ(v1_1::decodeTweets(timeline).error().detail, "[1].user: missing");
    // Two objects in braces become a JSON array, as a braced list turns into an object only when
    // its elements are pairs that begin with a string.
    EXPECT_FALSE(v1_1::Search::from_json(JSON{{"statuses", {tweetJSON(), bad}}}));
    // A missing statuses key is refused rather than read as an empty result.
    EXPECT_FALSE(v1_1::Search::from_json(JSON{{"search_metadata", JSON::object()}}));
    // A timeline's bare array is not a search answer, and a search answer is not a timeline.
    EXPECT_FALSE(v1_1::Search::from_json(JSON::array({tweetJSON()})));
    // Each decoder takes just its own form; parseTwitterTimeline is the place that accepts both.
    EXPECT_FALSE(v1_1::decodeTweets(document("search.json").dump()));

    const auto search = v1_1::Search::from_json(document("search.json"));
    ASSERT_TRUE(search);
    ASSERT_EQ(search->statuses.size(), 3u);
    EXPECT_EQ(search->statuses[1]->id_str, "1400000000000000070");
}

TEST(ServiceTwitterRecords, KeepsAbsentApartFromEmpty) {
    const auto bare = v1_1::Tweet::from_json(tweetJSON());
    ASSERT_TRUE(bare);
    EXPECT_FALSE((*bare)->text);
    EXPECT_FALSE((*bare)->full_text);
    EXPECT_FALSE((*bare)->entities);
    EXPECT_FALSE((*bare)->user.isProtected) << "a missing flag is not false";
    EXPECT_FALSE((*bare)->quoted_status);

    EXPECT_FALSE((*v1_1::Tweet::from_json(tweetJSON({{"entities", nullptr}})))->entities);
    // Case matters: "Full_Text" is not the text.
    EXPECT_FALSE((*v1_1::Tweet::from_json(tweetJSON({{"Full_Text", "hello"}})))->full_text);

    // The patch merges into the existing user, so protected joins the required fields. Polls are
    // kept without a check of their elements: a number, a string and an object all count, whereas
    // a hashtag without text refuses the tweet.
    const auto withEntities = v1_1::Tweet::from_json(tweetJSON(JSON::parse(
        R"({"entities": {"hashtags": [], "polls": [1, "x", {"options": []}]}, "user": {"protected": true}})")));
    ASSERT_TRUE(withEntities);
    const auto& entities = *(*withEntities)->entities;
    ASSERT_TRUE(entities.hashtags);
    EXPECT_TRUE(entities.hashtags->empty());
    EXPECT_FALSE(entities.urls);
    ASSERT_TRUE(entities.polls);
    EXPECT_EQ(entities.polls->size(), 3u);
    // Comparing with true needs the flag to be present and set; a plain truth test of the optional
    // would also accept a present false.
    EXPECT_EQ((*withEntities)->user.isProtected, true);

    const auto video = v1_1::Tweet::from_json(document("video.json"));
    ASSERT_TRUE(video);
    const auto& variants = *(*video)->extended_entities->media->front().video_info->variants;
    ASSERT_EQ(variants.size(), 4u);
    // A variant may come without a bit rate, which stays absent instead of turning into 0.
    EXPECT_FALSE(variants[1].bitrate);
    EXPECT_EQ(variants[2].bitrate, 900000);
}

TEST(ServiceTwitterRecords, QuotedAndRetweetedTweetsDecodeAsTweets) {
    const auto retweet = v1_1::Tweet::from_json(document("retweet.json"));
    ASSERT_TRUE(retweet);
    ASSERT_TRUE((*retweet)->retweeted_status);
    EXPECT_EQ((*retweet)->retweeted_status->user.screen_name, "second_user");
    ASSERT_TRUE((*retweet)->retweeted_status->quoted_status);
    // The nesting is two deep: the outer retweet holds second_user's tweet, which in turn holds
    // the quoted one, and each is a full Tweet record.
    EXPECT_EQ((*retweet)->retweeted_status->quoted_status->full_text, "The original point.");
    EXPECT_FALSE((*retweet)->quoted_status) << "the outer tweet carries only the permalink";
}

// What encode writes decodes to the same records: absent fields stay out rather than coming back as null.
TEST(ServiceTwitterRecords, EncodeWritesWhatDecodes) {
    for (const auto* name : {"reply.json", "retweet.json", "quote.json", "photos.json", "video.json", "gif.json",
                             "emoji-hashtag.json", "same-start.json"}) {
        SCOPED_TRACE(name);
        const auto tweet = v1_1::Tweet::from_json(document(name));
        ASSERT_TRUE(tweet);
        const JSON encoded = (*tweet)->to_json();
        const auto again = v1_1::Tweet::from_json(encoded);
        ASSERT_TRUE(again);
        // The two encodings are compared with each other and not with the document, which may hold
        // keys the records do not carry.
        EXPECT_EQ((*again)->to_json(), encoded);
        EXPECT_EQ((*again)->html(), (*tweet)->html());
    }
    const JSON bare = (*v1_1::Tweet::from_json(tweetJSON()))->to_json();
    // The bare tweet has no optional fields at all, so a null or default value written for one of
    // them would show up as an extra key.
    EXPECT_EQ(bare, tweetJSON()) << bare.dump();
    // A record with nothing set is an empty object and not null.
    EXPECT_EQ(v1_1::Poll{}.to_json(), JSON::object());
    const auto search = v1_1::Search::from_json(document("search.json"));
    EXPECT_EQ(v1_1::Search::from_json(search->to_json())->statuses.size(), 3u);
}

TEST(ServiceTwitterRecords, ProfileNeedsNameAndId) {
    EXPECT_TRUE(v1_1::Profile::from_json(JSON{{"screen_name", "first_user"}, {"id_str", "10"}}));
    EXPECT_FALSE(v1_1::Profile::from_json(JSON{{"id_str", "10"}}));
    // As with tweets, a numeric id is no substitute for id_str.
    EXPECT_FALSE(v1_1::Profile::from_json(JSON{{"screen_name", "first_user"}, {"id", 10}}));
}

} // namespace
} // namespace tarvel
