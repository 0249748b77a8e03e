/*
 * Runs HTMLContent from input to stored record. create() takes markup or plain text, with an
 * optional page address, and yields cleaned html, readable text and a list of images; the page
 * address is split into hostUrl and baseUrl, which complete the relative image addresses. Most
 * tests are tables of inputs with the exact output expected. Others bound the work and the size of
 * what is kept, call the image scan directly on a scanner, and take the content through encode()
 * and decode().
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/html/CoreKitScanner.h"
#include "platform/html/HTMLContent.h"

namespace tarvel {
namespace {

TEST(HTMLContent, ParsesMarkupIntoTextAndCleanedHTML) {
    struct Case {
        std::string_view input;
        std::string_view html;
        std::string_view text;
    };
    // The html and the text treat white space differently. In "a \t b\n\nc" the html turns the tab
    // into a space, giving three in a row, and keeps both line feeds, while the text shrinks each
    // run to one space: "a b c". Line breaks in the text come from br and block elements instead,
    // so two paragraphs read "One\nTwo".
    const Case cases[] = {
        {"<p>One</p><p>Two</p>", "<p>One</p><p>Two</p>", "One\nTwo"},
        {"a \t b\n\nc", "a   b\n\nc", "a b c"},
        {"x<br>y<BR/>z", "x<br />y<br />z", "x\ny\nz"},
        {"a<div> <p>b</p> </div>c", "a<div> <p>b</p> </div>c", "a\nb\nc"},
        {"<span>a</span> <b>b</b>", "<span>a</span> <b>b</b>", "a b"},
        {"<script>var a;</script>Hi", "Hi", "Hi"},
        {"<head><title>T</title></head><body class='x'>B</body>after", "B", "B"},
        {"<style>p{}</style>x<!-- c -->y<noscript>n</noscript>", "xy", "xy"},
        {"a<!-- never closed <p>b", "a", "a"},
        {"<TABLE border=1><tr class=a><td>x</td></tr></TABLE>", "<table><tbody><tr><td>x</td></tr></tbody></table>",
         "x"},
        {"AT&amp;T", "AT&amp;T", "AT&T"},
        {"a & b", "a &amp; b", "a & b"},
        {"x &", "x &amp;", "x &"},
        {"Tom & Jerry; end", "Tom &amp; Jerry; end", "Tom & Jerry; end"},
        {"a<b", "a<b></b>", "a"},
        {"<a title='x>y' href=/z>link</a>", "<a title=\"x&gt;y\" href=\"/z\">link</a>", "link"}, // a quoted ">"
        {"a<", "a", "a"},
        {"", "", ""},
        {" \n\t\xC2\xA0", " \n  ", ""}, // every white space becomes one space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto content = HTMLContent::create(c.input);
        EXPECT_EQ(content->html(), c.html);
        EXPECT_EQ(content->text(), c.text);
        // No case here holds an image with a source, so a listed image would mean that other
        // markup was taken for one.
        EXPECT_TRUE(content->images().empty());
    }
}

TEST(HTMLContent, PlainTextBecomesEscapedLines) {
    // The third argument makes the input plain text, so "<2>" is escaped and not parsed as a tag.
    // The ends are trimmed before line breaks become br elements: the two leading spaces go, and
    // the closing CR LF leaves no br behind, though inside the text CR and LF give one each.
    auto content = HTMLContent::create("  Line 1\nLine <2> & 3\r\n", std::nullopt, true);
    EXPECT_EQ(content->text(), "Line 1\nLine <2> & 3");
    EXPECT_EQ(content->html(), "Line 1<br />Line &lt;2&gt; &amp; 3");
    EXPECT_EQ(HTMLContent::create("a\r\nb", std::nullopt, true)->html(), "a<br /><br />b"); // CR and LF each break
}

TEST(HTMLContent, ActiveMarkupDoesNotSurvive) {
    struct Case {
        std::string_view input;
        std::string_view html;
    };
    const Case cases[] = {
        {"<p onclick='steal()'>x</p>", "<p>x</p>"},
        {"<img src=x onerror=alert(1)>", "<img src=\"x\" />"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<img alt=\">\" onerror=alert(1) src=x>", "<img alt=\"&gt;\" src=\"x\" />"}, // ">" inside a quoted value
        {"&x<img src=y onerror=alert(1)>;", "&amp;x<img src=\"y\" />;"}, // a reference that swallowed a tag
        {"<img src='x\" onerror=\"alert(1)'>", "<img src=\"x&quot; onerror=&quot;alert(1)\" />"}, // no breaking out
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto content = HTMLContent::create(c.input);
        EXPECT_EQ(content->html(), c.html);
        // The loop checks nothing for a case that lists no image; the comparison with the page's
        // html above holds for every case.
        for (const auto& image : content->images())
            EXPECT_EQ(image.html, c.html); // one element each: the listed image is as clean as the page
    }
}

TEST(HTMLContent, ResolvesThePageAddresses) {
    struct Case {
        std::string_view url;
        std::optional<std::string> hostUrl;
        std::string baseUrl;
    };
    const Case cases[] = {
        {"https://host:8080/a/b.html", "https://host", "https://host:8080/a/"},
        {"https://host/a/", "https://host", "https://host/a/"},
        {"https://host", "https://host", "https://host/"},
        {"http://user:pw@Host.example/x?y=1", "http://Host.example", "http://user:pw@Host.example/"},
        {"https://[::1]:8080/x", "https://[::1]", "https://[::1]:8080/"},
        {"not a url", std::nullopt, "not a url/"},
        {"https://host:port/x", std::nullopt, "https://host:port/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto content = HTMLContent::create("", std::string(c.url));
        EXPECT_EQ(content->url(), c.url);
        EXPECT_EQ(content->hostUrl(), c.hostUrl);
        EXPECT_EQ(content->baseUrl(), c.baseUrl);
    }
    // Without a page address there is no base at all, as opposed to an empty one.
    EXPECT_EQ(HTMLContent::create("")->baseUrl(), std::nullopt);
}

TEST(HTMLContent, FindsImagesAndRewritesThemToTheImageScheme) {
    struct Case {
        std::string_view input;
        std::string_view html;
        // Addresses in the order they appear in the markup, with references decoded: the html says
        // "a&amp;b.jpg" where the source says "a&b.jpg".
        std::vector<std::string> sources; // empty: no image
        // In each case with sources, the first of them.
        std::string main;
    };
    const Case cases[] = {
        {"<img src='https://cdn/a.jpg' alt='x'>",
         "<img src=\"tarvel-https://cdn/a.jpg\" alt=\"x\" />",
         {"tarvel-https://cdn/a.jpg"},
         "tarvel-https://cdn/a.jpg"},
        {"<img src='/a.jpg'>",
         "<img src=\"tarvel-https://host/a.jpg\" />",
         {"tarvel-https://host/a.jpg"},
         "tarvel-https://host/a.jpg"},
        {"<img src=a.jpg />",
         "<img src=\"tarvel-https://host/news/a.jpg\" />",
         {"tarvel-https://host/news/a.jpg"},
         "tarvel-https://host/news/a.jpg"},
        {"<img src='//cdn.example/x.png'>",
         "<img src=\"tarvel-https://cdn.example/x.png\" />",
         {"tarvel-https://cdn.example/x.png"},
         "tarvel-https://cdn.example/x.png"},
        {"<img src = 'https://c/a&amp;b.jpg'>",
         "<img src=\"tarvel-https://c/a&amp;b.jpg\" />",
         {"tarvel-https://c/a&b.jpg"},
         "tarvel-https://c/a&b.jpg"},
        {"<img srcset='https://cdn/a.jpg 1x,https://cdn/b.jpg 2x'>",
         "<img srcset=\"tarvel-https://cdn/a.jpg 1x, tarvel-https://cdn/b.jpg 2x\" />",
         {"tarvel-https://cdn/a.jpg", "tarvel-https://cdn/b.jpg"},
         "tarvel-https://cdn/a.jpg"},
        {"<picture><source srcset='https://cdn/a.webp' type='image/webp'><img src='https://cdn/a.jpg'></picture>",
         "<picture><source srcset=\"tarvel-https://cdn/a.webp\" type=\"image/webp\" /><img "
         "src=\"tarvel-https://cdn/a.jpg\" /></picture>",
         {"tarvel-https://cdn/a.webp", "tarvel-https://cdn/a.jpg"},
         "tarvel-https://cdn/a.jpg"},
        // A ">" inside a quoted value ends neither the tag nor the image.
        {"<img srcset='https://cdn/a.jpg 1x, https://cdn/b>.jpg 2x' alt='a>b'>",
         "<img srcset=\"tarvel-https://cdn/a.jpg 1x, tarvel-https://cdn/b&gt;.jpg 2x\" alt=\"a&gt;b\" />",
         {"tarvel-https://cdn/a.jpg", "tarvel-https://cdn/b>.jpg"},
         "tarvel-https://cdn/a.jpg"},
        // Not images: the tag stays as it reads, not rewritten.
        {"<img srcset='a.jpg 1x, b.jpg 2x'>", "<img srcset=\"a.jpg 1x, b.jpg 2x\" />", {}, ""},
        {"<img src='https://cdn/logo.svg'>", "<img src=\"https://cdn/logo.svg\" />", {}, ""},
        {"<img src='https://cdn/pixel.gif'>", "<img src=\"https://cdn/pixel.gif\" />", {}, ""},
        {"<img data-src='https://cdn/a.jpg'>", "<img data-src=\"https://cdn/a.jpg\" />", {}, ""},
        {"<IMG SRC='https://cdn/a.jpg'>", "<img src=\"https://cdn/a.jpg\" />", {}, ""},
        {"<img src=' '>", "<img src=\" \" />", {}, ""},
        // Absolute addresses are never paths on the page's host: a data: picture is drawn where it stands and not
        // listed, other schemes go from what is rewritten.
        {"<img src='data:image/png;base64,iVBO' alt='x'>",
         "<img src=\"data:image/png;base64,iVBO\" alt=\"x\" />",
         {},
         ""},
        {"<img src='https://cdn/a.jpg' srcset='DATA:image/gif;base64,R0lG 2x, file:///etc/passwd 3x'>",
         "<img src=\"tarvel-https://cdn/a.jpg\" srcset=\"DATA:image/gif;base64,R0lG 2x,  3x\" />",
         {"tarvel-https://cdn/a.jpg"},
         "tarvel-https://cdn/a.jpg"},
        {"<img src='tarvel-https://cdn/a.jpg'>",
         "<img src=\"tarvel-https://cdn/a.jpg\" />",
         {"tarvel-https://cdn/a.jpg"},
         "tarvel-https://cdn/a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto content = HTMLContent::create(c.input, std::string("https://host/news/item.html"));
        EXPECT_EQ(content->html(), c.html);
        // For a case without sources the html comparison above is the whole check, besides the
        // empty list; there is no front() to read.
        if (c.sources.empty()) {
            EXPECT_TRUE(content->images().empty());
            continue;
        }
        ASSERT_EQ(content->images().size(), 1u);
        const auto& image = content->images().front();
        // Each of these inputs is a single img or picture element, so the image's own html must
        // equal the html of the page. For a picture that covers the whole element, its source
        // elements included.
        EXPECT_EQ(image.html, c.html);
        EXPECT_EQ(image.sources, c.sources);
        EXPECT_EQ(image.main, c.main);
        EXPECT_EQ(content->text(), "");
    }
}

TEST(HTMLContent, ListsImagesInDocumentOrderWithoutTrackers) {
    // The image in the head comes first in the list, so the order is that of the document and not
    // of the body alone. The feedburner and inoreader addresses are the trackers: they are left
    // out of the list.
    auto content = HTMLContent::create("<head><img src='https://c/0.jpg'></head><body><p>a<img src='https://c/1.jpg'>"
                                       "<img src='http://feeds.feedburner.com/~r/f/~4/x'>b</p>"
                                       "<img src='https://www.inoreader.com/adv/1'><img src='https://c/2.jpg'>",
                                       std::string("https://host/"));
    std::vector<std::string> mains;
    for (const auto& image : content->images())
        mains.push_back(image.main);
    EXPECT_EQ(mains,
              (std::vector<std::string>{"tarvel-https://c/0.jpg", "tarvel-https://c/1.jpg", "tarvel-https://c/2.jpg"}));
    EXPECT_NE(content->html().find("tarvel-http://feeds.feedburner.com"), std::string::npos); // shown, not listed
    // The images between "a" and "b" leave one space in the text, so the words around them do not
    // run together.
    EXPECT_EQ(content->text(), "a b");

    // A picture that gives no image, and a look-alike element, leave the pictures after them alone.
    auto pictures = HTMLContent::create("<picture><source srcset='a.jpg 1x, b.jpg 2x'></picture><pictures>"
                                        "<picture><img src='https://c/3.jpg'></picture>");
    // The first picture has only relative srcset candidates and gives no image, and "pictures"
    // merely begins like the element's name. If either consumed what follows it, 3.jpg would be
    // lost.
    ASSERT_EQ(pictures->images().size(), 1u);
    EXPECT_EQ(pictures->images()[0].main, "tarvel-https://c/3.jpg");
}

TEST(HTMLContent, ASrcsetKeepsItsFirstThousandDistinctCandidates) {
    std::string tag = "<img src='https://c/0.jpg' srcset='";
    // k / 2 * 2 rounds down to an even number, so k = 6 and k = 7 both name 6.jpg. The 1500
    // candidates hold 750 distinct addresses, from 0.jpg to 1498.jpg.
    for (int k = 0; k < 1500; ++k)
        tag += "https://c/" + std::to_string(k / 2 * 2) + ".jpg " + std::to_string(k) + "w,"; // each one twice
    tag += "'>";
    auto content = HTMLContent::create(tag);
    ASSERT_EQ(content->images().size(), 1u);
    const auto& sources = content->images()[0].sources;
    // The limit counts distinct addresses. If it counted candidates, reading would end after k =
    // 999 and the last source would be 998.jpg.
    ASSERT_EQ(sources.size(), 750u) << "duplicates go, the src's address among them";
    EXPECT_EQ(sources.front(), "tarvel-https://c/0.jpg");
    EXPECT_EQ(sources.back(), "tarvel-https://c/1498.jpg");

    std::string many = "<img srcset='";
    for (int k = 0; k < 3000; ++k)
        many += "https://c/" + std::to_string(k) + ".jpg " + std::to_string(k) + "w, ";
    many += "'>";
    const auto capped = HTMLContent::create(many)->images();
    ASSERT_EQ(capped.size(), 1u);
    // 3000 distinct candidates are cut to the limit from the front: 0.jpg to 999.jpg stay, and
    // main is still the first.
    ASSERT_EQ(capped[0].sources.size(), HTMLContent::Image::kMaximumSources);
    EXPECT_EQ(capped[0].sources.back(), "tarvel-https://c/999.jpg");
    EXPECT_EQ(capped[0].main, "tarvel-https://c/0.jpg");
}

// A data: picture past the bound would be stored, synced and drawn from one attribute: its alt text stands instead.
TEST(HTMLContent, ALargeDataImageGivesWayToItsAltText) {
    // The payload alone is as long as the bound, so with the 22 characters of
    // "data:image/png;base64," before it the address is over it.
    const std::string payload(HTMLContent::Image::kMaximumInlineImage, 'A');
    // The img gives way to its alt text, decoded and then escaped anew: "a", "A chart & <b" and
    // "b" join into the "aA chart & <bb" of the text. The source element has no alt text to stand
    // in, so only its srcset is emptied, and the picture keeps its other image.
    const auto large = HTMLContent::create("<p>a<img alt=\"A chart &amp; <b\" src=\"data:image/png;base64," + payload +
                                               "\">b<picture><source srcset='data:image/webp;base64," + payload +
                                               "'><img src='https://c/1.jpg'></picture></p>",
                                           std::string("https://host/posts/1"));
    // Compared by value only when short: a failure must not print megabytes.
    const auto& html = large->html();
    // An expectation that fails does not end the test, so the comparison by value needs its own
    // check of the size.
    EXPECT_LT(html.size(), 200u);
    if (html.size() < 200) {
        EXPECT_EQ(html, "<p>aA chart &amp; &lt;bb<picture><source srcset=\"\" /><img "
                        "src=\"tarvel-https://c/1.jpg\" /></picture></p>");
    }
    EXPECT_EQ(large->text(), "aA chart & <bb");
    ASSERT_EQ(large->images().size(), 1u);
    EXPECT_EQ(large->images()[0].main, "tarvel-https://c/1.jpg");

    // Dropping 100 characters leaves the address 78 short of the bound, prefix included, and it
    // comes out unchanged. EXPECT_TRUE around == keeps a failure from printing both long strings.
    const std::string small = "<img src=\"data:image/png;base64," + payload.substr(100) + "\" />";
    EXPECT_TRUE(HTMLContent::create(small, std::string("https://host/posts/1"))->html() == small);
}

TEST(HTMLContent, ImagesWithoutPageAddressesKeepRelativeSources) {
    // With no host or base to join it to, a relative address stays as written and gets no
    // "tarvel-" prefix.
    auto content = HTMLContent::create("<img src='a.jpg'>");
    ASSERT_EQ(content->images().size(), 1u);
    EXPECT_EQ(content->images()[0].main, "a.jpg");
    EXPECT_EQ(content->images()[0].sources, std::vector<std::string>{"a.jpg"});
    // A scheme spelled in references is a scheme, never a relative address to list (and show as a thumbnail).
    for (std::string_view hidden : {"<img src='&#106;avascript:alert(1)'>", "<img src='java&#9;script:alert(1)'>",
                                    "<img srcset='&#x6A;avascript:alert(1) 2x'>"}) {
        // "&#106;" and "&#x6A;" are both "j", and "&#9;" is a tab, which browsers remove from
        // inside an address. Judged before decoding, none of the three would show a scheme.
        SCOPED_TRACE(hidden);
        const auto scripted = HTMLContent::create(hidden);
        EXPECT_TRUE(scripted->images().empty());
        EXPECT_EQ(scripted->html().find("script:"), std::string::npos) << scripted->html();
    }
}

TEST(HTMLContentImage, ScanLeavesTheScannerInPlaceWhenThereIsNoImage) {
    for (std::string_view input : {"<img alt='x'>rest", "<imgx src='https://c/a.jpg'>", "<p>", "<img"}) {
        SCOPED_TRACE(input);
        // The braces matter: with parentheses this line would declare a function taking a string
        // named input.
        CoreKitScanner scanner{std::string(input)};
        // scan() expects the "<" to be consumed already and starts at the element's name. When it
        // finds no image it leaves the location at 1, right after the "<", so the caller can go on
        // reading the tag as something else.
        ASSERT_TRUE(scanner.scanString("<"));
        EXPECT_EQ(HTMLContent::Image::scan(scanner, "https://host", "https://host/"), std::nullopt);
        EXPECT_EQ(scanner.scanLocation(), 1u);
    }
    CoreKitScanner scanner("<img src='https://c/a.jpg'>rest");
    ASSERT_TRUE(scanner.scanString("<"));
    // An absolute address needs neither host nor base, so both may be missing.
    auto image = HTMLContent::Image::scan(scanner, std::nullopt, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->save);
    // "~" does not occur, so the scan answers all that is left: the image took its tag up to and
    // including the ">" and nothing more.
    EXPECT_EQ(scanner.scanUpToString("~"), "rest");
}

TEST(HTMLContent, RepeatedUnclosedConstructsStayLinear) {
    // Each of these, repeated, would make a parse that searches afresh from every occurrence quadratic.
    for (std::string_view unit : {"a & b ", "<picture <img alt=1> ", "<picture> x.svg src ", "<img alt='x' "}) {
        SCOPED_TRACE(unit);
        std::string page;
        // 256 KiB holds 43,691 copies of the six-byte "a & b ". A search to the end of the page
        // from each of them would read about 5.7 billion bytes.
        while (page.size() < (256u << 10))
            page += unit;
        page += "<picture><img src='https://c/late.jpg'></picture>";
        // A quadratic parse of this page runs for minutes and so past the test's time-out; a linear one still reaches
        // the picture at its end.
        auto content = HTMLContent::create(page, std::string("https://host/"));
        EXPECT_FALSE(content->text().empty() && content->html().empty());
        EXPECT_NE(content->html().find("late.jpg"), std::string::npos);
    }
}

TEST(HTMLContent, CodingFormRoundTrips) {
    auto content = HTMLContent::create("<p>Hi &amp; bye</p><img src='/a.jpg'><img src='/a.jpg' srcset='/b.jpg 2x'>",
                                       std::string("https://host/news/1.html"));
    // Going through dump() and parse() tests the record as text, the way it would be read back,
    // and not just the object in memory.
    nlohmann::json record = nlohmann::json::parse(content->encode().dump());
    for (const char* key : {"html", "text", "images", "newlineSet", "whiteSet", "newlineWhiteSet", "upSet", "slashSet",
                            "url", "hostUrl", "baseUrl"})
        EXPECT_TRUE(record.contains(key)) << key;
    // The character sets are written but ignored by decode(), so even a value of this kind must
    // not make it fail.
    record["upSet"] = "anything"; // never read back
    auto decoded = HTMLContent::decode(record);
    ASSERT_TRUE(decoded) << decoded.error().detail;
    EXPECT_EQ((*decoded)->html(), content->html());
    EXPECT_EQ((*decoded)->text(), "Hi & bye");
    EXPECT_EQ((*decoded)->images(), content->images());
    // Two empty lists would also be equal, so the count shows that both images made the trip.
    EXPECT_EQ((*decoded)->images().size(), 2u);
    EXPECT_EQ((*decoded)->url(), content->url());
    EXPECT_EQ((*decoded)->hostUrl(), "https://host");
    EXPECT_EQ((*decoded)->baseUrl(), "https://host/news/");

    // Addresses that are absent are left out of the record, not written as null, and decode()
    // reads a missing key as no value.
    nlohmann::json bare = HTMLContent::create("x")->encode();
    EXPECT_FALSE(bare.contains("url") || bare.contains("hostUrl") || bare.contains("baseUrl"));
    auto decodedBare = HTMLContent::decode(bare);
    ASSERT_TRUE(decodedBare);
    EXPECT_EQ((*decodedBare)->url(), std::nullopt);
}

TEST(HTMLContent, DecodingRejectsIncompleteRecords) {
    nlohmann::json good = HTMLContent::create("<img src='https://c/a.jpg'>")->encode();
    // Each call edits its own copy of the good record, so the cases do not affect one another and
    // each fails for its one change.
    auto without = [&](auto edit) {
        nlohmann::json record = good;
        edit(record);
        return HTMLContent::decode(record);
    };
    EXPECT_FALSE(without([](auto& r) { r.erase("images"); }));
    EXPECT_FALSE(without([](auto& r) { r.erase("text"); }));
    EXPECT_FALSE(without([](auto& r) { r["html"] = 3; }));
    EXPECT_FALSE(without([](auto& r) { r["images"][0].erase("save"); }));
    EXPECT_FALSE(without([](auto& r) { r["images"][0]["sources"] = "x"; }));
    // The address may be missing, as it is in the good record, but when present it has to be a
    // string.
    EXPECT_FALSE(without([](auto& r) { r["url"] = 1; }));
    // The outermost value must be an object; an array is answered with an error and not an
    // exception.
    EXPECT_FALSE(HTMLContent::decode(nlohmann::json::array()));
    auto error = without([](auto& r) { r.erase("images"); }).error();
    EXPECT_FALSE(error.message.empty());
}

} // namespace
} // namespace tarvel
