#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "feeds/LocalFile.h"
#include "feeds/OPMLImporter_Parser.h"
#include "platform/testsupport/TestSupport.h"

namespace tarvel {
namespace {

using Parser = OPMLImporter::Parser;

// Feeds per folder name; "(none)" counts the feeds in no folder.
std::map<std::string, int> folderCounts(const Parser& parser) {
    std::map<std::string, int> counts;
    for (const auto& feed : parser.feeds()) {
        if (feed.folders.empty())
            ++counts["(none)"];
        for (const auto& folder : feed.folders)
            ++counts[folder];
    }
    return counts;
}

TEST(OPMLImporterParser, ReadsTheSharedSubscriptionLists) {
    const std::map<std::string, int> expected = {
        {"(none)", 69}, {"Macintosh", 5}, {"Programming", 33}, {"Weblogs", 97}, {"Writers", 3}};
    for (const char* name : {"feeds/Subs.opml", "feeds/SubsNoTitleAttributes.opml"}) {
        SCOPED_TRACE(name);
        auto parser = Parser::contentsOf(test::fixturePath(name).string());
        ASSERT_TRUE(parser) << parser.error().detail;
        ASSERT_TRUE(parser->success());
        EXPECT_FALSE(parser->error());
        EXPECT_EQ(parser->feeds().size(), 207u); // the second file lists one address twice
        EXPECT_EQ(folderCounts(*parser), expected);

        const auto* first = parser->feed("http://daringfireball.net/feeds/main");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->title, "Daring Fireball");
        EXPECT_EQ(first->link, "http://daringfireball.net/");
        EXPECT_TRUE(first->folders.empty());
        EXPECT_EQ(&parser->feeds().front(), first);

        const auto* filed = parser->feed("http://prog21.dadgum.com/atom.xml");
        ASSERT_NE(filed, nullptr);
        EXPECT_EQ(filed->title, "Programming in the 21st Century");
        EXPECT_EQ(filed->folders, std::set<std::string>{"Programming"});

        const auto* escaped = parser->feed("http://corinnekrych.blogspot.com/feeds/posts/default");
        ASSERT_NE(escaped, nullptr);
        EXPECT_EQ(escaped->title, "chat & code");
    }
}

TEST(OPMLImporterParser, FilesFeedsInTopLevelFoldersOnlyAndMergesDuplicates) {
    Parser parser(R"(<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0" xmlns:x="urn:x"><head><title>Nested</title></head><body>
  <outline text="Tech" title="Technology">
    <outline text="A" xmlUrl="https://a.example/feed" htmlUrl="https://a.example/"/>
    <outline text="Inner">
      <outline title="B" xmlUrl="https://b.example/feed"/>
    </outline>
  </outline>
  <OUTLINE text="News">
    <outline text="A again" xmlUrl="https://a.example/feed" htmlUrl="https://other.example/"/>
    <outline xmlUrl="https://www.c.example/path/feed.xml"/>
  </OUTLINE>
  <outline text="Top" xmlUrl="https://top.example/feed">
    <outline text="Under top" xmlUrl="https://under.example/feed"/>
  </outline>
  <outline text="Lower-case address makes a folder" xmlurl="https://lower.example/feed">
    <outline text="D" xmlUrl="https://d.example/feed"/>
    <outline text="deep, lower case" xmlurl="https://ignored.example/feed"/>
  </outline>
  <outline><outline text="E" xmlUrl="https://e.example/feed"/></outline>
  <outline title="" text="not used"><outline text="F" xmlUrl="https://f.example/feed"/></outline>
  <x:outline text="Prefixed" xmlUrl="https://prefixed.example/feed"/>
  <outline text="Case" xmlUrl="https://A.example/feed"/>
  <outline text="Slash" xmlUrl="https://a.example/feed/"/>
</body></opml>)");
    ASSERT_TRUE(parser.success());

    struct Expected {
        std::string url;
        std::string title;
        std::optional<std::string> link;
        std::set<std::string> folders;
    };
    const Expected expected[] = {
        {"https://a.example/feed", "A", "https://a.example/", {"News", "Technology"}},
        {"https://b.example/feed", "B", std::nullopt, {"Technology"}},
        {"https://www.c.example/path/feed.xml", "c.example", std::nullopt, {"News"}},
        {"https://top.example/feed", "Top", std::nullopt, {}},
        {"https://under.example/feed", "Under top", std::nullopt, {}},
        {"https://d.example/feed", "D", std::nullopt, {"Lower-case address makes a folder"}},
        {"https://e.example/feed", "E", std::nullopt, {}},
        {"https://f.example/feed", "F", std::nullopt, {""}},
        {"https://A.example/feed", "Case", std::nullopt, {}},
        {"https://a.example/feed/", "Slash", std::nullopt, {}},
    };
    ASSERT_EQ(parser.feeds().size(), std::size(expected));
    for (std::size_t index = 0; index < std::size(expected); ++index) {
        const auto& feed = parser.feeds()[index];
        const auto& want = expected[index];
        SCOPED_TRACE(want.url);
        EXPECT_EQ(feed.url, want.url);
        EXPECT_EQ(feed.title, want.title);
        EXPECT_EQ(feed.link, want.link);
        EXPECT_EQ(feed.folders, want.folders);
    }
    EXPECT_EQ(parser.feed("https://prefixed.example/feed"), nullptr);
    EXPECT_EQ(parser.feed("https://ignored.example/feed"), nullptr);
}

// Only an address a feed can be fetched from is subscribed, trimmed, with "feed:" read as http; the others are
// skipped and named, and a site link is kept only when it is a web address.
TEST(OPMLImporterParser, SubscribesOnlyWebAddressesAndNamesTheOthers) {
    const Parser parser(R"xml(<opml version="2.0"><body>
<outline text="a" xmlUrl="javascript:alert(1)"/>
<outline text="b" xmlUrl="file:///etc/passwd"/>
<outline text="c" xmlUrl="data:text/xml,&lt;rss/&gt;"/>
<outline text="d" xmlUrl=""/>
<outline text="e" xmlUrl="feeds/relative.xml"/>
<outline text="f" xmlUrl="  https://padded.example/feed&#9;" htmlUrl=" javascript:alert(1)"/>
<outline text="g" xmlUrl="feed://plain.example/rss" htmlUrl="file:///home"/>
<outline text="h" xmlUrl="feed:https://secure.example/atom" htmlUrl=" https://secure.example/ "/>
<outline text="i" xmlUrl="HTTP://upper.example/rss"/>
<outline text="j" xmlUrl="javascript:alert(1)"/>
<outline text="k" xmlUrl="feed: https://spaced.example/rss"/>
<outline text="l" xmlUrl="http://"/>
<outline text="m" xmlUrl="https://"/>
<outline text="n" xmlUrl="http:///etc/passwd"/>
<outline text="o" xmlUrl="http://javascript:alert(1)"/>
</body></opml>)xml");
    ASSERT_TRUE(parser.success());
    std::vector<std::pair<std::string, std::optional<std::string>>> feeds;
    for (const auto& feed : parser.feeds())
        feeds.emplace_back(feed.url, feed.link);
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
        {"https://padded.example/feed", std::nullopt},
        {"http://plain.example/rss", std::nullopt},
        {"https://secure.example/atom", "https://secure.example/"},
        {"HTTP://upper.example/rss", std::nullopt},
        {"https://spaced.example/rss", std::nullopt}};
    EXPECT_EQ(feeds, expected);
    EXPECT_EQ(parser.skipped(),
              (std::vector<std::string>{"javascript:alert(1)", "file:///etc/passwd", "data:text/xml,<rss/>", "",
                                        "feeds/relative.xml", "http://", "https://", "http:///etc/passwd",
                                        "http://javascript:alert(1)"}));
}

TEST(OPMLImporterParser, AMalformedDocumentGivesItsErrorAndNoFeeds) {
    struct Case {
        const char* name;
        std::string document;
        bool success;
        bool isOPML;
    };
    const Case cases[] = {
        {"cut off", R"(<opml><body><outline text="A" xmlUrl="https://a.example/feed"/><outline)", false, true},
        {"mismatched", R"(<opml><body><outline xmlUrl="https://a.example/feed"></body></opml>)", false, true},
        {"empty", "", false, false},
        {"not XML", "{\"subscriptions\": {}}", false, false},
        {"an HTML page", "<!DOCTYPE html><html><head><link rel=icon href=/i.png></head></html>", false, false},
        {"no outlines", R"(<?xml version="1.0"?><opml version="2.0"><head/><body/></opml>)", true, true},
        {"an XHTML page", R"(<html xmlns="http://www.w3.org/1999/xhtml"><body><p>Saved.</p></body></html>)", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Parser parser(c.document);
        EXPECT_EQ(parser.success(), c.success);
        EXPECT_EQ(parser.isOPML(), c.isOPML);
        EXPECT_EQ(parser.error().has_value(), !c.success);
        EXPECT_EQ(parser.error().value_or(Error{.domain = "XML"}).domain, "XML");
        EXPECT_TRUE(parser.feeds().empty());
    }
}

TEST(OPMLImporterParser, ReadsOnlyLocalFiles) {
    test::TempDir folder;
    auto path = folder.path() / "my subs.opml";
    std::ofstream(path) << R"(<opml><body><outline text="A" xmlUrl="https://a.example/feed"/></body></opml>)";

    for (std::string location : {path.string(), "file://" + (folder.path() / "my%20subs.opml").string(),
                                 "file://localhost" + (folder.path() / "my%20subs.opml").string()}) {
        SCOPED_TRACE(location);
        auto parser = Parser::contentsOf(location);
        ASSERT_TRUE(parser) << parser.error().detail;
        EXPECT_EQ(parser->feeds().size(), 1u);
    }

    struct Refused {
        std::string location;
        std::string domain;
    };
    const Refused refused[] = {
        {"https://example.com/subs.opml", Error::kDomain},
        {"HTTP://example.com/subs.opml", Error::kDomain},
        {"ftp://example.com/subs.opml", Error::kDomain},
        {"file://files.example.com" + path.string(), Error::kDomain},
        {(folder.path() / "missing.opml").string(), platform::kPOSIXErrorDomain},
        {folder.path().string(), platform::kPOSIXErrorDomain},
        {"/dev/zero", platform::kPOSIXErrorDomain}, // would never end
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.location);
        auto parser = Parser::contentsOf(c.location);
        ASSERT_FALSE(parser);
        EXPECT_EQ(parser.error().domain, c.domain);
        EXPECT_FALSE(parser.error().message.empty());
    }
}

} // namespace
} // namespace tarvel
