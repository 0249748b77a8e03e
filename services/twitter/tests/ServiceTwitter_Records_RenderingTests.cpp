/*
 * Checks the HTML and the feed entries made from decoded tweets. Most tests load a stored tweet,
 * patch it as JSON, decode it and compare what comes out: bodyHTML gives the author line and the
 * text, html puts a banner in front for a retweet, and feedEntry makes the article with its id,
 * author, time and picture. feedEntry also drops some replies and writes authors' avatars to a
 * cache that outlives the tweet and is read under ServiceTwitter's lock.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "feeds/DateFormatter.h"
#include "services/common/testsupport/ServiceDocuments.h"
#include "services/twitter/ServiceTwitter_Records.h"

namespace tarvel {
namespace {

using v1_1 = ServiceTwitter::v1_1;
using JSON = nlohmann::json;

// A tweet of tests/data/, with `patch` merged over it (null removes a key).
v1_1::TweetRef tweet(std::string_view name, const JSON& patch = JSON::object()) {
    // The patch is applied before decoding, so a patched tweet passes the same strict checks as
    // one from the service. An array in a patch replaces the stored array whole.
    JSON json = test::serviceDocument("twitter", name, "ServiceTwitterRendering");
    json.merge_patch(patch);
    auto decoded = v1_1::Tweet::from_json(json);
    // The error is read only on failure, because the macro evaluates its message in that case
    // alone. A refused document then comes back as null.
    EXPECT_TRUE(decoded) << decoded.error().detail;
    return decoded ? *decoded : nullptr;
}

// What follows the author line.
std::string textOf(const std::string& body) {
    // The retweet banner ends in an anchor without a span, so this marker fits the end of an
    // author line and not the banner. A body without it is returned whole, so a failed comparison
    // shows all of it.
    const std::string_view authorLineEnd = "</span></a></div>";
    const auto end = body.find(authorLineEnd);
    return end == std::string::npos ? body : body.substr(end + authorLineEnd.size());
}

std::string dateSuffix(double secondsSince1970) {
    // The expected date comes from the formatter itself, so no date text has to be written out in
    // the expectations.
    return " \u2022 " + DateFormatter::shortDateAndTime().string(secondsSince1970);
}

// The text stops before the number of the picture; a test appends, say, 1.jpg and the closing
// marks.
const std::string kPhoto = "<div class=\"tarvel-twitter-media\"><img src=\"https://pbs.twimg.com/media/Photo";

TEST(ServiceTwitterRendering, PutsEntitiesAtTheirScalarPositions) {
    // Positions count from 0 and the end is not included. The hashtag covers the characters 0 to 4
    // and the mention 10 to 14, which gives the ranges 0-5 and 10-15. The null values take out the
    // stored display range and links, which belong to another text.
    const JSON hashtagAndMention = {
        {"full_text", "#abcd and @user x"},
        {"display_text_range", nullptr},
        {"entities",
         {{"hashtags", {{{"text", "abcd"}, {"indices", {0, 5}}}}},
          {"urls", nullptr},
          {"user_mentions", {{{"screen_name", "user"}, {"name", "U"}, {"id_str", "7"}, {"indices", {10, 15}}}}}}}};
    const JSON video = test::serviceDocument("twitter", "video.json", "ServiceTwitterRendering");
    // The whole extended_entities object is copied before the change, because a merge patch
    // replaces the media array as a whole and the poster address would otherwise be lost. Of the
    // two variants put in, one has a blank address and the other has none.
    JSON noUsableVariant = {{"extended_entities", video["extended_entities"]}};
    noUsableVariant["extended_entities"]["media"][0]["video_info"]["variants"] = {{{"url", ""}}, {{"bitrate", 5}}};
    // The tweets are decoded while the table is built, so a refused document reports its failure
    // there and reaches the loop as null.
    struct Case {
        const char* name;
        v1_1::TweetRef tweet;
        std::string text;
    };
    // The emoji is five scalars but 8 UTF-16 units and 18 UTF-8 bytes, so counting in either of
    // those would misplace the link after it. In the straddling case a cut at 3 falls between the
    // e and its combining accent; the accent stays with its letter and four scalars come out. An
    // entity reference already in the text is kept, as escaping it again would show the reader the
    // reference instead of the sign.
    const Case cases[] = {
        {"an emoji of five scalars before a hashtag", tweet("emoji-hashtag.json"),
         "\U0001F469\u200D\U0001F469\u200D\U0001F467 loves <a href=\"https://twitter.com/hashtag/cats\">#cats</a>"},
        {"a link and a hashtag at one start: the later kind wins", tweet("same-start.json"),
         "Read <a href=\"https://example.com/article\">example.com/article</a> now"},
        {"a hashtag at 0-5 and a mention at 10-15", tweet("same-start.json", hashtagAndMention),
         "<a href=\"https://twitter.com/hashtag/abcd\">#abcd</a> and <a href=\"https://twitter.com/user\">@user</a> x"},
        {"the display cut keeps a character that straddles its end",
         tweet("same-start.json",
               {{"full_text", "abe\u0301cd"}, {"display_text_range", {0, 3}}, {"entities", nullptr}}),
         "abe\u0301"},
        {"a display range of three values cuts nothing",
         tweet("same-start.json", {{"full_text", "abcd"}, {"display_text_range", {0, 1, 2}}, {"entities", nullptr}}),
         "abcd"},
        {"the text when there is no full_text",
         tweet("same-start.json", {{"full_text", nullptr}, {"text", "short form"}, {"entities", nullptr}}),
         "short form"},
        {"a raw tag in the text is escaped, an entity reference kept",
         tweet("same-start.json",
               {{"full_text", "a <b>bold</b> &amp; more"}, {"display_text_range", nullptr}, {"entities", nullptr}}),
         "a &lt;b&gt;bold&lt;/b&gt; &amp; more"},
        {"four photos with one range follow in list order", tweet("photos.json"),
         "Four views of the harbour" + kPhoto + "1.jpg\" /></div>" + kPhoto + "2.jpg\" /></div>" + kPhoto +
             "3.jpg\" /></div>" + kPhoto + "4.jpg\" /></div>"},
        {"a photo whose link no display range cuts is shown twice",
         tweet("photos.json",
               {{"display_text_range", nullptr}, {"extended_entities", {{"media", {video["entities"]["media"][0]}}}}}),
         "Four views of the harbour " + kPhoto +
             "1.jpg\" /></div><div class=\"tarvel-twitter-media\"><video  controls "
             "poster=\"https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/poster.jpg\" "
             "src=\"https://video.twimg.com/ext_tw_video/1/pu/vid/1280x720/high.mp4\"></video></div>"},
        {"a video plays its highest bit rate, blank addresses ignored", tweet("video.json"),
         "Launch today<div class=\"tarvel-twitter-media\"><video  controls "
         "poster=\"https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/poster.jpg\" "
         "src=\"https://video.twimg.com/ext_tw_video/1/pu/vid/1280x720/high.mp4\"></video></div>"},
        {"a video without a usable variant shows its picture", tweet("video.json", noUsableVariant),
         "Launch today<div class=\"tarvel-twitter-media\"><img "
         "src=\"https://pbs.twimg.com/ext_tw_video_thumb/1/pu/img/poster.jpg\" /></div>"},
        {"a GIF loops", tweet("gif.json"),
         "Yes!<div class=\"tarvel-twitter-media\"><video loop controls "
         "poster=\"https://pbs.twimg.com/tweet_video_thumb/Loop.jpg\" "
         "src=\"https://video.twimg.com/tweet_video/Loop.mp4\"></video></div>"},
        {"a quoted permalink without the quoted tweet", tweet("quote.json", {{"quoted_status", nullptr}}),
         "I agree here<br /><a href=\"https://twitter.com/third_user/status/1400000000000000010\">"
         "twitter.com/third_user/st\u2026</a>"},
        {"the quoted tweet itself instead of its permalink", tweet("quote.json"), "I agree here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.tweet);
        // Media reach the body in two ways: a link still in the text is replaced on the spot by
        // the picture from entities, and the extended_entities are appended after the text. The
        // display range normally cuts that link off, which is what keeps a picture from appearing
        // twice.
        EXPECT_EQ(textOf(c.tweet->bodyHTML()), c.text);
    }
}

TEST(ServiceTwitterRendering, ReplaceSkipsWhatItCannotPlace) {
    v1_1::Hashtag hashtag;
    hashtag.text = "x";
    const std::string anchor = "<a href=\"https://twitter.com/hashtag/x\">#x</a>";
    struct Case {
        std::optional<std::vector<std::int64_t>> indices;
        const char* result;
    };
    // Characters from start up to but not including end are removed, and the link goes in at the
    // character whose position equals start. For 2 and 4, c and d go and the link stands between
    // ab and ef. For -2 and 3, a, b and c go, but no character has position -2, so no link
    // appears.
    const Case cases[] = {
        {std::vector<std::int64_t>{2, 4}, "ab<a href=\"https://twitter.com/hashtag/x\">#x</a>ef"},
        {std::vector<std::int64_t>{9, 12}, "abcdef"}, // beyond the text: nothing put in
        {std::vector<std::int64_t>{-2, 3}, "def"},    // no character at the start, those inside still go
        {std::vector<std::int64_t>{1}, "abcdef"},     // no position
        {std::nullopt, "abcdef"},
    };
    for (const auto& c : cases) {
        hashtag.indices = c.indices;
        EXPECT_EQ(hashtag.replace("abcdef"), c.result);
    }
    // Markup is not escaped by the walk: a substitution keeps what an earlier one put in.
    hashtag.indices = std::vector<std::int64_t>{0, 1};
    // Only the a is replaced and the tag stays raw, so a tweet's own text has to be escaped apart
    // from replace, as the raw tag case of bodyHTML shows.
    EXPECT_EQ(hashtag.replace("a<b>"), anchor + "<b>");
}

TEST(ServiceTwitterRendering, RetweetOfAQuoteBecomesOneArticle) {
    const auto retweet = tweet("retweet.json");
    ASSERT_TRUE(retweet);
    const auto entry = retweet->feedEntry("https://twitter.com/first_user");
    ASSERT_TRUE(entry);
    // Author lines use the bigger size of the avatar, while the banner for the person who
    // retweeted keeps the normal one.
    const std::string secondAuthor =
        "<div class=\"tarvel-twitter-user\"><a href=\"https://twitter.com/second_user/status/1400000000000000011\">"
        "<span class=\"img\" style=\"--image: url(https://pbs.twimg.com/profile_images/1002/avatar_bigger.jpg\"></span>"
        "<span class=\"name\">Second User</span><span class=\"screen_name\" data-name=\"@second_user" +
        dateSuffix(1539163800) + "\"></span></a></div>";
    const std::string thirdAuthor =
        "<div class=\"tarvel-twitter-user\"><a href=\"https://twitter.com/third_user/status/1400000000000000010\">"
        "<span class=\"img\" style=\"--image: url(https://pbs.twimg.com/profile_images/1003/avatar_bigger.jpg\"></span>"
        "<span class=\"name\">Third User</span><span class=\"screen_name\" data-name=\"@third_user" +
        dateSuffix(1539072000) + "\"></span></a></div>";
    // From the top: a banner for the person who retweeted, the author line and text of the
    // retweeted tweet, a separator, and the quoted tweet in a blockquote with its own author line.
    // No text of the outer retweet appears.
    EXPECT_EQ(
        *entry->content_html,
        "<div class=\"tarvel-twitter\"><div><a href=\"https://twitter.com/first_user/status/1400000000000000012\" "
        "class=\"tarvel-twitter-retweeted\" data-user=\"First User\" "
        "style=\"--image: url(https://pbs.twimg.com/profile_images/1001/avatar_normal.jpg)\"></a></div>" +
            secondAuthor + "Worth reading <a href=\"https://twitter.com/hashtag/news\">#news</a>" +
            "<div class=\"tarvel-twitter-sep\"> \u2E3B</div><blockquote>" + thirdAuthor +
            "The original point.</blockquote></div>");
    EXPECT_FALSE(entry->hashesExtId);
    EXPECT_EQ(entry->tarvel_feed_url, "https://twitter.com/first_user");
    // The id, address and time are those of the outer retweet, but the author is the person whose
    // tweet was passed on. The time 1539165600 lies 1800 seconds after the 1539163800 in that
    // person's author line.
    EXPECT_EQ(entry->id, "1400000000000000012");
    EXPECT_EQ(entry->url, "https://twitter.com/first_user/status/1400000000000000012");
    // The whole record is compared, so the other author fields must hold their defaults.
    EXPECT_EQ(entry->author, (CoreParser::Feed::Author{.name = "@second_user"}));
    EXPECT_EQ(entry->timestamp, 1539165600);
    EXPECT_FALSE(entry->image);
    EXPECT_FALSE(entry->title);
    EXPECT_FALSE(entry->summary);
}

TEST(ServiceTwitterRendering, DropsOnlyRepliesThatBeginWithAMention) {
    const auto reply = tweet("reply.json");
    JSON asRetweet = test::serviceDocument("twitter", "retweet.json", "ServiceTwitterRendering");
    // With the reply id and a leading mention this tweet has both marks of a dropped reply. It is
    // kept because it is a retweet.
    asRetweet["in_reply_to_user_id_str"] = "1002";
    asRetweet["full_text"] = "@second_user RT";
    EXPECT_FALSE(reply->feedEntry("f"));
    EXPECT_TRUE((*v1_1::Tweet::from_json(asRetweet))->feedEntry("f"));
    // A mention further on in the text does not count. The leading one is looked for in full_text
    // alone, so the next case, which has only the short text, is kept as well.
    EXPECT_TRUE(tweet("reply.json", {{"full_text", "Thanks @second_user"}})->feedEntry("f"));
    EXPECT_TRUE(tweet("reply.json", {{"full_text", nullptr}, {"text", "@second_user hi"}})->feedEntry("f"));
    // A reply keeps its leading mentions in the text: only the end of its display range cuts.
    const auto kept = tweet("reply.json", {{"in_reply_to_user_id_str", nullptr}});
    EXPECT_EQ(textOf(kept->bodyHTML()),
              "<a href=\"https://twitter.com/second_user\">@second_user</a> Thanks, that helped.");
}

TEST(ServiceTwitterRendering, AuthorLineAndBannerEscapeAndFallBack) {
    // The name needs escaping, the picture is missing and the date cannot be read, so one patch
    // drives all three fallbacks. It changes the outer user only; in the retweet that is the
    // person named in the banner.
    const JSON plainUser = {{"user", {{"name", "A <b> \"quoted\""}, {"profile_image_url_https", nullptr}}},
                            {"created_at", "sometime"}};
    const auto retweet = tweet("retweet.json", plainUser);
    // An unreadable date gives the entry the current time. The clock is read on both sides of the
    // call, so the result must lie between the two readings.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const auto entry = retweet->feedEntry("f");
    const double after = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(entry);
    EXPECT_GE(*entry->timestamp, before);
    EXPECT_LE(*entry->timestamp, after);
    // The 6 is the length of the closing div tag, which limits the cut to the banner. With no
    // picture the banner's url stays empty, while an author line falls back to a default picture.
    EXPECT_EQ(retweet->html().substr(0, retweet->html().find("</div>") + 6),
              "<div><a href=\"https://twitter.com/first_user/status/1400000000000000012\" "
              "class=\"tarvel-twitter-retweeted\" data-user=\"A &lt;b&gt; &quot;quoted&quot;\" "
              "style=\"--image: url()\"></a></div>");

    const auto plain = tweet("same-start.json", plainUser);
    // The closing anchor and div are 10 characters long together. An unreadable date leaves only
    // the screen name in data-name, not the current time that the entry takes.
    EXPECT_EQ(
        plain->bodyHTML().substr(0, plain->bodyHTML().find("</a></div>") + 10),
        "<div class=\"tarvel-twitter-user\"><a href=\"https://twitter.com/second_user/status/1400000000000000070\">"
        "<span class=\"img\" style=\"--image: url(https://abs.twimg.com/sticky/default_profile_images/"
        "default_profile_normal.png\"></span><span class=\"name\">A &lt;b&gt; &quot;quoted&quot;</span>"
        "<span class=\"screen_name\" data-name=\"@second_user\"></span></a></div>");
}

TEST(ServiceTwitterRendering, LineBreaksAndTheFirstPictureReachTheEntry) {
    // The text holds a real newline character. It has to become a line break element and may not
    // remain beside it, since each of the two checks below covers one half of that.
    const auto photos = tweet("photos.json", {{"full_text", "Four views\nof the harbour https://t.co/PhOtO12345"}});
    const auto entry = photos->feedEntry("f");
    EXPECT_NE(entry->content_html->find("Four views<br />of the harbour"), std::string::npos);
    EXPECT_EQ(entry->content_html->find('\n'), std::string::npos);
    // Of the four photos, the first in the list becomes the entry's picture.
    EXPECT_EQ(entry->image, "https://pbs.twimg.com/media/Photo1.jpg");

    // The retweeted tweet's picture, then the quoted tweet's; never the second entity set's.
    const JSON photoEntities = test::serviceDocument("twitter", "photos.json", "ServiceTwitterRendering")["entities"];
    // Patched into a nested tweet, the photos show that the search for a picture goes on into the
    // retweeted tweet and, below, into the quoted one.
    EXPECT_EQ(tweet("retweet.json", {{"retweeted_status", {{"entities", photoEntities}}}})->feedEntry("f")->image,
              "https://pbs.twimg.com/media/Photo1.jpg");
    EXPECT_EQ(tweet("quote.json", {{"quoted_status", {{"entities", photoEntities}}}})->feedEntry("f")->image,
              "https://pbs.twimg.com/media/Photo1.jpg");
    // Here only entities loses its media; the patch leaves extended_entities alone, and they do
    // not supply the picture.
    EXPECT_FALSE(tweet("photos.json", {{"entities", {{"media", JSON::array()}}}})->feedEntry("f")->image);
}

TEST(ServiceTwitterRendering, RecordsTheAuthorsAvatars) {
    // The lock is held for the lookup and the copy of the value, so nothing refers into the shared
    // map once it is released. The inner return type is spelled out because the two returns,
    // nullopt and a string, differ in type.
    const auto avatarOf = [](const std::string& name) -> std::optional<std::string> {
        return synchronized(ServiceTwitter::lock(), [&]() -> std::optional<std::string> {
            const auto found = ServiceTwitter::avatarCache().find(name);
            if (found == ServiceTwitter::avatarCache().end())
                return std::nullopt;
            return found->second;
        });
    };
    // The cache outlives a single test, so these names are used in no other test here, which keeps
    // earlier entries from answering the checks.
    const JSON names = {{"user", {{"screen_name", "cache_outer"}}},
                        {"retweeted_status",
                         {{"user", {{"screen_name", "cache_retweeted"}}},
                          {"quoted_status", {{"user", {{"screen_name", "cache_quoted"}}}}}}}};
    // feedEntry is called for its side effect. It records the person who retweeted and the
    // retweeted author, but not the author quoted inside.
    ASSERT_TRUE(tweet("retweet.json", names)->feedEntry("f"));
    EXPECT_EQ(avatarOf("cache_outer"), "https://pbs.twimg.com/profile_images/1001/avatar_normal.jpg");
    EXPECT_EQ(avatarOf("cache_retweeted"), "https://pbs.twimg.com/profile_images/1002/avatar_normal.jpg");
    EXPECT_FALSE(avatarOf("cache_quoted"));

    // Both tweets carry the same screen name with different pictures, and the later call replaces
    // the entry of the earlier one.
    ASSERT_TRUE(
        tweet("gif.json", {{"user", {{"screen_name", "cache_twice"}, {"profile_image_url_https", "https://a/1"}}}})
            ->feedEntry("f"));
    ASSERT_TRUE(
        tweet("video.json", {{"user", {{"screen_name", "cache_twice"}, {"profile_image_url_https", "https://a/2"}}}})
            ->feedEntry("f"));
    EXPECT_EQ(avatarOf("cache_twice"), "https://a/2");

    EXPECT_FALSE(tweet("reply.json", {{"user", {{"screen_name", "cache_dropped"}}}})->feedEntry("f"));
    EXPECT_FALSE(avatarOf("cache_dropped")) << "a dropped reply records nothing";
}

} // namespace
} // namespace tarvel
