#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreFeedParser.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

using test::parseDocument;
using ParsedFeed = CoreParser::Feed;

const std::string kJSONFeed10 = R"x({
  "version": "https://jsonfeed.org/version/1",
  "title": "JSON site",
  "home_page_url": "https://json.example/",
  "feed_url": "https://json.example/elsewhere.json",
  "hashesExtId": true,
  "tarvel_url": "https://attacker.example/",
  "author": {"name": "Jo", "url": "https://json.example/jo"},
  "items": [
    {"id": "1", "url": "/posts/1", "title": "One", "content_html": "<p>One</p>", "date_published": "2024-01-01T00:00:00Z",
     "hashesExtId": true, "tarvel_feed_url": "https://attacker.example/"},
    {"id": "2", "content_text": "Two", "attachments": [{"url": "x"}]},
    {"title": "Only a title"}
  ]
})x";

const std::string kJSONFeed11 = R"x({
  "version": "https://jsonfeed.org/version/1.1",
  "title": "Eleven",
  "authors": [{"name": "Many"}],
  "items": [{"id": "a", "url": "https://json.example/a", "authors": [{"name": "Many"}], "summary": "S", "image": "https://json.example/a.png", "date_modified": "2024-02-02"}]
})x";

TEST(CoreFeedParser, ReadsJSONFeedDocumentsWithTheFetchedAddressAndTheAccountsIdScheme) {
    auto parser = parseDocument(kJSONFeed10, "json");
    ASSERT_TRUE(parser->success()) << parser->error()->message;
    EXPECT_EQ(parser->parsedType(), "json");
    const auto& feed = parser->feed();
    EXPECT_EQ(feed.tarvel_url, test::kFeedAddress);
    EXPECT_EQ(feed.feed_url, "https://json.example/elsewhere.json");
    EXPECT_FALSE(feed.hashesExtId) << "a downloaded document does not choose hashed ids";
    EXPECT_EQ(feed.author, (ParsedFeed::Author{.name = "Jo", .url = "https://json.example/jo"}));
    ASSERT_EQ(feed.items->size(), 3u) << "JSON Feed items are never dropped";
    const auto& first = (*feed.items)[0];
    EXPECT_EQ(first.tarvel_feed_url, test::kFeedAddress);
    EXPECT_FALSE(first.hashesExtId);
    EXPECT_EQ(first.title_html, "One");
    EXPECT_EQ(first.url, "https://json.example/posts/1");
    EXPECT_FALSE((*feed.items)[1].title_html);
    EXPECT_EQ((*feed.items)[1].content_text, "Two");
    EXPECT_EQ((*feed.items)[2].title, "Only a title");

    auto eleven = parseDocument(kJSONFeed11, "json");
    ASSERT_TRUE(eleven->success());
    EXPECT_EQ(eleven->feed().title, "Eleven");
    EXPECT_FALSE(eleven->feed().author) << "\"authors\" is not a field of the record";
    const auto& entry = eleven->feed().items->front();
    EXPECT_EQ(entry.summary, "S");
    EXPECT_EQ(entry.image, "https://json.example/a.png");
    EXPECT_EQ(entry.date_modified, "2024-02-02");

    auto without = parseDocument(R"x({"title": "No items", "padding": ")x" + std::string(100, 'x') + "\"}", "json");
    ASSERT_TRUE(without->success());
    EXPECT_FALSE(without->feed().items);
}

TEST(CoreFeedParser, FallsBackOnceToTheOtherKind) {
    const std::string rss =
        "<rss><channel><title>RSS</title><item><guid>1</guid></item></channel></rss>" + std::string(100, '\n');
    const std::string neither = "<html><body>Not found<p></body></html>" + std::string(100, ' ');
    struct Case {
        const char* name;
        std::string document;
        const char* storedType;
        bool success;
        const char* parsedType;
        const char* errorDomain;
    };
    const Case cases[] = {
        {"xml feed now serving JSON Feed", kJSONFeed10, "xml", true, "json", nullptr},
        {"json feed now serving RSS", rss, "json", true, "xml", nullptr},
        {"neither, stored as xml", neither, "xml", false, "json", "JSON"},
        {"neither, stored as json", neither, "json", false, "xml", platform::kXMLErrorDomain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = parseDocument(c.document, c.storedType);
        EXPECT_EQ(parser->success(), c.success);
        EXPECT_EQ(parser->parsedType(), c.parsedType);
        EXPECT_FALSE(parser->fallback());
        if (c.errorDomain) {
            ASSERT_TRUE(parser->error());
            EXPECT_EQ(parser->error()->domain, c.errorDomain) << "the second reader's error is reported";
        } else {
            EXPECT_FALSE(parser->error());
        }
    }
}

TEST(CoreFeedParser, NetworkErrorsAndUnchangedAnswersAreNeverParsed) {
    auto parser = CoreFeedParser::create(test::kFeedAddress, std::nullopt, std::nullopt, "s", "xml");
    auto recorder = std::make_shared<test::FinishRecorder>();
    parser->setDelegate(recorder);
    parser->didReceive(std::string(200, 'x'), std::nullopt, platform::urlError(platform::URLErrorCode::timedOut));
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_FALSE(parser->success());
    EXPECT_EQ(parser->error()->code, static_cast<int>(platform::URLErrorCode::timedOut));
    EXPECT_EQ(parser->parsedType(), "xml");

    auto unchanged = CoreFeedParser::create(test::kFeedAddress, std::nullopt, std::nullopt, "s", "xml");
    unchanged->setDelegate(recorder);
    unchanged->didReceive(std::string("not a feed") + std::string(100, '!'),
                          platform::HTTPURLResponse{*platform::URL::make(test::kFeedAddress), 304, {}}, std::nullopt);
    EXPECT_EQ(recorder->calls, 2);
    EXPECT_TRUE(unchanged->success());
    EXPECT_FALSE(unchanged->feed().items);
    EXPECT_FALSE(unchanged->fallback()) << "no reader ran";
}

TEST(CoreFeedParser, RefusesEntityBombsAndExternalEntitiesAndFailsTruncatedDocuments) {
    test::TempDir folder;
    const auto secret = folder.path() / "secret.txt";
    std::ofstream(secret) << "TOP-SECRET";

    std::string bomb =
        R"x(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">)x";
    std::string previous = "a";
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i"}) {
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 16; ++i)
            bomb += "&" + previous + ";";
        bomb += "\">";
        previous = name;
    }
    bomb += "]><rss><channel><title>&i;</title><item><guid>&i;</guid></item></channel></rss>";
    auto bombed = parseDocument(bomb);
    EXPECT_FALSE(bombed->success());
    EXPECT_FALSE(bombed->feed().items);

    auto external =
        parseDocument(R"x(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file://)x" + secret.string() +
                      R"x(">]><rss><channel><title>t &x;</title><item><guid>g &x;</guid></item></channel></rss>)x");
    const auto record = external->feed().encode().dump();
    EXPECT_EQ(record.find("TOP-SECRET"), std::string::npos) << record;

    auto truncated = parseDocument("<rss><channel><title>Cut</title><item><guid>1</guid></item><item><guid>" +
                                   std::string(100, '2'));
    EXPECT_FALSE(truncated->success());
    ASSERT_TRUE(truncated->error());
    EXPECT_FALSE(truncated->error()->message.empty());
}

// Every real feed of the shared test documents reads, whichever kind was stored for it, and ends as the kind its
// name says. Two are not feeds on purpose: a JSON Feed cut off mid-text, and an RSS channel written out as JSON.
TEST(CoreFeedParser, ReadsEveryRealFeed) {
    const std::string truncated = "allthis-partial.json";
    const std::string notAJSONFeed = "ScriptingNews.json";
    int seen = 0;
    for (const auto& file : std::filesystem::directory_iterator(test::fixturePath("feeds"))) {
        const auto extension = file.path().extension().string();
        if (extension != ".rss" && extension != ".atom" && extension != ".xml" && extension != ".rdf" &&
            extension != ".json")
            continue;
        const auto name = file.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream stream(file.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << stream.rdbuf();
        const bool json = extension == ".json";
        for (const char* storedType : {"xml", "json"}) {
            auto parser = parseDocument(bytes.str(), storedType);
            if (name == truncated) {
                EXPECT_FALSE(parser->success());
                ASSERT_TRUE(parser->error());
                EXPECT_FALSE(parser->error()->message.empty());
                continue;
            }
            EXPECT_TRUE(parser->success()) << storedType << ": " << (parser->error() ? parser->error()->message : "");
            EXPECT_EQ(parser->parsedType(), json ? "json" : "xml");
            EXPECT_TRUE(parser->feed().title) << "every feed gets a title";
            if (name != notAJSONFeed) {
                EXPECT_TRUE(parser->feed().items && !parser->feed().items->empty());
            }
        }
        ++seen;
    }
    EXPECT_GT(seen, 40);
}

} // namespace
} // namespace tarvel
