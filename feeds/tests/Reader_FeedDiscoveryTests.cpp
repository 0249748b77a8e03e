#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/Reader_Endpoints.h"
#include "feeds/Reader_FeedDiscovery.h"
#include "feeds/testsupport/FakeScriptEvaluator.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/MainThread.h"
#include "platform/testsupport/RunMainUntil.h"
#include "platform/testsupport/TestSupport.h"
#include "sync/testsupport/SyncTestItems.h"

namespace tarvel {
namespace {

using Reader::FeedLink;
using Reader::FeedSource;
using test::FakeScriptEvaluator;
using test::FakeServer;
using Strings = std::vector<std::string>;

struct Answer {
    std::string text;
    std::optional<std::vector<FeedLink>> links;
    std::optional<Error> error;
};

// Runs a discovery on main and waits for its one answer.
Answer discover(const std::string& text, FeedSource source) {
    std::optional<Answer> answer;
    int calls = 0;
    test::onMain([&] {
        Reader::discoverFeeds(text, source, [&](std::string found, auto links, auto error) {
            ++calls;
            answer = Answer{std::move(found), std::move(links), std::move(error)};
        });
    });
    EXPECT_TRUE(test::runMainUntil([&] { return answer.has_value(); })) << "the discovery never answered";
    test::drainMainQueue();
    EXPECT_EQ(calls, 1);
    return answer.value_or(Answer{});
}

std::vector<std::string> titles(const std::optional<std::vector<FeedLink>>& links) {
    std::vector<std::string> result;
    for (const auto& link : links.value_or(std::vector<FeedLink>{}))
        result.push_back(link.title);
    return result;
}

TEST(FeedDiscovery, SourcesAreNamedExactly) {
    for (auto source :
         {FeedSource::rss, FeedSource::reddit, FeedSource::twitter, FeedSource::youtube, FeedSource::mastodon})
        EXPECT_EQ(Reader::feedSource(Reader::rawValue(source)), source);
    EXPECT_EQ(Reader::rawValue(FeedSource::youtube), "YouTube");
    for (const char* other : {"rss", "Youtube", "RSS ", ""})
        EXPECT_EQ(Reader::feedSource(other), std::nullopt) << other;
}

TEST(FeedDiscovery, CandidatesForEachSource) {
    const auto servers = Reader::endpoints().mastodonServers;
    ASSERT_EQ(servers.size(), 4u);
    const auto onServers = [&](const std::string& name) {
        Strings result;
        for (const auto& server : servers)
            result.push_back("https://" + server + "/@" + name + ".rss");
        return result;
    };
    const auto with = [](Strings list, const std::string& last) {
        list.push_back(last);
        return list;
    };
    struct Case {
        std::string text;
        FeedSource source;
        Strings candidates; // probed from the last
    };
    const Case cases[] = {
        {" example.com/blog/ \n",
         FeedSource::rss,
         {"example.com/blog/rss", "example.com/blog/feed", "example.com/blog/"}},
        {"example.com/rss", FeedSource::rss, {"example.com/rss/feed", "example.com/rss"}},
        {"example.com/feed/", FeedSource::rss, {"example.com/feed/rss", "example.com/feed/"}},
        {"word", FeedSource::rss, {"word/rss", "word/feed", "word"}},
        {"chan",
         FeedSource::youtube,
         {"https://www.youtube.com/c/chan", "https://www.youtube.com/channel/chan",
          "https://www.youtube.com/user/chan"}},
        {"youtube.com/feeds/x", FeedSource::youtube, {"youtube.com/feeds/x"}},
        {"ann@social.example", FeedSource::mastodon, {"https://social.example/@ann.rss", "ann@social.example.rss"}},
        {"@ann@social.example", FeedSource::mastodon, {"https://social.example/@ann.rss", "@ann@social.example.rss"}},
        {"@ann", FeedSource::mastodon, with(onServers("ann"), "@ann.rss")},
        {"ann", FeedSource::mastodon, with(onServers("ann"), "ann.rss")},
        {"site.example/users/ann", FeedSource::mastodon, {"site.example/users/ann.rss"}},
        {"https://social.example/@ann/", FeedSource::mastodon, {"https://social.example/@ann.rss"}},
        {"https://social.example/@ann.rss", FeedSource::mastodon, {"https://social.example/@ann.rss"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Reader::feedCandidates(c.text, c.source), c.candidates);
    }
}

TEST(FeedDiscovery, ScriptResultsGiveTheFeedLinksTheyName) {
    const auto entry = [](std::string title, std::string type) {
        return nlohmann::json{
            {"title", title}, {"href", "https://a.example/" + title}, {"type", type}, {"link", "https://a.example/"}};
    };
    const auto links = Reader::feedLinks(nlohmann::json::array(
        {entry(" Posts ", "application/rss+xml"), entry("Atom", "application/atom+xml"), entry("Xml", "text/xml"),
         entry("Upper", "application/RSS+XML"), entry("Json", "application/json"),
         nlohmann::json{{"title", "No link"}, {"href", "https://a.example/x"}, {"type", "application/rss+xml"}}}));
    ASSERT_TRUE(links);
    EXPECT_EQ(*links, (std::vector<FeedLink>{
                          {.title = " Posts ", .href = "https://a.example/ Posts ", .type = "application/rss+xml"},
                          {.title = "Atom", .href = "https://a.example/Atom", .type = "application/atom+xml"},
                          {.title = "Json", .href = "https://a.example/Json", .type = "application/json"},
                      }));
    EXPECT_EQ(Reader::feedLinks(nlohmann::json::array()), std::vector<FeedLink>{});
    for (const auto& other : {nlohmann::json::object(), nlohmann::json::array({1}),
                              nlohmann::json::array({{{"title", 1}, {"href", "h"}, {"type", "rss"}, {"link", "l"}}})})
        EXPECT_EQ(Reader::feedLinks(other), std::nullopt) << other.dump();
    EXPECT_EQ(Reader::feedLinks(std::nullopt), std::nullopt);
}

// Discovery against a loopback server, with the article page's feed function answered by the test.
class FeedDiscoveryTest : public testing::Test {
protected:
    void SetUp() override {
        page = FakeScriptEvaluator::install([this](const std::string& function, const nlohmann::json& argument) {
            EXPECT_EQ(function, "tarvel.feeds");
            return pageFeeds(argument);
        });
    }
    void TearDown() override {
        test::onMain([] { setLatestArticleWebView(nullptr); });
    }

    FakeServer server;
    std::shared_ptr<FakeScriptEvaluator> page;
    std::function<std::optional<nlohmann::json>(const nlohmann::json&)> pageFeeds = [](const nlohmann::json&) {
        return nlohmann::json::array();
    };
};

TEST_F(FeedDiscoveryTest, ProbesEveryCandidateFromTheLast) {
    for (const char* path : {"/blog/", "/blog/feed", "/blog/rss"})
        server.respond("GET", path,
                       {.body = std::string(R"({"version":"https://jsonfeed.org/version/1.1","title":")") + path +
                                R"(","items":[]})",
                        .contentType = "application/json"});
    const auto answer = discover(server.url("/blog/"), FeedSource::rss);
    Strings paths;
    for (const auto& request : server.requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (Strings{"/blog/", "/blog/feed", "/blog/rss"}));
    EXPECT_EQ(titles(answer.links), (Strings{"/blog/", "/blog/feed", "/blog/rss"}));
    ASSERT_TRUE(answer.links);
    EXPECT_EQ(answer.links->front().href, server.url("/blog/"));
    EXPECT_EQ(answer.links->front().type, "application/json");
    EXPECT_EQ(answer.text, "127.0.0.1:" + std::to_string(server.port()) + "/blog/rss");
    EXPECT_FALSE(answer.error);
}

TEST_F(FeedDiscoveryTest, JSONFeedsAreTitledAndErrorObjectsAreNotFeeds) {
    server.respond(
        "GET", "/untitled",
        {.body = R"({"items":[],"home_page_url":"https://www.example.org/blog"})", .contentType = "application/json"});
    server.respond("GET", "/error",
                   {.body = R"({"error":"rate limited","code":429})", .contentType = "application/json"});
    const auto untitled = discover(server.url("/untitled"), FeedSource::youtube); // one candidate
    EXPECT_EQ(titles(untitled.links), Strings{"example.org"});

    const auto error = discover(server.url("/error"), FeedSource::youtube);
    EXPECT_EQ(error.links, std::vector<FeedLink>{});
    ASSERT_EQ(page->calls.size(), 1u) << "an answer that is no feed is read as a page";
}

TEST_F(FeedDiscoveryTest, APageGivesTheFeedsItLinks) {
    server.respond("GET", "/site",
                   {.body = "<html><head><link rel=alternate type=application/rss+xml href=/a.xml>\u2028</head></html>",
                    .contentType = "text/html; charset=utf-8"});
    pageFeeds = [this](const nlohmann::json&) {
        return nlohmann::json::array({
            {{"title", "Posts"}, {"href", server.url("/a.xml")}, {"type", "application/rss+xml"}, {"link", "x"}},
            {{"title", "Comments"}, {"href", server.url("/c.atom")}, {"type", "application/atom+xml"}, {"link", "x"}},
            {{"title", "Sitemap"}, {"href", server.url("/s.xml")}, {"type", "text/xml"}, {"link", "x"}},
        });
    };
    const auto answer = discover(server.url("/site"), FeedSource::youtube);
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].argument["url"], server.url("/site"));
    EXPECT_EQ(page->calls[0].argument["html"],
              "<html><head><link rel=alternate type=application/rss+xml href=/a.xml>\n</head></html>");
    EXPECT_EQ(answer.links, (std::vector<FeedLink>{
                                {.title = "Posts", .href = server.url("/a.xml"), .type = "application/rss+xml"},
                                {.title = "Comments", .href = server.url("/c.atom"), .type = "application/atom+xml"},
                            }));
    EXPECT_EQ(answer.text, "127.0.0.1:" + std::to_string(server.port()) + "/site");
    ASSERT_TRUE(answer.links && !answer.links->empty());
    EXPECT_EQ(answer.links->front().encode().dump(), R"({"title":"Posts","href":")" + server.url("/a.xml") +
                                                         R"(","type":"application/rss+xml","existing":false})");

    pageFeeds = [](const nlohmann::json&) { return nlohmann::json{{"not", "a list"}}; };
    EXPECT_EQ(discover(server.url("/site"), FeedSource::youtube).links, std::vector<FeedLink>{});
}

// The address a feed button gives is the feed itself: real RSS (with a byte-order mark), Atom and RDF documents.
TEST_F(FeedDiscoveryTest, AFeedDocumentIsItselfTheFeed) {
    struct Case {
        const char* file;
        const char* title;
        const char* type;
    };
    for (const auto& c :
         {Case{"donthitsave.xml", "Don't Hit Save", "application/rss+xml"},
          Case{"qemu.atom", "QEMU", "application/atom+xml"}, Case{"bio.rdf", nullptr, "application/rss+xml"}}) {
        SCOPED_TRACE(c.file);
        std::ifstream file(test::fixturePath(std::string("feeds/") + c.file), std::ios::binary);
        const std::string body{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const std::string path = std::string("/") + c.file;
        server.respond("GET", path, {.body = body, .contentType = "application/xml"});
        const auto answer = discover(server.url(path), FeedSource::youtube); // one candidate
        ASSERT_TRUE(answer.links && answer.links->size() == 1u);
        EXPECT_EQ(answer.links->front().href, server.url(path));
        EXPECT_EQ(answer.links->front().type, c.type);
        if (c.title) {
            EXPECT_EQ(answer.links->front().title, c.title);
        }
        EXPECT_FALSE(answer.links->front().title.empty());
    }
    EXPECT_TRUE(page->calls.empty()) << "a feed is no page to search for links";

    // Typed as a web address, whose "/feed" and "/rss" candidates are missing: the text still names the feed's
    // address, not the last candidate that found nothing.
    const auto typed = discover(server.url("/donthitsave.xml"), FeedSource::rss);
    ASSERT_TRUE(typed.links && typed.links->size() == 1u);
    EXPECT_EQ(typed.text, "127.0.0.1:" + std::to_string(server.port()) + "/donthitsave.xml");
    EXPECT_FALSE(typed.error);

    // XML that is no feed is still read as a page.
    server.respond("GET", "/sitemap.xml",
                   {.body = "<?xml version=\"1.0\"?><urlset></urlset>", .contentType = "text/xml"});
    EXPECT_EQ(discover(server.url("/sitemap.xml"), FeedSource::youtube).links, std::vector<FeedLink>{});
    EXPECT_EQ(page->calls.size(), 1u);
}

// A server that answers every path with its feed: the typed address, its "/feed" and its "/rss" are one feed, found
// at the address typed and titled by the feed, in either format.
TEST_F(FeedDiscoveryTest, OneFeedAnsweredAtEveryPathIsOneCandidate) {
    std::ifstream file(test::fixturePath("feeds/donthitsave.xml"), std::ios::binary);
    const std::string rss{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string jsonFeed = R"({"version":"https://jsonfeed.org/version/1.1","title":"Notes","items":[]})";
    struct Case {
        std::string path;
        std::string body;
        std::string title;
    };
    for (const auto& c : {Case{"/feed.xml", rss, "Don't Hit Save"}, Case{"/feed.json", jsonFeed, "Notes"}}) {
        SCOPED_TRACE(c.path);
        for (const auto& path : {c.path, c.path + "/feed", c.path + "/rss"})
            server.respond("GET", path, {.body = c.body, .contentType = "application/xml"});
        const auto answer = discover(server.url(c.path), FeedSource::rss);
        ASSERT_TRUE(answer.links);
        ASSERT_EQ(answer.links->size(), 1u);
        EXPECT_EQ(answer.links->front().href, server.url(c.path));
        EXPECT_EQ(answer.links->front().title, c.title);
        EXPECT_EQ(answer.text, "127.0.0.1:" + std::to_string(server.port()) + c.path);
        EXPECT_FALSE(answer.error);
    }
}

TEST_F(FeedDiscoveryTest, FailedProbesFindNothing) {
    // The only candidate answers 404: an HTTP status is no error.
    const auto missing = discover(server.url("/missing"), FeedSource::youtube);
    EXPECT_EQ(missing.links, std::vector<FeedLink>{});
    EXPECT_FALSE(missing.error);
    EXPECT_EQ(missing.text, "");

    // Nothing listens on port 1: the request's error reaches the answer.
    const auto unreachable = discover("http://127.0.0.1:1/x", FeedSource::youtube);
    EXPECT_EQ(unreachable.links, std::vector<FeedLink>{});
    EXPECT_TRUE(unreachable.error);

    // Before any article view exists nothing is asked.
    test::onMain([] { setLatestArticleWebView(nullptr); });
    server.respond("GET", "/blog", {.body = R"({"items":[]})", .contentType = "application/json"});
    const auto noView = discover(server.url("/blog"), FeedSource::rss);
    EXPECT_EQ(noView.links, std::vector<FeedLink>{});
    EXPECT_EQ(noView.text, "");
    EXPECT_EQ(server.requests().size(), 1u) << "only the first discovery asked this server";
}

TEST_F(FeedDiscoveryTest, AnAddressWithoutASchemeIsAskedOverHttpsThenHttpAndTheErrorNamesBoth) {
    // Nothing listens on port 1: every try fails at once.
    const auto neither = discover("127.0.0.1:1/blog", FeedSource::rss);
    EXPECT_EQ(neither.links, std::vector<FeedLink>{});
    ASSERT_TRUE(neither.error);
    EXPECT_TRUE(neither.error->message.starts_with("https: ")) << neither.error->message;
    EXPECT_NE(neither.error->message.find("\nhttp: "), std::string::npos) << neither.error->message;

    // The loopback server speaks plain http only: its feed is found on the second try.
    server.respond("GET", "/blog",
                   {.body = R"({"version":"https://jsonfeed.org/version/1.1","title":"Plain","items":[]})",
                    .contentType = "application/json"});
    const auto plain = discover("127.0.0.1:" + std::to_string(server.port()) + "/blog", FeedSource::rss);
    EXPECT_EQ(titles(plain.links), Strings{"Plain"});
    ASSERT_TRUE(plain.links && !plain.links->empty());
    EXPECT_EQ(plain.links->front().href, server.url("/blog"));
    EXPECT_FALSE(plain.error);

    // With a scheme typed, only that scheme is asked and its error is the answer's own.
    const auto typed = discover("http://127.0.0.1:1/blog", FeedSource::rss);
    ASSERT_TRUE(typed.error);
    EXPECT_EQ(typed.error->message.find("https: "), std::string::npos) << typed.error->message;
}

// A Reddit connector as discovery sees it: it answers the text it was handed.
class FindingConnector final : public test::TestConnector, public Reader::FeedLinkFinding {
public:
    using TestConnector::TestConnector;
    void feedLinks(std::string text, Reader::FeedLinksCompletion completion) override {
        completion(text, std::vector<FeedLink>{{.title = "r/" + text, .href = "https://reddit.example/" + text}},
                   std::nullopt);
    }
};

TEST(FeedDiscoveryAccounts, RedditAndTwitterTextsGoToTheirAccounts) {
    {
        test::TempStore store;
        const auto none = discover("  r/news ", FeedSource::reddit);
        EXPECT_EQ(none.text, "r/news");
        EXPECT_EQ(none.links, std::vector<FeedLink>{});
    }
    test::ItemsAccount<FindingConnector> reddit{"Reddit"};
    const auto found = discover(" news ", FeedSource::reddit);
    EXPECT_EQ(found.text, " news ") << "the connector gets the text as typed";
    EXPECT_EQ(titles(found.links), Strings{"r/ news "});
    // A Twitter account whose connector finds nothing itself.
    test::addAccount("Twitter", "t");
    const auto twitter = discover("@someone", FeedSource::twitter);
    EXPECT_EQ(twitter.text, "@someone");
    EXPECT_EQ(twitter.links, std::vector<FeedLink>{});
}

} // namespace
} // namespace tarvel
