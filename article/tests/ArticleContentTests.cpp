#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "article/ArticleContent.h"

namespace tarvel {
namespace {

using namespace ArticleContent;

Record feedbinTweet(std::string title, std::string link) {
    return Record{{"id", "Feedbin/u1/42"},
                  {"html", "<p>Hello</p>"},
                  {"title", std::move(title)},
                  {"link", std::move(link)},
                  {"feedUrl", "https://twitter.com/ann"},
                  {"shortDate", "3/4/26, 5:06"}};
}

TEST(ArticleContentTest, TellsTweetsByTheirContainerOrTheirFeedsHost) {
    struct Case {
        const char* id;
        const char* html;
        const char* feedUrl;
        bool reader;
        bool tweet;
    };
    const Case cases[] = {
        {"Local/u/1", "<div class=\"tarvel-twitter signed-in\">", "https://example.com/feed", false, true},
        {"ReadLater/u/1", "<div class=\"tarvel-twitter\">", "", false, true},
        {"Feedbin/u/1", "<div class=\"tarvel-twitter\">", "https://example.com/feed", false, false},
        {"Feedbin/u/1", "<p>", "https://www.twitter.com/ann", false, true},
        {"Cloud/u/1", "<p>", "https://twitter.com/ann", true, false}, // never in reader mode
        {"ReadLater/u/1", "<p>", "https://twitter.com/ann", false, false},
        {"Local/u/1", "<p>", "https://mobile.twitter.com/ann", false, false},
    };
    for (const auto& c : cases) {
        const Record record{{"id", c.id}, {"html", c.html}, {"feedUrl", c.feedUrl}};
        EXPECT_EQ(isTweet(record, record, c.reader), c.tweet) << c.id << " " << c.html << " " << c.feedUrl;
    }
}

TEST(ArticleContentTest, ARedditFeedOutsideReaderModeShowsNoAuthorOrFeedTitle) {
    const Record reddit{{"id", "Local/u/1"},
                        {"title", ""},
                        {"author", "/u/someone"},
                        {"feedTitle", "r/cpp"},
                        {"feedUrl", "https://www.reddit.com/r/cpp/"}};
    EXPECT_EQ(titleValue(reddit, "author", false, false), "");
    EXPECT_EQ(titleValue(reddit, "feedTitle", false, false), "");
    EXPECT_EQ(title(reddit, false, false, std::nullopt), "");
    EXPECT_EQ(titleValue(reddit, "author", true, false), "/u/someone");
    // The title falls back to the author, then the feed title.
    EXPECT_EQ(title(reddit, true, false, std::nullopt), "/u/someone");
    EXPECT_EQ(title(reddit, true, false, std::string("Reader title")), "Reader title");
    EXPECT_EQ(title(reddit, true, false, std::string("  \n")), "/u/someone") << "a blank reader title is not used";
}

TEST(ArticleContentTest, AGoogleRedirectOpensTheFirstUrlItemWithAValue) {
    struct Case {
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        {"https://www.google.com/url?rct=j&url&url=https%3A%2F%2Fa.example%2Fx%3Fy%3D1&url=https://b.example/",
         "https://a.example/x?y=1"},
        {"https://google.com/url?sa=t&url=&url=https://b.example/", "https://b.example/"},
        {"https://www.google.com/url?q=https://c.example/", "https://www.google.com/url?q=https://c.example/"},
        {"https://www.google.com/url", "https://www.google.com/url"},
        {"https://example.com/url?url=https://d.example/", "https://example.com/url?url=https://d.example/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link(Record{{"link", c.link}}), std::optional<std::string>(c.expected)) << c.link;
    EXPECT_EQ(link(Record{}), std::nullopt);
}

TEST(ArticleContentTest, TheFeedbinTweetHeaderSplitsAtTheLastAtSignAndEscapesWhatItQuotes) {
    const auto record = feedbinTweet("Ann @work @ann", "https://twitter.com/ann/status/1");
    const auto html = feedbinTweetHTML(record, record, false, true);
    ASSERT_TRUE(html);
    EXPECT_EQ(*html,
              "<div class=\"tarvel-twitter signed-in\" style=\"--image: url(tarvel-https://abs.twimg.com/sticky/"
              "default_profile_images/default_profile_bigger.png);\"><a href=\"https://twitter.com/ann/status/1\">"
              "<strong class=\"feedbin--name\" style=\"--image:url(tarvel-https://twitter.com/ann);\">Ann @work "
              "</strong><span class=\"feedbin--screen-name\">@ann \u2022 3/4/26, 5:06</span></a><p>Hello</p>"
              "</div>");

    const auto hostile = feedbinTweet("<img src=x onerror=alert(1)> @a\"b);x", "https://twitter.com/a?x=\"><b>");
    const auto escaped = feedbinTweetHTML(hostile, hostile, false, false);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->find("<img"), std::string::npos);
    EXPECT_EQ(escaped->find("\"><b>"), std::string::npos);
    EXPECT_NE(escaped->find("twitter.com/a%22b%29%3Bx);"), std::string::npos);
    EXPECT_NE(escaped->find("signed-out"), std::string::npos);
}

TEST(ArticleContentTest, OnlyAFeedbinTweetWithAWebLinkOnTheTwitterHostGetsTheHeader) {
    struct Case {
        const char* what;
        Record record;
        bool reader;
    };
    auto other = feedbinTweet("Ann @ann", "https://twitter.com/ann/status/1");
    other["id"] = "Local/u/1";
    const Case cases[] = {
        {"a link elsewhere", feedbinTweet("Ann @ann", "https://example.com/ann"), false},
        {"a script link on the host", feedbinTweet("Ann @ann", "javascript://twitter.com/%0Aalert(1)"), false},
        {"no at sign", feedbinTweet("Ann", "https://twitter.com/ann/status/1"), false},
        {"reader mode", feedbinTweet("Ann @ann", "https://twitter.com/ann/status/1"), true},
        {"another account", other, false},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(feedbinTweetHTML(c.record, c.record, c.reader, true)) << c.what;
}

TEST(ArticleContentTest, ThePageObjectSendsAMissingImageAsNullAndMarkupAsPlainValues) {
    const Record record{{"id", "Local/u/1"}, {"title", "<script>alert(1)</script>"}, {"link", "https://e.example/"}};
    const auto object = pageContentObject(record, "<p>x</p>", link(record), 64, false);
    EXPECT_TRUE(object.at("image").is_null());
    EXPECT_EQ(object.at("titleHeight"), "64px");
    EXPECT_EQ(object.at("link"), "https://e.example/");
    EXPECT_FALSE(object.contains("enteringReader"));
    EXPECT_FALSE(object.contains("title")) << "the title block is drawn natively";

    Record withImage = record;
    withImage["image"] = "tarvel-https://e.example/a.png";
    const auto reading = pageContentObject(withImage, "", std::nullopt, 0, true);
    EXPECT_EQ(reading.at("image"), "tarvel-https://e.example/a.png");
    EXPECT_EQ(reading.at("link"), "");
    EXPECT_EQ(reading.at("enteringReader"), "true");
}

} // namespace
} // namespace tarvel
