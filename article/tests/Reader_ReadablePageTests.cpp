/*
 * Follows a saved link from the stored placeholder to the text, title, summary and thumbnail that
 * end up on the item. Each fetch writes a new item, starts the article fetch, runs the main loop
 * until its completion, waits for the writer and reads the item back. A local server plays the web
 * and a fake script evaluator plays the page's reader function, so the tests can check what was
 * requested, what reached the reader and what was stored. The YouTube test needs none of this and
 * calls the parser on page text directly.
 */
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "article/Reader_ReadablePage.h"
#include "feeds/Reader_Endpoints.h"
#include "feeds/testsupport/FakeScriptEvaluator.h"
#include "lists/SnapshotCache.h"
#include "platform/objectdb/Database.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "store/Edit.h"
#include "store/Item.h"
#include "store/Store.h"
#include "sync/Reader_ArticleFetch.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using test::FakeScriptEvaluator;
using test::FakeServer;

// A read-later article waiting for its page, fetched through the hook the accounts call; the page's reader function
// answers the readable part the test gives, or echoes the page it was handed.
class ReadablePageTest : public testing::Test {
protected:
    void SetUp() override {
        Reader::installReadablePageFetch();
        // A copy of the current endpoints with one address changed, so tweet lookups reach the
        // local server and the other endpoints keep their values.
        auto endpoints = Reader::endpoints();
        endpoints.tweetEmbed = server.url("/oembed");
        Reader::setEndpoints(endpoints);
        page = FakeScriptEvaluator::install([this](const std::string& function, const nlohmann::json& argument) {
            EXPECT_EQ(function, "tarvel.reader");
            // Read at the moment of the call, so a test can change the answer between two fetches.
            if (readable)
                return std::optional<nlohmann::json>(*readable);
            // The echo puts the page's text into the content and its address into the title, which
            // lets a test see from the stored item what the reader function was given.
            return std::optional<nlohmann::json>(
                {{"content", "<p>" + argument.value("html", "") + "</p>"}, {"title", argument.value("url", "")}});
        });
    }
    void TearDown() override {
        test::onMain([] { setLatestArticleWebView(nullptr); });
        Reader::installArticleFetcher(nullptr);
        Reader::setEndpoints({});
    }

    std::string addItem(const std::string& link, const std::string& title = "Saved") {
        // The counter gives each item of a test its own id ("i1", "i2"), so fetching the same link
        // twice still works on two rows.
        const auto extId = "i" + std::to_string(++m_items);
        std::string id;
        test::writeAndWait([&](platform::Database& database) {
            auto user = account.user(database);
            // The first call creates the feed and later calls find it again, so the items of one
            // test share it.
            auto feed = database.object<Feed>(Streamable::identifier(user->id(), "Feed", "site"));
            if (!feed)
                feed = test::addFeedRow(database, user, "site");
            auto item = test::addStoredItem(database, user, feed, extId);
            item->setLink(std::string(link));
            item->setTitle(title);
            item->setSummary("↓ Not yet downloaded");
            // Marks the article as waiting. The tests compare against this value to tell "nothing
            // was stored" from "an answer was stored".
            item->setHtmlContent(Reader::kReadLaterPlaceholder);
            id = item->id();
        });
        return id;
    }
    // Stores a new item, fetches it and returns it as the store holds it afterwards. It returns a
    // value, so it uses EXPECT: the ASSERT macros need a void function.
    std::shared_ptr<Item> fetch(const std::string& link, const std::string& title = "Saved") {
        const auto id = addItem(link, title);
        std::atomic<bool> done = false;
        Reader::fetchArticle(id, true, [&] { done = true; });
        EXPECT_TRUE(test::runMainUntil([&] { return done.load(); })) << "the fetch never ended";
        // The empty write queues behind the ones the fetch made, so the read below sees their
        // result.
        test::writeAndWait([](platform::Database&) {});
        return Store::realm()->object<Item>(id);
    }
    std::vector<std::string> requestedPaths() const {
        std::vector<std::string> paths;
        for (const auto& request : server.requests())
            paths.push_back(request.target);
        return paths;
    }

    test::ItemsAccount<> account{"ReadablePage"};
    FakeServer server;
    std::shared_ptr<FakeScriptEvaluator> page;
    std::optional<nlohmann::json> readable; // the reader function's answer; the echo when none
    int m_items = 0;
};

TEST_F(ReadablePageTest, UnwrapsARedirectToItsLastTarget) {
    server.respond("GET", "/page", {.body = "<html>Page text</html>", .contentType = "text/html"});
    const auto first = server.url("/first");
    const auto last = server.url("/page");
    // With two url parameters the last one wins, and the q between them is ignored.
    EXPECT_EQ(Reader::unwrappingRedirect("https://www.google.com/url?url=" + first + "&q=x&url=" + last), last);
    // The target comes back percent-decoded: %3A%2F%2F becomes "://" and %3Fy%3D1 becomes "?y=1".
    EXPECT_EQ(Reader::unwrappingRedirect("https://www.google.com/url?url=http%3A%2F%2Fa.example%2Fx%3Fy%3D1"),
              "http://a.example/x?y=1");
    // The same path and parameter on another host is no redirect, so the link stays as it is.
    EXPECT_EQ(Reader::unwrappingRedirect("https://example.com/url?url=" + first),
              "https://example.com/url?url=" + first);

    auto item = fetch("https://www.google.com/url?url=" + first + "&q=x&url=" + last);
    // The redirect is unwrapped before any request goes out: neither the redirect's host nor
    // /first is asked.
    EXPECT_EQ(requestedPaths(), std::vector<std::string>{"/page"});
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].argument["url"], last);
    EXPECT_EQ(item->fullHtmlContent(), "<p>Page text</p>");
    // The echo's title is the address it was given, so this shows that the unwrapped link, not the
    // saved one, reached the reader function.
    EXPECT_EQ(item->fullTitle(), last);
    EXPECT_EQ(item->htmlContent(), "");
}

TEST_F(ReadablePageTest, StoresWhatTheAnswerHeadSettles) {
    server.respond("GET", "/missing", {.status = 404, .body = "<html>gone</html>", .contentType = "text/html"});
    server.respond("GET", "/busy", {.status = 503, .body = "<html>later</html>", .contentType = "text/html"});
    server.respond("GET", "/broken", {.status = 500, .body = "{\"error\":1}", .contentType = "application/json"});
    server.respond("GET", "/archive", {.body = "PK", .contentType = "application/zip"});
    server.respond("GET", "/huge", {.body = std::string(11 * 1024 * 1024, 'a'), .contentType = "text/html"});
    struct Case {
        std::string path;
        std::optional<std::string> fullHtml; // none: nothing stored, the placeholder stays
    };
    // A 404 is final and keeps its code in the element, while a 503 stores nothing and leaves the
    // article waiting. The 500 with a JSON body and the zip archive both end as not supported. The
    // huge body is 11 * 1024 * 1024 = 11,534,336 bytes of valid type and status, and still ends as
    // no content.
    const Case cases[] = {
        {"/missing", "<tarvel-read-later-error code=\"404\" />"},
        {"/busy", std::nullopt},
        {"/broken", "<tarvel-read-later-not-supported />"},
        {"/archive", "<tarvel-read-later-not-supported />"},
        {"/huge", "<tarvel-read-later-no-content />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto item = fetch(server.url(c.path));
        EXPECT_EQ(item->fullHtmlContent(), c.fullHtml);
        // The placeholder goes exactly when something was stored, so both fields must change
        // together or not at all.
        EXPECT_EQ(item->htmlContent(), c.fullHtml ? "" : std::string(Reader::kReadLaterPlaceholder));
    }
    EXPECT_TRUE(page->calls.empty()) << "no page reached the reader function";
}

TEST_F(ReadablePageTest, ImageAndVideoLinksBecomeTheirElements) {
    server.respond("GET", "/photo.png", {.body = "\x89PNG", .contentType = "image/png"});
    server.respond("GET", "/clip", {.body = "....", .contentType = "video/mp4"});
    // The address goes into an attribute: its quote must not end it.
    const auto photo = server.url("/photo.png") + "?a=\"onload=x";
    auto image = fetch(photo, "");
    EXPECT_EQ(image->title(), "Image");
    EXPECT_EQ(image->fullTitle(), "Image");
    // The summary keeps the address as it was saved, quote included; the escaping applies to the
    // element.
    EXPECT_EQ(image->summary(), photo);
    EXPECT_EQ(image->htmlContent(), "");
    ASSERT_TRUE(image->fullHtmlContent());
    // Image addresses are stored with a "tarvel-" prefix on their scheme, in the element as well
    // as in the thumbnail.
    EXPECT_NE(image->fullHtmlContent()->find("tarvel-http://127.0.0.1"), std::string::npos)
        << *image->fullHtmlContent();
    EXPECT_EQ(image->fullHtmlContent()->find("\"onload"), std::string::npos) << *image->fullHtmlContent();
    ASSERT_TRUE(image->thumbnail());
    EXPECT_TRUE(image->thumbnail()->starts_with("tarvel-http://127.0.0.1")) << *image->thumbnail();

    for (const auto& [type, element] : {std::pair{"image/gif", "img"}, std::pair{"video/webm", "video"}}) {
        std::optional<Reader::ReadLaterResult> settled;
        platform::HTTPURLResponse head{.url = *platform::URL::make("https://a.example/x"),
                                       .statusCode = 200,
                                       .headerFields = {{"Content-Type", type}}};
        // Called with a response head alone: for these types it returns false and has already
        // delivered the result. The callback must run before the call returns, because settled is
        // checked right after it.
        EXPECT_FALSE(Reader::checkPageResponse(head, "https://a.example/x?\"><script>",
                                               [&](auto result, auto) { settled = result; }));
        ASSERT_TRUE(settled);
        // The quote and both angle brackets come out as entities, so the address stays inside the
        // src attribute and no script element can start.
        EXPECT_EQ((*settled)["content"],
                  std::string("<") + element + " src=\"https://a.example/x?&quot;&gt;&lt;script&gt;\" />");
    }

    auto video = fetch(server.url("/clip"));
    EXPECT_EQ(video->title(), "Video");
    EXPECT_EQ(video->summary(), server.url("/clip"));
    // Unlike the image, the video keeps its plain address, without the scheme prefix.
    EXPECT_EQ(video->fullHtmlContent(), "<video src=\"" + server.url("/clip") + "\"></video>");
}

TEST_F(ReadablePageTest, SummariesAreCutAt280Characters) {
    server.respond("GET", "/page", {.body = "<html></html>", .contentType = "text/html"});
    struct Case {
        std::string text;
        std::string summary;
        std::string fullHtmlStart;
    };
    const std::string hebrew = "שלום עולם";
    // 300 characters are cut to 280 and get an ellipsis. 279 y, a space and a z make 281, so the
    // cut leaves a trailing space, and trimming it leaves 279 before the ellipsis. Exactly 280
    // characters pass unchanged, without an ellipsis. The Hebrew text is short enough to stay
    // whole, and its HTML is wrapped in a right-to-left block.
    const Case cases[] = {
        {std::string(300, 'x'), std::string(280, 'x') + "…", "<p>"},
        {std::string(279, 'y') + " z", std::string(279, 'y') + "…", "<p>"}, // the cut text is trimmed
        {std::string(280, 'w'), std::string(280, 'w'), "<p>"},
        {hebrew, hebrew, "<div dir=\"rtl\"><p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        readable = nlohmann::json{{"content", "<p>" + c.text + "</p>"}, {"title", "Readable"}};
        auto item = fetch(server.url("/page"), "");
        EXPECT_EQ(item->summary(), c.summary);
        // The limit applies to the summary; the full text is stored uncut.
        EXPECT_EQ(item->fullContent(), c.text);
        ASSERT_TRUE(item->fullHtmlContent());
        EXPECT_TRUE(item->fullHtmlContent()->starts_with(c.fullHtmlStart)) << *item->fullHtmlContent();
        EXPECT_EQ(item->title(), "Readable") << "an untitled article takes the page's title";
    }
}

TEST_F(ReadablePageTest, WritesOnTheWriterRecordsTheEditAndRefreshesTheRow) {
    server.respond("GET", "/page", {.body = "<html></html>", .contentType = "text/html"});
    readable = nlohmann::json{{"content", "<p>Body <img src=\"https://img.example/a.jpg\"></p>"}, {"title", "Full"}};
    auto item = fetch(server.url("/page"), "");
    EXPECT_EQ(item->title(), "Full");
    // The thumbnail is taken from the image inside the readable content, with the scheme prefix
    // added.
    EXPECT_EQ(item->thumbnail(), "tarvel-https://img.example/a.jpg");
    auto row = lists::SnapshotCache::shared()->cachedRow(item->id());
    ASSERT_TRUE(row) << "the list's row was rebuilt";
    EXPECT_EQ((*row)->title(), "Full");

    auto realm = Store::realm();
    std::vector<std::pair<std::int64_t, std::string>> edits;
    for (const auto& edit : Edit::queue(*realm, *realm->object<User>(account.userId)).objects())
        edits.emplace_back(edit->action(), edit->data());
    // One fetch leaves one edit, although title, content and thumbnail all changed, and it names
    // the article by its extId rather than by its store id.
    EXPECT_EQ(edits, (std::vector<std::pair<std::int64_t, std::string>>{
                         {static_cast<std::int64_t>(Edit::Action::itemContentChanged), item->extId()}}));
    // The edit is sent after the fetch has completed, so the main loop has to run until the
    // connector has seen it.
    EXPECT_TRUE(test::runMainUntil([&] { return account.connector->count("edit") == 1; }))
        << "an edit-only run sends it";
}

TEST_F(ReadablePageTest, TweetsAreLookedUpWithoutTheirQuery) {
    server.respond(
        "GET", "/oembed",
        {.body = R"({"author_name":"A","author_url":"https://twitter.com/a","html":"<blockquote>Hi</blockquote>"})",
         .contentType = "application/json"});
    auto item = fetch("https://twitter.com/someone/status/42?s=20", "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/oembed");
    // The "?s=20" of the saved link is gone from the address that is looked up.
    EXPECT_EQ(requests[0].parameter("url"), "https://twitter.com/someone/status/42");
    EXPECT_EQ(requests[0].parameter("omit_script"), "1");
    EXPECT_EQ(item->fullHtmlContent(), "<div class=\"twitter\"><blockquote>Hi</blockquote></div>");
    // The answer carries an author but no title, and the author's name is not used in its place.
    EXPECT_EQ(item->fullTitle(), "");
    EXPECT_EQ(item->title(), "");

    // This answer has html but lacks the author fields of the first one, and it ends as no content
    // instead of a tweet block.
    server.respond("GET", "/oembed", {.body = R"({"html":"<p>x</p>"})", .contentType = "application/json"});
    EXPECT_EQ(fetch("https://mobile.twitter.com/someone/status/43")->fullHtmlContent(),
              "<tarvel-read-later-no-content />");
}

TEST_F(ReadablePageTest, OnlyWebLinksAreRead) {
    // The link is settled by its scheme: the article gets the not-supported element and the reader
    // function is never called.
    auto item = fetch("file:///etc/passwd");
    EXPECT_EQ(item->fullHtmlContent(), "<tarvel-read-later-not-supported />");
    EXPECT_TRUE(page->calls.empty());
}

TEST_F(ReadablePageTest, WithoutAnArticleViewNothingHappens) {
    server.respond("GET", "/page", {.body = "<html>text</html>", .contentType = "text/html"});
    test::onMain([] { setLatestArticleWebView(nullptr); });
    // A web page, a tweet and a file link take different paths when a view exists; the file link
    // would even be settled without a request. Without a view each one must leave the item
    // untouched, send no request and record no edit, so that the article still counts as waiting.
    for (const auto& link :
         {server.url("/page"), std::string("https://twitter.com/a/status/1"), std::string("file:///etc/passwd")}) {
        SCOPED_TRACE(link);
        auto item = fetch(link);
        EXPECT_EQ(item->htmlContent(), Reader::kReadLaterPlaceholder);
        EXPECT_EQ(item->fullHtmlContent(), std::nullopt);
        EXPECT_EQ(item->summary(), "↓ Not yet downloaded");
    }
    EXPECT_TRUE(server.requests().empty());
    auto realm = Store::realm();
    EXPECT_EQ(Edit::queue(*realm, *realm->object<User>(account.userId)).count(), 0u);
}

TEST_F(ReadablePageTest, PagesReachTheReaderAsUTF8) {
    // "café" in Latin-1, declared only by the page.
    server.respond("GET", "/latin",
                   {.body = "<html><head><meta charset=\"iso-8859-1\"></head><body>caf\xe9</body></html>",
                    .contentType = "text/html"});
    // A line separator would end the script's string literal.
    server.respond("GET", "/lines", {.body = "one\u2028two\u2029three", .contentType = "text/plain; charset=utf-8"});
    auto item = fetch(server.url("/latin"));
    ASSERT_EQ(page->calls.size(), 1u);
    const auto html = page->calls[0].argument["html"].get<std::string>();
    // The server sent é as the single byte E9. Finding the UTF-8 form here shows that the charset
    // named in the page's meta element was used, as the response header names none.
    EXPECT_NE(html.find("café"), std::string::npos) << html;
    EXPECT_NE(item->fullContent()->find("café"), std::string::npos);
    fetch(server.url("/lines"));
    ASSERT_EQ(page->calls.size(), 2u);
    // U+2028 and U+2029 each become an ordinary newline before the text is handed over. The calls
    // add up over the test, so this page is the second entry.
    EXPECT_EQ(page->calls[1].argument["html"], "one\ntwo\nthree");

    // A page without any readable text stores the no-content element.
    readable = nlohmann::json{{"title", "No content member"}};
    EXPECT_EQ(fetch(server.url("/latin"))->fullHtmlContent(), "<tarvel-read-later-no-content />");
    // A missing content member and blank content are different cases: the first settles the
    // article with the no-content element, the second leaves the placeholder in place.
    readable = nlohmann::json{{"content", "   "}};
    EXPECT_EQ(fetch(server.url("/latin"))->htmlContent(), Reader::kReadLaterPlaceholder) << "blank text stores nothing";
}

TEST(ReadablePage, YouTubePagesGiveTheVideoBlock) {
    const std::string player = R"({"videoDetails":{"videoId":"abc123","title":"A video",)"
                               R"("shortDescription":"See https://example.com/x now"}})";
    struct Case {
        std::string page;
        std::string content;
        std::optional<std::string> title;
    };
    // The first page gives the embedded player followed by the description, where the address
    // becomes a link and the word "now" stays plain text. The other three give no content: a page
    // without the player variable, a player object whose script is cut off before its closing
    // ";</script>", and video details without an id.
    const Case cases[] = {
        {"<script>var ytInitialPlayerResponse = " + player + ";</script>",
         "<iframe src=\"https://www.youtube.com/embed/abc123\"></iframe><div class=\"tarvel-youtube\">See <a "
         "href=\"https://example.com/x\">https://example.com/x</a> now</div>",
         "A video"},
        {"<script>var other = {};</script>", "<tarvel-read-later-no-content />", std::nullopt},
        {"<script>var ytInitialPlayerResponse = " + player, "<tarvel-read-later-no-content />", std::nullopt},
        {"<script>var ytInitialPlayerResponse = {\"videoDetails\":{}};</script>", "<tarvel-read-later-no-content />",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto result = Reader::youtubeResult(c.page);
        EXPECT_EQ(result["content"], c.content);
        // Without a video the result has no title member at all, which differs from an empty
        // title.
        EXPECT_EQ(result.contains("title") ? std::optional(result["title"]) : std::nullopt, c.title);
    }
}

} // namespace
} // namespace tarvel
