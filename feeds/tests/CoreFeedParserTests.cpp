#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreFeedParser.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/http/URLError.h"
#include "platform/testsupport/FakeServer.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/xml/XMLParser.h"

namespace tarvel {
namespace {

using test::parseDocument;
using ParsedFeed = CoreParser::Feed;
using DocumentKind = CoreFeedParser::DocumentKind;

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
    auto parsed = parseDocument(kJSONFeed10, DocumentKind::json);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->kind, DocumentKind::json);
    const auto& feed = parsed->feed;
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

    auto eleven = parseDocument(kJSONFeed11, DocumentKind::json);
    ASSERT_TRUE(eleven);
    EXPECT_EQ(eleven->feed.title, "Eleven");
    EXPECT_FALSE(eleven->feed.author) << "\"authors\" is not a field of the record";
    const auto& entry = eleven->feed.items->front();
    EXPECT_EQ(entry.summary, "S");
    EXPECT_EQ(entry.image, "https://json.example/a.png");
    EXPECT_EQ(entry.date_modified, "2024-02-02");

    auto without = parseDocument(R"x({"title": "No items"})x", DocumentKind::json);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->feed.items);

    // JSON of another kind is no feed, and says so.
    std::ifstream file(test::fixturePath("feeds") / "ScriptingNews.json", std::ios::binary);
    const std::string other((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(other.empty());
    for (const auto& document : {other, std::string(R"({"rss": {"channel": {}}, "items_count": 3})")}) {
        auto refused = parseDocument(document, DocumentKind::json);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, std::string("The document at ") + test::kFeedAddress + " is not a feed.");
    }
}

// ASCII text in UTF-16, with a byte-order mark when asked.
std::string utf16(std::string_view text, bool bigEndian, bool marked) {
    std::string out = marked ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : text) {
        out.push_back(bigEndian ? '\0' : c);
        out.push_back(bigEndian ? c : '\0');
    }
    return out;
}

TEST(CoreFeedParser, FallsBackOnceToTheOtherKind) {
    const std::string rss = "<rss><channel><title>RSS</title><item><guid>1</guid></item></channel></rss>";
    const std::string neither = "<html><body>Not found<p></body></html>";
    struct Case {
        const char* name;
        std::string document;
        DocumentKind storedType;
        std::optional<DocumentKind> readAs; // nothing: both kinds fail
        const char* errorDomain;
    };
    const Case cases[] = {
        {"xml feed now serving JSON Feed", kJSONFeed10, DocumentKind::xml, DocumentKind::json, nullptr},
        {"json feed now serving RSS", rss, DocumentKind::json, DocumentKind::xml, nullptr},
        {"markup, stored as xml", neither, DocumentKind::xml, std::nullopt, platform::kXMLErrorDomain},
        {"markup, stored as json", "\xef\xbb\xbf\n  " + neither, DocumentKind::json, std::nullopt,
         platform::kXMLErrorDomain},
        {"broken JSON, stored as xml", R"( {"version": "https://jsonfeed.org/version/1", )", DocumentKind::xml,
         std::nullopt, "JSON"},
        {"plain text, stored as xml", "Not found", DocumentKind::xml, std::nullopt, "JSON"},
        {"plain text, stored as json", "Not found", DocumentKind::json, std::nullopt, platform::kXMLErrorDomain},
        // JSON in UTF-16 is read as JSON, with either byte order and without a mark; broken, it says JSON's error.
        {"UTF-16LE JSON Feed", utf16(kJSONFeed10, false, true), DocumentKind::xml, DocumentKind::json, nullptr},
        {"UTF-16BE JSON Feed", utf16(kJSONFeed10, true, true), DocumentKind::xml, DocumentKind::json, nullptr},
        {"UTF-16 JSON Feed without a mark", utf16(kJSONFeed10, false, false), DocumentKind::json, DocumentKind::json,
         nullptr},
        {"broken UTF-16 JSON", utf16(R"({"version": )", false, true), DocumentKind::xml, std::nullopt, "JSON"},
        {"UTF-16 RSS", utf16(rss, false, true), DocumentKind::xml, DocumentKind::xml, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parseDocument(c.document, c.storedType);
        if (c.readAs) {
            ASSERT_TRUE(parsed) << parsed.error().message;
            EXPECT_EQ(parsed->kind, *c.readAs);
        } else {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().domain, c.errorDomain)
                << "the error of the kind it looks like, else of the second kind";
        }
    }
}

TEST(CoreFeedParser, TheFetchPathReadsTheAnswerWithItsCharsetAndKeepsTheKindThatWorked) {
    const std::string latin1 = "<rss><channel><title>Caf\xe9</title><item><guid>1</guid><description>Cr\xe8me "
                               "br\xfbl\xe9"
                               "e</description></item></channel></rss>";
    const std::string koi8 = "<rss><channel><title>\xf0\xd2\xc9\xd7\xc5\xd4</title><item><guid>1</guid></item>"
                             "</channel></rss>";
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        DocumentKind stored;
        bool success;
        DocumentKind parsedType;
        std::optional<std::string> title;
    };
    const Case cases[] = {
        {"no charset", latin1, "application/rss+xml", DocumentKind::xml, true, DocumentKind::xml, "Caf\u00e9"},
        {"the answer's charset", koi8, "text/xml; charset=KOI8-R", DocumentKind::json, true, DocumentKind::xml,
         "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {"JSON Feed stored as xml", kJSONFeed11, "application/feed+json", DocumentKind::xml, true, DocumentKind::json,
         "Eleven"},
        {"neither", "<html>" + std::string(100, ' '), "text/html", DocumentKind::xml, false, DocumentKind::json,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = CoreFeedParser::create(test::kFeedAddress, std::nullopt, std::nullopt, "s", c.stored);
        auto recorder = std::make_shared<test::FinishRecorder>();
        parser->setDelegate(recorder);
        parser->didReceive(
            c.body + std::string(100, ' '),
            platform::HTTPURLResponse{*platform::URL::make(test::kFeedAddress), 200, {{"Content-Type", c.contentType}}},
            std::nullopt);
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_EQ(parser->success(), c.success);
        EXPECT_EQ(parser->parsedType(), c.parsedType) << "the kind read last";
        EXPECT_EQ(parser->feed().title, c.title);
        EXPECT_EQ(parser->feed().tarvel_url, test::kFeedAddress);
    }
}

TEST(CoreFeedParser, NetworkErrorsAndUnchangedAnswersAreNeverParsed) {
    auto parser = CoreFeedParser::create(test::kFeedAddress, std::nullopt, std::nullopt, "s", DocumentKind::xml);
    auto recorder = std::make_shared<test::FinishRecorder>();
    parser->setDelegate(recorder);
    parser->didReceive(std::string(200, 'x'), std::nullopt, platform::urlError(platform::URLErrorCode::timedOut));
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_FALSE(parser->success());
    EXPECT_EQ(parser->error()->code, static_cast<int>(platform::URLErrorCode::timedOut));
    EXPECT_EQ(parser->parsedType(), DocumentKind::xml);

    auto unchanged = CoreFeedParser::create(test::kFeedAddress, std::nullopt, std::nullopt, "s", DocumentKind::xml);
    unchanged->setDelegate(recorder);
    unchanged->didReceive(std::string("not a feed") + std::string(100, '!'),
                          platform::HTTPURLResponse{*platform::URL::make(test::kFeedAddress), 304, {}}, std::nullopt);
    EXPECT_EQ(recorder->calls, 2);
    EXPECT_TRUE(unchanged->success());
    EXPECT_FALSE(unchanged->feed().items);
    EXPECT_EQ(unchanged->parsedType(), DocumentKind::xml) << "no reader ran: two failed reads would end as json";
}

// Hand-written feeds use HTML's named references without declaring them, and old ones are in a legacy encoding
// without saying so; both read, with the characters meant.
TEST(CoreFeedParser, ReadsUndeclaredHTMLEntitiesAndUndeclaredLegacyEncodings) {
    struct Case {
        const char* name;
        std::string document;
        std::string contentType;
        std::string title;
        std::string content;
    };
    const Case cases[] = {
        {"entities in an RSS title and description",
         "<rss version=\"2.0\"><channel><title>News&nbsp;&amp;&nbsp;Views</title><item><guid>1</guid>"
         "<title>Caf&eacute; &mdash; open</title><description>&lt;p&gt;Cr&egrave;me&hellip;&lt;/p&gt;&nbsp;"
         "</description></item></channel></rss>",
         "", "Caf\u00e9 \u2014 open", "<p>Cr\u00e8me\u2026</p>\u00a0"},
        {"entities in Atom, beside declared ones",
         "<!DOCTYPE feed [<!ENTITY site \"Site\">]><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>&site;</title>"
         "<entry><id>1</id><title type=\"text\">&ldquo;Quoted&rdquo; &copy;&site;</title>"
         "<content type=\"html\">&lt;b&gt;&euro;5&lt;/b&gt; &Afr;</content></entry></feed>",
         "", "\u201cQuoted\u201d \u00a9Site", "<b>\u20ac5</b> \U0001D504"},
        {"an RSS 0.91 DTD that is never read",
         "<?xml version=\"1.0\"?><!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" "
         "\"http://my.netscape.com/publish/formats/rss-0.91.dtd\"><rss version=\"0.91\"><channel><title>Old</title>"
         "<item><link>https://example.com/1</link><title>Na&iuml;ve</title><description>R&eacute;sum&eacute;"
         "</description></item></channel></rss>",
         "", "Na\u00efve", "R\u00e9sum\u00e9"},
        {"ISO-8859-1 without a charset",
         "<rss><channel><title>T</title><item><guid>1</guid><title>Caf\xe9</title><description>Cr\xe8me "
         "br\xfbl\xe9"
         "e</description></item></channel></rss>",
         "application/rss+xml", "Caf\u00e9",
         "Cr\u00e8me br\u00fbl\u00e9"
         "e"},
        {"Windows-1252 quotes and euro without a charset",
         "<rss><channel><title>T</title><item><guid>1</guid><title>\x93Quoted\x94</title><description>\x80"
         "5 "
         "\x96 &nbsp;sale</description></item></channel></rss>",
         "", "\u201cQuoted\u201d",
         "\u20ac"
         "5 \u2013 \u00a0sale"},
        {"the answer's charset",
         "<rss><channel><title>T</title><item><guid>1</guid><title>\xf0\xd2\xc9\xd7\xc5\xd4</title>"
         "<description>\xed\xc9\xd2</description></item></channel></rss>",
         "application/xml; charset=\"koi8-r\"", "\u041f\u0440\u0438\u0432\u0435\u0442", "\u041c\u0438\u0440"},
        {"an answer that claims UTF-8 wrongly",
         "<rss><channel><title>T</title><item><guid>1</guid><title>Caf\xe9</title><description>na\xefve"
         "</description></item></channel></rss>",
         "text/xml; charset=utf-8", "Caf\u00e9", "na\u00efve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ResponseHeaderFields headers;
        if (!c.contentType.empty())
            headers.emplace_back("Content-Type", c.contentType);
        auto parsed = parseDocument(c.document, DocumentKind::xml, test::kFeedAddress, headers);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_EQ(parsed->kind, DocumentKind::xml);
        ASSERT_TRUE(parsed->feed.items && parsed->feed.items->size() == 1u);
        const auto& entry = parsed->feed.items->front();
        EXPECT_EQ(entry.title ? entry.title : entry.title_html, c.title);
        const auto& content = entry.content_html ? entry.content_html : entry.summary_html;
        EXPECT_EQ(content, c.content);
    }
}

TEST(CoreFeedParser, AnUndeclaredNameOutsideTheTableOrAnUnknownDeclaredEncodingStillFails) {
    auto unknownName = parseDocument(
        "<rss><channel><title>T</title><item><guid>1</guid><title>a &nosuchname; b</title></item></channel></rss>");
    ASSERT_FALSE(unknownName);
    EXPECT_EQ(unknownName.error().domain, platform::kXMLErrorDomain) << "a document of markup reports its XML error";
    EXPECT_NE(unknownName.error().message.find("nosuchname"), std::string::npos) << unknownName.error().message;

    auto unknownEncoding = CoreFeedParserXML::parseXML(
        "<?xml version=\"1.0\" encoding=\"x-tarvel-none\"?><rss><channel><title>Caf\xe9</title></channel></rss>",
        test::kFeedAddress, "iso-8859-1");
    ASSERT_FALSE(unknownEncoding);
    EXPECT_EQ(unknownEncoding.error().domain, platform::kXMLErrorDomain);
    EXPECT_NE(unknownEncoding.error().message.find("encoding"), std::string::npos) << unknownEncoding.error().message;
    EXPECT_NE(unknownEncoding.error().message.find("x-tarvel-none"), std::string::npos)
        << unknownEncoding.error().message;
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
    EXPECT_FALSE(parseDocument(bomb));

    auto external = CoreFeedParserXML::parseXML(
        R"x(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file://)x" + secret.string() +
            R"x(">]><rss><channel><title>t &x;</title><item><guid>g &x;</guid></item></channel></rss>)x",
        test::kFeedAddress);
    if (external) {
        const auto record = external->encode().dump();
        EXPECT_EQ(record.find("TOP-SECRET"), std::string::npos) << record;
    }

    auto truncated = parseDocument("<rss><channel><title>Cut</title><item><guid>1</guid></item><item><guid>" +
                                   std::string(100, '2'));
    ASSERT_FALSE(truncated);
    EXPECT_FALSE(truncated.error().message.empty());
}

// A DTD or an external entity is never fetched, not even one that would declare the HTML names the table gives.
TEST(CoreFeedParser, NeverLoadsAnExternalDTDOrEntity) {
    test::FakeServer server;
    server.respond("GET", "/rss.dtd", {.body = "<!ENTITY eacute \"LEAKED\"><!ENTITY own \"LEAKED\">"});
    server.respond("GET", "/entity", {.body = "LEAKED"});
    const auto doctype = "<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"" + server.url("/rss.dtd") + "\"";

    auto fromTheTable = CoreFeedParserXML::parseXML(
        doctype +
            "><rss><channel><title>T</title><item><guid>1</guid><title>caf&eacute;</title></item></channel></rss>",
        test::kFeedAddress);
    ASSERT_TRUE(fromTheTable) << fromTheTable.error().message;
    EXPECT_EQ(fromTheTable->items->front().title_html, "caf\u00e9") << "the table, not the unread DTD";

    const std::string others[] = {
        doctype + "><rss><channel><title>&own;</title><item><guid>1</guid></item></channel></rss>",
        doctype + " [<!ENTITY nbsp SYSTEM \"" + server.url("/entity") +
            "\">]><rss><channel><title>a&nbsp;b</title><item><guid>1</guid></item></channel></rss>",
    };
    for (const auto& document : others) {
        SCOPED_TRACE(document);
        if (auto parsed = CoreFeedParserXML::parseXML(document, test::kFeedAddress)) {
            const auto record = parsed->encode().dump();
            EXPECT_EQ(record.find("LEAKED"), std::string::npos) << record;
        }
    }
    EXPECT_TRUE(server.requests().empty()) << server.requests().size() << " requests";
}

// Every real feed of the shared test documents reads, whichever kind was stored for it, and ends as the kind its
// name says. Two are not feeds on purpose, and fail with a reason: a JSON Feed cut off mid-text, and an RSS channel
// written out as JSON.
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
        for (const auto storedType : {DocumentKind::xml, DocumentKind::json}) {
            SCOPED_TRACE(CoreFeedParser::storedName(storedType));
            auto parsed = parseDocument(bytes.str(), storedType);
            if (name == truncated || name == notAJSONFeed) {
                ASSERT_FALSE(parsed);
                EXPECT_FALSE(parsed.error().message.empty());
                continue;
            }
            ASSERT_TRUE(parsed) << parsed.error().message;
            EXPECT_EQ(parsed->kind, json ? DocumentKind::json : DocumentKind::xml);
            EXPECT_TRUE(parsed->feed.title) << "every feed gets a title";
            EXPECT_TRUE(parsed->feed.items && !parsed->feed.items->empty());
        }
        ++seen;
    }
    EXPECT_GT(seen, 40);
}

TEST(CoreFeedParser, DocumentKindsKeepTheirStoredNames) {
    EXPECT_EQ(CoreFeedParser::storedName(DocumentKind::json), "json");
    EXPECT_EQ(CoreFeedParser::storedName(DocumentKind::xml), "xml");
    struct Case {
        std::optional<std::string> stored;
        DocumentKind kind;
    };
    const Case cases[] = {{"json", DocumentKind::json},
                          {"xml", DocumentKind::xml},
                          {std::nullopt, DocumentKind::xml},
                          {"JSON", DocumentKind::xml},
                          {"rss", DocumentKind::xml}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        EXPECT_EQ(CoreFeedParser::storedKind(c.stored), c.kind);
    }
}

} // namespace
} // namespace tarvel
