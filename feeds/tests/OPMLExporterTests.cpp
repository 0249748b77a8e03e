#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "feeds/LocalFile.h"
#include "feeds/OPMLExporter.h"
#include "feeds/OPMLImporter_Parser.h"
#include "feeds/tests/FakeFileChooser.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

TEST(OPMLExporter, WritesFeedsOutsideFoldersThenFolders) {
    OPMLExporter exporter({.title = "Mine",
                           .feeds = {{"Solo", "https://solo.example/", "https://solo.example/feed"}},
                           .folders = {{"Tech", {{"Inner", std::nullopt, "https://inner.example/rss"}}}}});
    EXPECT_EQ(exporter.document(), R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0">
<head>
<title>Mine</title>
</head>
<body>
<outline htmlUrl="https://solo.example/" text="Solo" title="Solo" type="rss" xmlUrl="https://solo.example/feed" />
<outline text="Tech" title="Tech">
<outline text="Inner" title="Inner" type="rss" xmlUrl="https://inner.example/rss" />
</outline>
</body>
</opml>)");
}

TEST(OPMLExporter, LeavesOutFeedsWithoutAnAddress) {
    struct Case {
        const char* name;
        OPMLExporter::Account account;
        std::string body;
    };
    const Case cases[] = {
        {"no subscriptions", {.title = "Empty"}, "<body />"},
        {"feeds without address",
         {.title = "T",
          .feeds = {{"Lost", "https://lost.example/", std::nullopt}},
          .folders = {{"Hollow", {{"Lost too", std::nullopt, std::nullopt}}}}},
         "<body>\n<outline text=\"Hollow\" title=\"Hollow\" />\n</body>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(OPMLExporter(c.account).document().find("</head>\n" + c.body + "\n</opml>"), std::string::npos)
            << OPMLExporter(c.account).document();
    }
}

TEST(OPMLExporter, EscapesMarkupAndDropsWhatXMLCannotCarry) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {R"(Tom & "Jerry" <b>'s</b>)", "Tom &amp; &quot;Jerry&quot; &lt;b&gt;'s&lt;/b&gt;"},
        {"already &amp; escaped", "already &amp;amp; escaped"},
        {"bell\x07, vertical tab\x0B, nul" + std::string(1, '\0') + ".", "bell, vertical tab, nul."},
        {"tab\tline\ncarriage\r", "tab\tline\ncarriage\r"},
        {"Caf\xC3\xA9 \xE2\x80\x94 \xEF\xBF\xBE\xEF\xBF\xBF", "Caf\xC3\xA9 \xE2\x80\x94 "}, // U+FFFE, U+FFFF go
        {"broken \xFF byte", "broken \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(escapingXML(c.text), c.escaped);
    }
}

TEST(OPMLExporter, NamesTheFileAfterTheAccountOrItsService) {
    struct Case {
        std::string title;
        std::optional<std::string> service;
        std::string fileName;
    };
    const Case cases[] = {
        {" Mine ", "Local", " Mine "},
        {" \n\t", "Local", "Local"},
        {"", std::nullopt, "Subscriptions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        OPMLExporter exporter({.title = c.title, .serviceTitle = c.service});
        EXPECT_EQ(exporter.title(), c.fileName);
        // The head keeps the title as stored.
        EXPECT_EQ(exporter.root().children.front().children.front().text, c.title);
    }
}

TEST(OPMLExporter, AnExportReadsBackAsTheSameSubscriptions) {
    OPMLExporter::Account account{
        .title = "Round & trip",
        .feeds = {{"Caf\xC3\xA9 \"Noir\" & <Co>", "https://cafe.example/?a=1&b=2", "https://cafe.example/feed?x=1&y=2"},
                  {"No site", std::nullopt, "http://www.nosite.example/atom.xml"}},
        .folders = {{"News & Views",
                     {{"Both", "https://both.example/", "https://both.example/rss"},
                      {"JSON", std::nullopt, "https://json.example/feed.json"}}},
                    {"Second", {{"Both", "https://both.example/", "https://both.example/rss"}}}}};
    OPMLImporter::Parser parser(OPMLExporter(account).document());
    ASSERT_TRUE(parser.success()) << parser.error()->detail;

    using Subscription = std::tuple<std::string, std::optional<std::string>, std::set<std::string>>;
    std::map<std::string, Subscription> read;
    for (const auto& feed : parser.feeds())
        read[feed.url] = {feed.title, feed.link, feed.folders};
    const std::map<std::string, Subscription> expected = {
        {"https://cafe.example/feed?x=1&y=2", {"Caf\xC3\xA9 \"Noir\" & <Co>", "https://cafe.example/?a=1&b=2", {}}},
        {"http://www.nosite.example/atom.xml", {"No site", std::nullopt, {}}},
        {"https://both.example/rss", {"Both", "https://both.example/", {"News & Views", "Second"}}},
        {"https://json.example/feed.json", {"JSON", std::nullopt, {"News & Views"}}},
    };
    EXPECT_EQ(read, expected);
}

TEST(OPMLExporter, SavesWhereTheUserChooses) {
    test::TempDir folder;
    OPMLExporter exporter({.title = "Mine", .feeds = {{"Solo", std::nullopt, "https://solo.example/feed"}}});
    test::FakeFileChooser chooser;
    std::vector<Result<bool>> results;
    auto record = [&](Result<bool> saved) { results.push_back(std::move(saved)); };

    exporter.exportDocument(chooser, record);
    ASSERT_EQ(chooser.requests.size(), 1u);
    EXPECT_TRUE(chooser.requests.front().save);
    EXPECT_EQ(chooser.requests.front().options.suggestedName, "Mine.opml");
    EXPECT_EQ(chooser.requests.front().options.allowedFileTypes, (std::vector<std::string>{"opml", "xml"}));
    EXPECT_EQ(chooser.requests.front().options.title, "Export Subscriptions");
    EXPECT_TRUE(chooser.requests.front().options.allowsOtherFileTypes);
    chooser.answer(folder.path() / "Mine.opml");

    exporter.exportDocument(chooser, record);
    chooser.answer(std::nullopt);

    exporter.exportDocument(chooser, record);
    chooser.answer(folder.path() / "missing" / "Mine.opml");

    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], true);
    EXPECT_EQ(readLocalFile((folder.path() / "Mine.opml").string()).value_or(""), exporter.document());
    EXPECT_EQ(results[1], false);
    ASSERT_FALSE(results[2]);
    EXPECT_EQ(results[2].error().message, "The file could not be saved.");
}

} // namespace
} // namespace tarvel
