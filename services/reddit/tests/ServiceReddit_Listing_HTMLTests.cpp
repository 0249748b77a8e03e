/*
 * Pins the HTML that a decoded Reddit post turns into, and the feed entry that carries it.
 * Builders make a base post and fragments for previews, videos and galleries; contentOf() merges
 * such a patch into the base, decodes the result and returns the entry's content. Most
 * expectations are whole strings, so tag order, spacing and escaping are all part of the contract.
 * Later tests cover crossposts, escaping of addresses and the remaining entry fields.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/common/testsupport/ServiceDocuments.h"
#include "services/reddit/ServiceReddit_Listing.h"

namespace tarvel {
namespace {

using services::JSON;

// The author line of the base post, as an ordinary post and as a crossposted parent.
constexpr std::string_view kAuthor =
    "<div class=\"tarvel-reddit-author\"><a href=\"https://reddit.com/r/s\">r/s</a> by "
    "<a href=\"https://reddit.com/u/a\">u/a</a></div>";
constexpr std::string_view kPoster = "poster=\"https://i.example/p.jpg\"";

// Without a patch this post has no body, media or link target, so its content is the author line
// alone.
JSON basePost() {
    return JSON{{"name", "t3_p"},
                {"id", "p"},
                {"created", 1700000000.5},
                {"subreddit", "s"},
                {"title", "T"},
                {"permalink", "/r/s/comments/p/t/"},
                {"author", "a"},
                {"subreddit_name_prefixed", "r/s"}};
}

// Without a width the key is left out altogether, which is how the cases reach the branches for an
// unknown width.
JSON source(std::string_view url, std::optional<int> width = std::nullopt) {
    JSON out{{"url", url}};
    if (width)
        out["width"] = *width;
    return out;
}

// A null for resolutions omits the key, while variants is written every time because decoding
// requires it. The source is always p.jpg, the address that kPoster expects as the poster.
JSON preview(JSON resolutions = nullptr, JSON variants = JSON::object()) {
    JSON image{{"source", source("https://i.example/p.jpg", 640)}, {"variants", std::move(variants)}};
    if (!resolutions.is_null())
        image["resolutions"] = std::move(resolutions);
    return JSON{{"images", {std::move(image)}}};
}

JSON resolutions(std::initializer_list<std::pair<const char*, int>> renditions) {
    auto out = JSON::array();
    for (const auto& [url, width] : renditions)
        out.push_back(source(url, width));
    return out;
}

JSON video(std::optional<int> width) {
    JSON out{{"hls_url", "https://v.example/h.m3u8"}};
    if (width)
        out["width"] = *width;
    return JSON{{"reddit_video", std::move(out)}};
}

// The ids set the order of display and need not exist in the media map; the cases use "missing"
// for that.
JSON gallery(std::vector<const char*> ids) {
    auto items = JSON::array();
    for (const auto* id : ids)
        items.push_back(JSON{{"media_id", id}});
    return JSON{{"items", std::move(items)}};
}

// The media differ in what makes them usable: m1 and m3 are a plain image and a video, m4 has
// smaller renditions beside its 4000 wide original, m5 is of a kind that is not shown, and m6 is a
// video without a width.
JSON galleryMedia() {
    return JSON{
        {"m1", {{"m", "image/jpg"}, {"s", {{"u", "https://g.example/1.jpg"}, {"x", 800}}}}},
        {"m2", {{"m", "image/png"}}}, // no full size: skipped
        {"m3", {{"m", "video/mp4"}, {"s", {{"u", "https://g.example/3.mp4"}, {"x", 640}}}}},
        {"m4",
         {{"m", "image/jpg"},
          {"s", {{"u", "https://g.example/4.jpg"}, {"x", 4000}}},
          {"p",
           {{{"u", "https://g.example/4-640.jpg"}, {"x", 640}},
            {{"u", "https://g.example/4-1920.jpg"}, {"x", 1920}}}}}},
        {"m5", {{"m", "text/plain"}, {"s", {{"u", "https://g.example/5.txt"}}}}},
        {"m6", {{"m", "video/mp4"}, {"s", {{"u", "https://g.example/6.mp4"}}}}},
    };
}

std::shared_ptr<const ServiceReddit::LinkData> decodedPost(const JSON& patch) {
    auto json = basePost();
    // A merge patch combines objects key by key but replaces arrays whole, and a null in it
    // removes the key from the base post.
    json.merge_patch(patch);
    auto post = ServiceReddit::LinkData::from_json(json);
    EXPECT_TRUE(post) << post.error().detail;
    // The failed expectation is already recorded at this point; null lets the caller go on without
    // dereferencing an error.
    return post ? *post : nullptr;
}

std::string contentOf(const JSON& patch) {
    auto post = decodedPost(patch);
    // An entry without content reads as an empty string here, the same as a post that did not
    // decode.
    return post ? post->feedEntry("https://reddit.com/r/s/new").content_html.value_or("") : "";
}

// The first usable part fills the body. Text that is not blank suppresses the media, a hosted
// video comes before the preview, media without a hosted video gives way to the embed, and an
// embed without content gives way to the preview. Being present is enough to end the search: an
// embed with empty content, or a gallery whose items are all skipped, leaves the body empty
// although a preview exists.
TEST(ServiceRedditPostHTML, RendersEachCaseExactly) {
    const std::string author(kAuthor);
    // The button follows whatever body was chosen and depends only on the link target being
    // present; even an empty target gives one.
    const std::string button = "<div class=\"tarvel-link-button\"><a class=\"tarvel-link-button-a\" "
                               "href=\"https://example.org/x\"></a></div>";
    const std::string previewImage = "<img src=\"https://i.example/p.jpg\" />";
    struct Case {
        const char* name;
        JSON patch;
        std::string html;
    };
    // Among renditions the widest is taken if it is wide enough. Of 1080, 640 and 1200 that is
    // 1200; with 1000 and 960 neither qualifies and the source is used; of two at 1080 the earlier
    // stays. A gallery image follows the same pattern, so m4 shows its 1920 rendition instead of
    // the 4000 original. For variants, a gif is preferred to an mp4 when both exist, and the mp4
    // uses the preview source as its poster.
    const Case cases[] = {
        {"all optional fields absent", JSON::object(), author},
        {"blank self text falls through to the media",
         {{"selftext_html", " \n\t\n "}, {"preview", preview()}},
         author + previewImage},
        {"text post with preview keeps text and button only",
         {{"selftext_html", "<p>x</p>\n"},
          {"preview", preview()},
          {"secure_media", video(406)},
          {"url_overridden_by_dest", "https://example.org/x"}},
         author + "<div><p>x</p>\n</div>" + button},
        {"hosted video with width and poster",
         {{"secure_media", video(406)}, {"preview", preview()}},
         author + "<video " + std::string(kPoster) +
             " data-width=\"406\" controls  src=\"https://v.example/h.m3u8\"></video>"},
        {"hosted video without width or poster",
         {{"secure_media", video(std::nullopt)}},
         author + "<video  controls src=\"https://v.example/h.m3u8\"></video>"},
        {"media without a hosted video falls through to the embed",
         {{"secure_media", JSON::object()}, {"secure_media_embed", {{"content", "<iframe src=\"e\"></iframe>"}}}},
         author + "<iframe src=\"e\"></iframe>"},
        {"embed without content falls through to the preview",
         {{"secure_media_embed", JSON::object()}, {"preview", preview()}},
         author + previewImage},
        {"embed with empty content ends the block",
         {{"secure_media_embed", {{"content", ""}}}, {"preview", preview()}},
         author},
        {"gallery with its middle item skipped",
         {{"gallery_data", gallery({"m1", "m2", "m3"})}, {"media_metadata", galleryMedia()}},
         author + "<img src=\"https://g.example/1.jpg\" /><br />"
                  "<video data-width=\"640\" controls src=\"https://g.example/3.mp4\"></video>"},
        {"gallery renditions, unknown kinds and videos without width",
         {{"gallery_data", gallery({"m4", "m5", "missing", "m6"})}, {"media_metadata", galleryMedia()}},
         author + "<img src=\"https://g.example/4-1920.jpg\" /><br />"
                  "<video controls src=\"https://g.example/6.mp4\"></video>"},
        {"gallery all skipped gives an empty block, not the preview",
         {{"gallery_data", gallery({"m2", "missing"})}, {"media_metadata", galleryMedia()}, {"preview", preview()}},
         author},
        {"renditions 1080, 640, 1200 give 1200",
         {{"preview",
           preview(resolutions({{"https://r/1080", 1080}, {"https://r/640", 640}, {"https://r/1200", 1200}}))}},
         author + "<img src=\"https://r/1200\" />"},
        {"renditions 1000, 960 give the source",
         {{"preview", preview(resolutions({{"https://r/1000", 1000}, {"https://r/960", 960}}))}},
         author + previewImage},
        {"two of 1080 give the earlier",
         {{"preview", preview(resolutions({{"https://r/a", 1080}, {"https://r/b", 1080}}))}},
         author + "<img src=\"https://r/a\" />"},
        {"gif variant",
         {{"preview", preview(nullptr, {{"gif", {{"source", source("https://i.example/p.gif", 480)}}},
                                        {"mp4", {{"source", source("https://i.example/p.mp4", 480)}}}})}},
         author + "<img src=\"https://i.example/p.gif\" />"},
        {"mp4 variant with width",
         {{"preview", preview(nullptr, {{"mp4", {{"source", source("https://i.example/p.mp4", 480)}}}})}},
         author + "<video " + std::string(kPoster) +
             " data-width=\"480\" controls loop  src=\"https://i.example/p.mp4\"></video>"},
        {"mp4 variant without width",
         {{"preview", preview(nullptr, {{"mp4", {{"source", source("https://i.example/p.mp4")}}}})}},
         author + "<video " + std::string(kPoster) + " controls loop src=\"https://i.example/p.mp4\"></video>"},
        {"empty link target still gives the button",
         {{"url_overridden_by_dest", ""}},
         author + "<div class=\"tarvel-link-button\"><a class=\"tarvel-link-button-a\" href=\"\"></a></div>"},
        {"crosspost parent not in the list renders an ordinary post",
         {{"crosspost_parent", "t3_other"},
          {"crosspost_parent_list", {basePost()}},
          {"url_overridden_by_dest", "https://example.org/x"}},
         author + button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact down to the blanks. A hosted video with a width has two spaces
        // before src and one without has a single space there, so tidying the attributes changes
        // the expected strings.
        EXPECT_EQ(contentOf(c.patch), c.html);
    }
}

TEST(ServiceRedditPostHTML, CrosspostShowsTheOuterAuthorLineThenTheParentQuoted) {
    // The parent gets its own value for everything that is shown, so text from the wrong post
    // would be visible in the result. Its name t3_q is what crosspost_parent refers to; without
    // that match the outer post would render as an ordinary one.
    auto parent = basePost();
    parent.merge_patch({{"name", "t3_q"},
                        {"title", "Notes & <tags>"},
                        {"author", "b"},
                        {"subreddit_name_prefixed", "r/k"},
                        {"permalink", "/r/k/comments/q/n/"},
                        {"selftext_html", "<p>a & <b>b</b></p>"},
                        {"url_overridden_by_dest", "https://example.org/q"}});
    const auto html = contentOf({{"crosspost_parent", "t3_q"},
                                 {"crosspost_parent_list", {parent}},
                                 {"selftext_html", "<p>outer body</p>"},
                                 {"url_overridden_by_dest", "https://example.org/outer"}});
    // The outer post contributes only its author line; its body and its link target are dropped.
    // Inside the quote the title is escaped, but the body is inserted as HTML with its bare
    // ampersand kept. The parent's author line names the community and leaves out user b.
    EXPECT_EQ(html, std::string(kAuthor) +
                        "<blockquote class=\"tarvel-reddit-crosspost\">"
                        "<h2 class=\"tarvel-reddit-crosspost-title\"><a href=\"https://reddit.com/r/k/comments/q/n/\">"
                        "Notes &amp; &lt;tags&gt;</a></h2>"
                        "<div class=\"tarvel-reddit-author\"><a href=\"https://reddit.com/r/k\">r/k</a></div>"
                        "<div><p>a & <b>b</b></p></div>"
                        "<div class=\"tarvel-link-button\"><a class=\"tarvel-link-button-a\" "
                        "href=\"https://example.org/q\"></a></div>"
                        "</blockquote>");

    auto fixture = ServiceReddit::Listing::from_json(
        test::serviceDocument("reddit", "listing-crosspost.json", "ServiceRedditPostHTMLTests"));
    ASSERT_TRUE(fixture) << fixture.error().detail;
    // The same two rules on a sample document: an escaped title and an unchanged body.
    const auto content = *fixture->data.children[0].data->feedEntry("f").content_html;
    EXPECT_NE(content.find("Scheduler notes: latency &amp; &lt;fairness&gt;"), std::string::npos) << content;
    EXPECT_NE(content.find("<p>Notes & <b>thoughts</b></p>"), std::string::npos) << content;
}

TEST(ServiceRedditPostHTML, AddressesStayInsideTheirQuotedAttributes) {
    // Two preview images are given, and both are shown in order. The first address has blanks but
    // no quotes and stays as it is within the attribute. The quotes in the second become &quot;,
    // so its onload text remains part of the address. The community name is escaped both in the
    // link and in the visible text.
    const auto html =
        contentOf({{"preview",
                    {{"images",
                      {{{"source", source("https://x/a b onerror=alert(1)")}, {"variants", JSON::object()}},
                       {{"source", source("https://x/\" onload=\"alert(2)")}, {"variants", JSON::object()}}}}}},
                   {"subreddit_name_prefixed", "r/<s>"}});
    EXPECT_EQ(html, "<div class=\"tarvel-reddit-author\"><a href=\"https://reddit.com/r/&lt;s&gt;\">r/&lt;s&gt;</a> by "
                    "<a href=\"https://reddit.com/u/a\">u/a</a></div>"
                    "<img src=\"https://x/a b onerror=alert(1)\" />"
                    "<img src=\"https://x/&quot; onload=&quot;alert(2)\" />");
}

TEST(ServiceRedditPostHTML, FeedEntryFillsTheEntryTable) {
    // The patch offers a competing value for some fields: a separate url beside the permalink, and
    // a 1200 wide rendition beside the preview source.
    auto post = decodedPost({{"secure_media", video(406)},
                             {"preview", preview(resolutions({{"https://r/1200", 1200}}))},
                             {"url", "https://elsewhere.example/"}});
    ASSERT_TRUE(post);
    const auto entry = post->feedEntry("https://reddit.com/r/s/new");

    CoreParser::Feed::Entry expected;
    expected.tarvel_feed_url = "https://reddit.com/r/s/new";
    expected.id = "p";
    // Built from the site origin and the permalink; the post's own url key is not used.
    expected.url = "https://reddit.com/r/s/comments/p/t/";
    expected.title = "T";
    // The content is taken from the post itself, since the markup is pinned by the cases above and
    // only its place in the entry matters here.
    expected.content_html = post->html(false, false);
    expected.image = "https://i.example/p.jpg"; // the first preview source, though the video is shown
    // The fraction of the second survives from the JSON number into the entry.
    expected.timestamp = 1700000000.5;
    expected.author = CoreParser::Feed::Author{.name = "u/a"};
    // Comparing whole entries also catches a field that is filled in unexpectedly, because those
    // not set above keep their defaults.
    EXPECT_EQ(entry, expected);
    EXPECT_EQ(redditSiteOrigin(), "https://reddit.com");
}

} // namespace
} // namespace tarvel
