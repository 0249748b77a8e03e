#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <iconv.h>
#include <nlohmann/json.hpp>

#include "feeds/CoreFeedParserXML.h"
#include "feeds/tests/ParseDocument.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/xml/XMLParser.h"

namespace tarvel {
namespace {

using test::parseDocument;
using ParsedFeed = CoreParser::Feed;

// The document as the fetch path reads it, which must succeed.
ParsedFeed readFeed(std::string_view document) {
    auto parsed = parseDocument(document);
    if (!parsed) {
        ADD_FAILURE() << parsed.error().message;
        return ParsedFeed(test::kFeedAddress);
    }
    EXPECT_EQ(parsed->kind, CoreFeedParser::DocumentKind::xml);
    return std::move(parsed->feed);
}

const ParsedFeed::Entry& entryAt(const ParsedFeed& feed, std::size_t index) {
    static const ParsedFeed::Entry none;
    const auto& items = feed.items;
    if (!items || items->size() <= index) {
        ADD_FAILURE() << "no entry " << index;
        return none;
    }
    return (*items)[index];
}

TEST(CoreFeedParserXML, ReadsAnRSSChannelAndItsItems) {
    const auto feed = readFeed(R"x(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/" xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel>
  <title>Example &amp; Co</title>
  <link>https://example.com/</link>
  <description>not stored</description>
  <generator> Hand </generator>
  <image><url> https://example.com/logo.png </url></image>
  <item>
    <title>First &lt;b&gt;bold&lt;/b&gt;</title>
    <link>https:://example.com/1</link>
    <guid isPermaLink="false">one</guid>
    <pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate>
    <description><![CDATA[<p>Summary</p>]]></description>
    <content:encoded>&lt;p&gt;Body&lt;/p&gt;</content:encoded>
    <dc:creator>Jane Doe</dc:creator>
    <enclosure url="https://example.com/a.mp3" type="audio/mpeg"/>
  </item>
  <item><title>No id, no link, no date</title></item>
  <item><link>   </link><dc:date>2003-06-10</dc:date><enclosure url="https://example.com/p.png" type="image/png"/></item>
  <title>Late title</title>
</channel>
</rss>)x");
    EXPECT_EQ(feed.title_html, "Example & Co");
    EXPECT_EQ(feed.title, "Example & Co");
    EXPECT_EQ(feed.home_page_url, "https://example.com/");
    EXPECT_EQ(feed.generator, " Hand ");
    EXPECT_EQ(feed.icon, " https://example.com/logo.png ");
    EXPECT_FALSE(feed.description);
    ASSERT_EQ(feed.items->size(), 2u) << "the item without id, link and date is dropped";

    const auto& first = entryAt(feed, 0);
    EXPECT_EQ(first.id, "one");
    EXPECT_EQ(first.url, "https://example.com/1");
    EXPECT_EQ(first.title_html, "First <b>bold</b>");
    EXPECT_EQ(first.date_published, "Tue, 10 Jun 2003 04:00:00 GMT");
    EXPECT_EQ(first.summary_html, "<p>Summary</p>");
    EXPECT_EQ(first.content_html, "<p>Body</p>");
    EXPECT_EQ(first.author_html, "Jane Doe");
    EXPECT_EQ(first.author, (ParsedFeed::Author{.name = "Jane Doe"}));
    EXPECT_FALSE(first.image) << "audio enclosures are not images";
    EXPECT_EQ(first.tarvel_feed_url, test::kFeedAddress);

    const auto& second = entryAt(feed, 1);
    EXPECT_FALSE(second.url) << "a blank link text leaves the address unset";
    EXPECT_EQ(second.date_published, "2003-06-10");
    EXPECT_EQ(second.image, "https://example.com/p.png");
}

TEST(CoreFeedParserXML, ReadsRSS1) {
    const auto feed = readFeed(R"x(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
         xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel rdf:about="https://example.org/">
    <title>RDF site</title>
    <link>https://example.org/</link>
  </channel>
  <item rdf:about="https://example.org/a">
    <title>A</title>
    <link>/a</link>
    <description>About A</description>
    <dc:date>2024-01-02T03:04:05Z</dc:date>
  </item>
</rdf:RDF>)x");
    EXPECT_EQ(feed.title, "RDF site");
    const auto& entry = entryAt(feed, 0);
    EXPECT_EQ(entry.url, "https://example.org/a") << "a root-relative address takes the home page's host";
    EXPECT_EQ(entry.title_html, "A");
    EXPECT_EQ(entry.summary_html, "About A");
    EXPECT_EQ(entry.date_published, "2024-01-02T03:04:05Z");
}

TEST(CoreFeedParserXML, ReadsAtomTextHTMLAndXHTMLAndEscapesWhatItWritesBack) {
    const auto feed = readFeed(R"x(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title type="text">Atom site</title>
  <link rel="self" href="https://example.net/feed.atom"/>
  <link rel="alternate" type="text/html" href="https://example.net/?a=1&amp;b=2"/>
  <entry>
    <id>tag:example.net,2024:1</id>
    <title type="text">Plain &lt;title&gt;</title>
    <link rel="self" href="https://example.net/1.atom"/>
    <link rel="alternate" href="https://example.net/1?x=1&amp;y=2"/>
    <updated>2024-03-01T10:00:00Z</updated>
    <published>2024-03-01T09:00:00Z</published>
    <summary type="html">&lt;b&gt;html&lt;/b&gt;</summary>
    <content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml"><P class="lead">One &amp; &lt;script&gt;<BR/></P><a href="x&quot; onclick=&quot;evil()">link</a></div></content>
    <author><name>Ann Author</name><uri>https://ann.example</uri></author>
  </entry>
  <entry>
    <id>https://example.net/2</id>
    <title>Second</title>
    <link rel="enclosure" href="https://example.net/2.jpg" type="image/jpeg"/>
  </entry>
</feed>)x");
    EXPECT_EQ(feed.title_html, "Atom site") << "the feed title is always markup";
    EXPECT_EQ(feed.home_page_url, "https://example.net/?a=1&b=2");
    ASSERT_TRUE(feed.links);
    EXPECT_EQ(feed.links->size(), 2u);

    const auto& first = entryAt(feed, 0);
    EXPECT_EQ(first.title, "Plain <title>");
    EXPECT_FALSE(first.title_html);
    EXPECT_EQ(first.url, "https://example.net/1?x=1&y=2") << "the alternate link wins";
    EXPECT_EQ(first.date_published, "2024-03-01T09:00:00Z");
    EXPECT_EQ(first.date_modified, "2024-03-01T10:00:00Z");
    EXPECT_EQ(first.summary_html, "<b>html</b>");
    EXPECT_EQ(first.content_html, "<div><p class=\"lead\">One &amp; &lt;script&gt;<br></br></p>"
                                  "<a href=\"x&quot; onclick=&quot;evil()\">link</a></div>");
    EXPECT_EQ(first.author, (ParsedFeed::Author{.name = "Ann Author"}));

    const auto& second = entryAt(feed, 1);
    EXPECT_EQ(second.title_html, "Second");
    EXPECT_EQ(second.url, "https://example.net/2.jpg") << "without an alternate link the first link is the address";
    EXPECT_FALSE(second.image) << "only an alternate link can be the image";
}

TEST(CoreFeedParserXML, TakesImagesFromMediaRSS) {
    const auto feed =
        readFeed(R"x(<rss xmlns:media="http://search.yahoo.com/mrss/" xmlns:g="http://base.google.com/ns/1.0">
<channel><title>Media</title>
<item><guid>1</guid><media:content url="https://cdn.example/v.JPG?size=2" type="video/mp4"/></item>
<item><guid>2</guid><media:content url="https://cdn.example/pic" medium="image" type="video/mp4"/></item>
<item><guid>3</guid><media:content url="https://cdn.example/clip.mp4" type="video/mp4"/></item>
<item><guid>4</guid><g:image_link>
  https://cdn.example/g.png
</g:image_link></item>
<item><guid>5</guid><media:thumbnail url="https://cdn.example/t1.png"/><media:thumbnail url="https://cdn.example/t2.png"/></item>
<item><guid>6</guid><title>Item title</title><media:title>Media title</media:title></item>
</channel></rss>)x");
    struct Case {
        std::size_t index;
        std::optional<std::string> image;
    };
    const Case cases[] = {
        {0, "https://cdn.example/v.JPG?size=2"}, {1, "https://cdn.example/pic"},    {2, std::nullopt},
        {3, "https://cdn.example/g.png"},        {4, "https://cdn.example/t2.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(entryAt(feed, c.index).image, c.image);
    }
    EXPECT_EQ(entryAt(feed, 5).title_html, "Media title") << "the last title of an item wins";
}

// An entry's fields are its own children: a republished entry's <source> and a product's variants carry an id and
// a title of their own, which must neither merge the entries nor rename them.
TEST(CoreFeedParserXML, ReadsAnEntrysOwnFieldsNotThoseOfNestedContainers) {
    std::string atom = R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>Planet</title>)";
    std::string rss =
        R"(<rss version="2.0" xmlns:s="http://jadedpixel.com/-/spec/shopify"><channel><title>Shop</title>)";
    for (const auto* n : {"1", "2", "3"}) {
        atom += std::string("<entry><id>urn:post:") + n + "</id><title>Post " + n +
                "</title><source><id>urn:blog</id><title>The Source Blog</title><updated>2026-01-01T00:00:00Z</updated>"
                "</source><updated>2026-12-0" +
                n + "T00:00:00Z</updated></entry>";
        rss += std::string("<item><guid>product-") + n + "</guid><title>Product " + n +
               "</title><s:variant><id>v1</id><title>Default Title</title></s:variant></item>";
    }
    atom += "</feed>";
    rss += "</channel></rss>";
    for (const auto& [document, prefix, id] : {std::tuple{atom, "Post ", "urn:post:"}, {rss, "Product ", "product-"}}) {
        const auto feed = readFeed(document);
        ASSERT_TRUE(feed.items);
        ASSERT_EQ(feed.items->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            const auto n = std::to_string(i + 1);
            EXPECT_EQ(entryAt(feed, i).id, id + n);
            EXPECT_EQ(entryAt(feed, i).title_html, prefix + n);
        }
    }
    EXPECT_EQ(entryAt(readFeed(atom), 0).date_modified, "2026-12-01T00:00:00Z");

    // The real documents of both kinds.
    for (const auto& [name, count] : {std::pair{"draw-down.atom", 25u}, {"shopify-namespace.rss", 1u}}) {
        SCOPED_TRACE(name);
        std::ifstream file(test::fixturePath("feeds") / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        const auto feed = readFeed(bytes);
        ASSERT_TRUE(feed.items);
        ASSERT_EQ(feed.items->size(), count);
        for (const auto& entry : *feed.items)
            EXPECT_NE(entry.title_html.value_or(entry.title.value_or("")), "Default Title");
    }
}

// Relative links resolve against xml:base in scope, else against where the document came from; a relative home
// link resolves too, so an entry never gets a host made of its own path.
TEST(CoreFeedParserXML, ResolvesRelativeLinksAgainstXMLBaseAndTheFetchedAddress) {
    auto based =
        CoreFeedParserXML::parseXML(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="https://base.example/blog/">
<title>Based</title><link href="./" rel="alternate"/>
<entry xml:base="posts/"><id>1</id><link href="one" rel="alternate"/></entry>
<entry><id>2</id><link href="/two" rel="alternate"/></entry>
</feed>)",
                                    "https://feeds.example/based.atom");
    ASSERT_TRUE(based) << based.error().message;
    EXPECT_EQ(based->home_page_url, "https://base.example/blog/");
    EXPECT_EQ(entryAt(*based, 0).url, "https://base.example/blog/posts/one");
    EXPECT_EQ(entryAt(*based, 1).url, "https://base.example/two");

    // An empty reference is the base itself.
    auto empty = CoreFeedParserXML::parseXML(
        R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="https://base.example/blog/index.html">
<title>Empty</title><link href="" rel="alternate"/><entry><id>1</id><link href=""/></entry></feed>)",
        "https://feeds.example/empty.atom");
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(empty->home_page_url, "https://base.example/blog/index.html");
    EXPECT_EQ(entryAt(*empty, 0).url, "https://base.example/blog/index.html");

    std::ifstream file(test::fixturePath("feeds") / "qemu.atom", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    auto qemu =
        CoreFeedParserXML::parseXML(bytes, "https://qemu.example/feed.xml", "", "https://www.qemu.org/feed.xml");
    ASSERT_TRUE(qemu) << qemu.error().message;
    EXPECT_EQ(qemu->home_page_url, "https://www.qemu.org/");
    ASSERT_EQ(qemu->items->size(), 10u);
    for (const auto& entry : *qemu->items)
        EXPECT_TRUE(entry.url && entry.url->starts_with("https://www.qemu.org/20")) << entry.url.value_or("(none)");
}

// A base or a link a reader could not open on the web gives no link: a file: base is no base, and a file:, script
// or data: address written outright is dropped (a data: picture stays a picture).
TEST(CoreFeedParserXML, KeepsOnlyWebAddressesAsLinksAndPictures) {
    auto read = CoreFeedParserXML::parseXML(R"(<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/"
xml:base="file:///etc/"><channel><title>T</title><link>javascript:alert(1)</link>
<item xml:base="file:///etc/"><guid>1</guid><link>passwd</link><media:thumbnail url="passwd"/></item>
<item><guid>2</guid><link>file:///etc/passwd</link><media:thumbnail url=" FILE:///etc/passwd"/></item>
<item><guid>3</guid><link> JavaScript:alert(1)</link><media:thumbnail url="data:image/png;base64,iVBO"/></item>
<item><guid>4</guid><link>data:text/html,x</link><media:thumbnail url="data:text/html,x"/></item>
<item><guid>5</guid><link>HTTPS://example.com/5</link></item>
</channel></rss>)",
                                            "https://feeds.example/rss");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->home_page_url, std::nullopt);
    struct Expected {
        std::optional<std::string> url;
        std::optional<std::string> image;
    };
    const Expected expected[] = {{"https://feeds.example/passwd", "passwd"}, // relative, for the article to resolve
                                 {std::nullopt, std::nullopt},
                                 {std::nullopt, "data:image/png;base64,iVBO"},
                                 {std::nullopt, std::nullopt},
                                 {"HTTPS://example.com/5", std::nullopt}};
    ASSERT_EQ(read->items->size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(entryAt(*read, k).url, expected[k].url);
        EXPECT_EQ(entryAt(*read, k).image, expected[k].image);
    }
}

TEST(CoreFeedParserXML, EmbedsYouTubeVideosOnlyForYouTubeAddresses) {
    const auto feed = readFeed(
        R"x(<feed xmlns="http://www.w3.org/2005/Atom" xmlns:yt="http://www.youtube.com/xml/schemas/2015" xmlns:media="http://search.yahoo.com/mrss/">
<title>Channel</title>
<entry><id>yt:video:abc"123</id><link rel="alternate" href="https://www.youtube.com/watch?v=abc123"/>
  <media:group><media:description>See https://example.com/more &lt;now&gt;</media:description></media:group></entry>
<entry><id>yt:video:def456</id><link rel="alternate" href="https://example.com/watch?v=def456"/>
  <media:group><media:description>Elsewhere</media:description></media:group></entry>
</feed>)x");
    EXPECT_EQ(entryAt(feed, 0).summary_html,
              "<iframe src=\"https://youtube.com/embed/abc&quot;123\"></iframe><div class=\"tarvel-youtube\">See "
              "<a href=\"https://example.com/more\">https://example.com/more</a> &lt;now&gt;</div>");
    EXPECT_EQ(entryAt(feed, 1).summary_html, "Elsewhere");
}

TEST(CoreFeedParserXML, PutsTheStatusHeaderBeforeMastodonPosts) {
    const auto feed = readFeed(R"x(<rss version="2.0"><channel>
<title>Ann &amp;amp; Bob</title><link>https://social.example/@ann</link>
<generator>MASTODON v4.2</generator>
<image><url>https://social.example/ann.png</url></image>
<item><guid>https://social.example/@ann/111</guid><link>https://social.example/@ann/111</link>
  <pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><description>&lt;p&gt;Hello&lt;/p&gt;</description></item>
<item><guid>https://social.example/@ann/112</guid><link>https://social.example/@ann/112</link>
  <pubDate>someday</pubDate><description>&lt;p&gt;Undated&lt;/p&gt;</description></item>
</channel></rss>)x");
    const auto& dated = entryAt(feed, 0);
    EXPECT_EQ(dated.author, (ParsedFeed::Author{.name = "@ann"}));
    const auto& html = dated.summary_html.value_or("");
    EXPECT_EQ(
        html.rfind(
            R"x(<div class="tarvel-twitter mastodon"><div class="tarvel-twitter-user"><a href="https://social.example/@ann/111" data-image="false"><span class="img" style="--image: url(https://social.example/ann.png)"></span><span class="name">Ann &amp; Bob</span><span class="screen_name" data-name="@ann • )x",
            0),
        0u)
        << html;
    EXPECT_NE(html.find(R"x("></span></a></div><p>Hello</p>)x"), std::string::npos) << html;

    const auto& undated = entryAt(feed, 1);
    EXPECT_EQ(undated.summary_html, "<p>Undated</p>");
    EXPECT_FALSE(undated.author);
}

// The UTF-8 text in another encoding, as iconv writes it.
std::string encoded(std::string_view text, const char* encoding) {
    const iconv_t converter = iconv_open(encoding, "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << encoding;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &to, &toLeft), static_cast<std::size_t>(-1)) << encoding;
    iconv(converter, nullptr, nullptr, &to, &toLeft);
    iconv_close(converter);
    out.resize(out.size() - toLeft);
    return out;
}

// ISO-2022 switches character sets with ESC, SO and SI, bytes XML forbids as characters.
TEST(CoreFeedParserXML, ReadsTheStatefulISO2022Encodings) {
    struct Case {
        const char* encoding;
        const char* title;
        bool declared; // else named by the transport alone
    };
    const Case cases[] = {
        {"ISO-2022-JP", "\u65e5\u672c\u306e\u30d5\u30a3\u30fc\u30c9", true},
        {"ISO-2022-JP", "\u65e5\u672c\u306e\u30d5\u30a3\u30fc\u30c9", false},
        {"ISO-2022-KR", "\ud55c\uad6d\uc5b4 \ud53c\ub4dc", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + (c.declared ? " declared" : " by the transport"));
        std::string document =
            c.declared ? std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>\n" : "";
        document += std::string("<rss version=\"2.0\"><channel><title>") + c.title + "</title>";
        for (int i = 1; i <= 3; ++i)
            document += "<item><guid>" + std::to_string(i) + "</guid><title>" + c.title + " " + std::to_string(i) +
                        "</title></item>";
        document += "</channel></rss>";
        const auto bytes = encoded(document, c.encoding);
        ASSERT_NE(bytes.find('\x1b'), std::string::npos);
        auto read = CoreFeedParserXML::parseXML(bytes, test::kFeedAddress, c.declared ? "" : c.encoding);
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->title, c.title);
        ASSERT_TRUE(read->items);
        ASSERT_EQ(read->items->size(), 3u);
        EXPECT_EQ(entryAt(*read, 2).title_html, std::string(c.title) + " 3");
    }
}

TEST(CoreFeedParserXML, FailsATruncatedDocumentWithTheParsersError) {
    auto read = CoreFeedParserXML::parseXML(
        R"x(<rss><channel><title>Cut</title><item><guid>1</guid></item><item><title>)x", test::kFeedAddress);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().domain, platform::kXMLErrorDomain);
    EXPECT_NE(read.error().message.find("not well-formed XML"), std::string::npos) << read.error().message;
}

} // namespace
} // namespace tarvel
