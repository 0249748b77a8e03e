#include <string>

#include <gtest/gtest.h>

#include "platform/html/BoundedMarkup.h"
#include "platform/html/SafeMarkup.h"

namespace tarvel {
namespace {

struct Case {
    std::string html;
    std::string safe;
};

// Whatever the input glues, hides in references or spells around a scheme, what is written is only what a browser
// reads in it, each name and value checked as parsed.
TEST(SafeMarkup, WritesOnlyWhatItParsed) {
    const Case cases[] = {
        // A dropped attribute takes nothing with it that joins the names around it.
        {"<p>a<scr onclick=\"x\"ipt>alert(1)</script>b</p>", "<p>a<scr ipt=\"\">alert(1)b</scr></p>"},
        {"<div o onclick=\"y\"nmouseover=alert(1)>", "<div o=\"\" nmouseover=\"alert(1)\"></div>"},
        {"<a hr onclick='z'ef=javascript:alert(1)>", "<a hr=\"\" ef=\"javascript:alert(1)\"></a>"},
        {"<img src=x o o o onclick=\"z\"nclick=\"y\"nclick=\"w\"nerror=alert(1)>",
         "<img src=\"x\" o=\"\" nclick=\"y\" nerror=\"alert(1)\" />"},
        // References decoded before the address is judged, an animation's values item by item.
        {"<svg><animate attributeName=\"href\" values=\"&#106;avascript:alert(1)\"></svg>",
         "<svg><animate attributeName=\"href\"/></svg>"},
        {"<svg><animate attributeName=href values=\"#a;&#x6A;avascript:alert(1)\"/></svg>",
         "<svg><animate attributeName=\"href\"/></svg>"},
        {"<svg><set attributeName=href to=\"javascript&colon;alert(1)\"/></svg>",
         "<svg><set attributeName=\"href\"/></svg>"},
        {"<svg><animate attributeName=href from=\"java&#9;script:x\" to=\"#b\"/></svg>",
         "<svg><animate attributeName=\"href\" to=\"#b\"/></svg>"},
        {"<svg><animate attributeName=\"values\" values=\"java&#x3B;script:x\"/></svg>",
         "<svg><animate attributeName=\"values\" values=\"java;script:x\"/></svg>"}, // ";" decoded splits
        {"<img srcset=\"https://c/a.jpg 1x, &#x6A;avascript:alert(1) 2x\" alt=a>", "<img alt=\"a\" />"},
        {"<video poster=\"&#x6A;avascript:alert(1)\" src=\"https://c/v.mp4\"></video>",
         "<video src=\"https://c/v.mp4\"></video>"},
        {"<a href=\"java&#9;script:alert(1)\" title=\"javascript:\">x</a>", "<a title=\"javascript:\">x</a>"},
        {"<svg><animate attributeName=\"onclick\" to=\"alert(1)\"/></svg>", "<svg><animate to=\"alert(1)\"/></svg>"},
        // A ">" in a quoted value is text of the value; what follows it is still judged as an attribute.
        {"<img srcset=\"a.jpg 1x, b>.jpg 2x\" onerror=alert(1) alt=x>",
         "<img srcset=\"a.jpg 1x, b&gt;.jpg 2x\" alt=\"x\" />"},
        // Refreshes, base addresses and SVG documents loaded as frames go when stored.
        {"<meta http-equiv=\" Refresh\" content=\"0;url=https://x/\"><meta name=k content=v><base href=https://x/>t",
         "<meta name=\"k\" content=\"v\" />t"},
        {"<iframe src=\"data:image/svg+xml,<svg onload=alert(1)>\"></iframe><object data=\"data:image/svg+xml;base64,"
         "AA\"></object><embed src=\" data:IMAGE/svg+xml,x\"><img src=\"data:image/svg+xml,x\">",
         "<iframe></iframe><object></object><embed /><img src=\"data:image/svg+xml,x\" />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkup(c.html), c.safe);
    }
    // The shown form reads the stored one again: no deeper gluing survives the second pass.
    EXPECT_EQ(removingActiveAndEmbeddingMarkup(
                  removingActiveMarkup("<img src=x o o o onclick=\"z\"nclick=\"y\"nclick=\"w\"nerror=alert(1)>")),
              "<img src=\"x\" o=\"\" nclick=\"y\" nerror=\"alert(1)\" />");
}

TEST(SafeMarkup, DropsHandlersAndActiveAddresses) {
    const Case cases[] = {
        {"<img src=x onerror=alert(1)>", "<img src=\"x\" />"},
        {"<p ONCLICK='a()' class=\"k\">x</p>", "<p class=\"k\">x</p>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"jav&#x61;script&colon;x\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106avascript:x\">x</a>", "<a>x</a>"}, // a browser takes a numeric reference without ";"
        {"<a href=\"java&Tab;script:x\">x</a>", "<a>x</a>"},
        {"<a href='java\nscript:x'>x</a>", "<a>x</a>"},
        {"<form action=vbscript:x><button formaction=javascript:y>", "<form><button></button></form>"},
        {"<iframe src=\"data:text/html,<b>\"></iframe>", "<iframe></iframe>"},
        {"<a/onmouseover=x href=/ok>", "<a href=\"/ok\"></a>"},
        // However long the run of spaces a browser strips before the scheme. Controls are read as U+FFFD, which no
        // browser strips: such an address has no scheme.
        {"<a href=\"" + std::string(54, ' ') + "javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"" + std::string(40, ' ') + std::string(40, '\t') + "&#32;&NewLine;javascript:x\">x</a>",
         "<a>x</a>"},
        {"<a href=\"\x01\x01javascript:alert(1)\">x</a>", "<a href=\"\uFFFD\uFFFDjavascript:alert(1)\">x</a>"},
        {"<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>", "<svg><a><text>x</text></a></svg>"},
        {"<svg><a href=\" javascript:alert(1)\">x</a></svg>", "<svg><a>x</a></svg>"},
        {"<iframe srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\"></iframe>", "<iframe></iframe>"},
        {"<form><input type=submit formaction=\"  javascript:x\"></form>", "<form><input type=\"submit\" /></form>"},
        {"<object data=\"javascript:x\"></object><object data=movie.mp4></object>",
         "<object></object><object data=\"movie.mp4\"></object>"},
        {"<svg><animate attributeName=\"href\" values=\"javascript:alert(1)\"/></svg>",
         "<svg><animate attributeName=\"href\"/></svg>"},
        {"<svg><set attributeName=xlink:href to=' javascript:x'/><animate values=\"#a;javascript:b\"/></svg>",
         "<svg><set attributeName=\"xlink:href\"/><animate/></svg>"},
        // What stays, written in one form.
        {"<img src=\"data:image/png;base64,AA\" alt='on'>", "<img src=\"data:image/png;base64,AA\" alt=\"on\" />"},
        {"<a href=\"https://x/javascript:\" title=onload>t</a>",
         "<a href=\"https://x/javascript:\" title=\"onload\">t</a>"},
        {"<svg><a xlink:href=\"https://x/\">x</a></svg>", "<svg><a xlink:href=\"https://x/\">x</a></svg>"},
        {"<P  data-on=1 >a &amp; b &eacute;</P >", "<p data-on=\"1\">a &amp; b \u00E9</p>"},
        {"<svg><animate attributeName=x values=\"0;1;0.5\" from=0 to=1 by=2 /></svg>",
         "<svg><animate attributeName=\"x\" values=\"0;1;0.5\" from=\"0\" to=\"1\" by=\"2\"/></svg>"},
        {"x < y and <3 </>", "x &lt; y and &lt;3 "},
        // The program's own empty markers keep the form they are found by.
        {"<tarvel-read-later />", "<tarvel-read-later />"},
        {"<tarvel-x/>t<u-v></u-v>", "<tarvel-x>t<u-v></u-v></tarvel-x>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkup(c.html), c.safe);
    }
}

TEST(SafeMarkup, TheArticleFormAlsoDropsEmbeddingTags) {
    const Case cases[] = {
        {"<object data=x.swf><p>Fallback</p></object>", "<p>Fallback</p>"},
        {"a<embed src=x.swf>b", "ab"},
        {"<FORM method=post action=https://x/><input name=q></form >", "<input name=\"q\" />"},
        {"<meta name=k content=v><base href=https://x/><link rel=stylesheet href=y>", ""},
        // Still the active markup too, and names that only begin like the dropped ones stay.
        {"<script>x</script><img src=a onerror=b><linkage>t</linkage><objects>",
         "<img src=\"a\" /><linkage>t</linkage><objects></objects>"},
        {"<a title=\"<object>\">x</a>", "<a title=\"&lt;object&gt;\">x</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveAndEmbeddingMarkup(c.html), c.safe);
    }
    EXPECT_EQ(removingActiveMarkup("<object data=x><embed src=y></object>"),
              "<object data=\"x\"><embed src=\"y\" /></object>");
}

TEST(SafeMarkup, ReadsTagsAsABrowserDoes) {
    const Case cases[] = {
        // A ">" inside a quoted value does not end the tag, so the handler after it is still an attribute.
        {"<img alt=\">\" onerror=\"x()\" src=a>", "<img alt=\"&gt;\" src=\"a\" />"},
        // Comments go, and end where a browser ends them: what follows is read as markup.
        {"<!-- a --!><img onerror=x>", "<img />"},
        {"<!--><img onerror=x>-->", "<img />--&gt;"},
        {"<!-- <img onerror=x> -->", ""},
        // Text, raw or not, never turns into tags in any reading; a noscript's content is read either way by
        // browsers, and goes.
        {"<textarea><img onerror=x></textarea><b onclick=y>", "<textarea>&lt;img onerror=x&gt;</textarea><b></b>"},
        {"<svg><![CDATA[x<y]]><img onerror=x>", "<svg>x&lt;y</svg><img />"}, // an img leaves SVG
        {"<title>a</titlex><b></title>", "<title>a&lt;/titlex&gt;&lt;b&gt;</title>"},
        {"<style>a > b { content: \"<\" }</style>", "<style>a > b { content: \"&lt;\" }</style>"},
        {"<math><mtext><table><mglyph><style><img src=x onerror=alert(1)>",
         "<math><mtext><mglyph><style>&lt;img src=x onerror=alert(1)></style></mglyph><table></table></mtext></math>"},
        {"<noscript><p title=\"</noscript><img src=x onerror=alert(1)>\"></p></noscript>after", "after"},
        // Scripts go whole, wherever the parse let them through.
        {"a<script src=x>alert(1)</script >b", "ab"},
        {"a<SCRIPT>never ends", "a"},
        {"<svg><script>alert(1)</script><g/></svg>", "<svg><g/></svg>"},
        // A NUL in a name is U+FFFD to a browser: such names go (an element's content stays), as they are none a
        // page means.
        {std::string("<scr\0ipt>x()</script>b", 22), "x()b"},
        {std::string("<img o\0nerror=x() s\0rc=a>", 25), "<img />"},
        {std::string("<i\0frame src=a>t", 16), "t"},
        {std::string("<a title=\"a\0b\">", 15), "<a title=\"a\uFFFDb\"></a>"},
        {std::string("<img \0='x\" onerror=alert(1)//'>", 31), "<img />"},
        // "/" and "=" inside names, values a browser reads unquoted, and the same name twice.
        {"<img/src=a/onerror=b>", "<img src=\"a/onerror=b\" />"},
        {"<img src=a/ onerror=b>", "<img src=\"a/\" />"},
        {"<a =onclick=x ==y>t</a>", "<a>t</a>"},
        {"<a href=x\"onclick=y>t</a>", "<a href=\"x&quot;onclick=y\">t</a>"},
        {"<a title=\"x\"onclick=y href='a'onmouseover=z>t</a>", "<a title=\"x\" href=\"a\">t</a>"},
        {"<a href=/ok href=javascript:x>t</a>", "<a href=\"/ok\">t</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkup(c.html), c.safe);
    }
}

// The quick reading takes markup only where the parser's tree is the one its tags nest into; any other is the
// parser's to read, and comes out the same as it did before the quick reading existed.
TEST(SafeMarkup, QuickReadingDeclinesWhatTheParserBuildsOtherwise) {
    const std::string declined[] = {
        // Tree construction that moves, closes or reopens elements.
        "<b>x<div>y</b>z</div>", // misnested formatting with a block above it, adopted
        "<b><p>x</b>y",
        "<b>x<table><tr><td>y</b>z</table>", // an end tag past a cell's marker
        "<p><b>1</p><ul><li>2<b>3</b></ul>", // formatting of its own name while one is to be reopened
        "<a href=x>a<a href=y>b</a>",        // an a inside an a closes the first
        "<b>a<b>b</b></b>",                  // formatting of its own name, counted by the list of active elements
        "<span><p>x</span>y</p>",
        "<li>x</li>", // an item outside a list
        "<ul><span><li>x</ul>",
        "<dd>x",
        "<h1>a<h2>b</h2></h1>",
        "<pre>&#10;x</pre>", // the first line feed goes, referenced too
        "<pre><!-- a -->\nx</pre>",
        "<div/>x",                             // "/>" leaves a div open
        "<table><tr>x<td>y</td></tr></table>", // what a table does not hold is moved out in front of it
        "<table>&nbsp;<tr><td>y</td></tr></table>",
        "<table><tr><td>a</td></tr><caption>x</caption></table>", // a caption after the table's body
        "<table><colgroup>x</colgroup></table>",
        "<table><caption><b>x</caption>y</table>",
        "<ul><li>a<ul>b</li>c</ul>d</li></ul>", // an item's end tag past a list is dropped
        "<table><tr><td><p>a<td>b</table>",
        "<table><tr><td><b>a</td></tr></table>",
        "<p>a<table><tr><td>b</table>", // the document's mode decides whether the paragraph closes
        "<table><tr></p></table>",
        "<p><table><tr><td></p></table>",
        "<svg><a href=x>y</a></svg>",            // an element the parser knows, in SVG
        "<svg><clipPath id=a></clipPath></svg>", // a name the parser writes in mixed case
        "<svg><foreignObject><p>x</p></foreignObject></svg>",
        "<svg><g><p>x</g></svg>",
        "<svg><math></math></svg>",
        "<math><svg></svg></math>",
        "<math><mi><b>x</b></mi></math>", // a token element holds a body's content
        "<math><div>x</div></math>",      // an HTML element ends the MathML
        "<math></p></math>",
        "<math><mi>x</mo></math>",
        "<math><mi definitionURL=x>a</mi></math>", // written in the parser's case
        "<math><annotation-xml encoding=text/html><p>x</annotation-xml></math>",
        "<math><svg></svg></math>",
        "<math><![CDATA[x]]></math>",
        "<math><MI>x</MI></math>",
        "<math><mrow><script>x</script></mrow></math>",
        "<textarea>x</textarea>",
        "<title>x</title>",
        "<noscript>x</noscript>",
        "<script><!--</script>x</script>", // an escape that ends elsewhere
        "<style>a</style b>",
        "<style>\r</style>",
        "<x>y</x>",
        "<search>y</search>", // elements the parser may not know as the HTML of today does
        "<article-nav/>x",
        "<tarvel-read-later />",
        "<article-nav><p>x</article-nav>",
        "<table><body><tr><td>x</table>", // a whole document's tags inside a table
        "<select><option>x</select>",
        "<font>a<font>b</font></font>",
        // Tokens a tokenizer reads with an error, or reads otherwise than they look.
        std::string("a\0b", 3),
        "a\r\nb",
        "a\x01z",
        "a\xC2\x85z",     // U+0085, a C1 control
        "a\xFFz",         // invalid UTF-8
        "a\xEF\xB7\x90z", // a noncharacter
        "&notit;",        // read as "¬it;"
        "&frob;",
        "&#128;",
        "&#0;",
        "&#xD800;",
        "&#x110000;",
        "&#65",
        "&#;",
        "<a href=x href=y>t</a>",
        "<a title=\"x\"title=\"y\">t</a>",
        "<a href=x\"y>t</a>",
        "<img src=>",
        "<img =x>",
        "<img/src=x>",
        "<p id=a</p>",
        "<!-- a --!> b -->",
        "<!-- never ends",
        "<!doctype html>x",
        "<?xml?>x",
        "</ p>",
        "a</",
        "<br/ >",
        "</p class=x>",
        "<img src=x",
    };
    for (const auto& html : declined) {
        SCOPED_TRACE(html);
        EXPECT_FALSE(removingActiveMarkupQuickly(html, false));
        EXPECT_EQ(removingActiveMarkup(html), removingActiveMarkupByParsing(html, false));
    }
    // The parser reads a page longer than a piece in pieces, and does not reopen in one what the one before ended.
    std::string longPage("<div><b>x</div>");
    longPage.append(kBoundedPiece, 'y').append("<i>z</i><u>w</u>");
    EXPECT_FALSE(removingActiveMarkupQuickly(longPage, false));
    EXPECT_TRUE(removingActiveMarkup(longPage).ends_with("</b><u>w</u>"));
}

// What it takes it writes as the parser's tree is written: the same names, values, escaping and checks.
TEST(SafeMarkup, QuickReadingWritesWhatTheParserWrites) {
    const Case cases[] = {
        {"<P CLASS=lead>a &amp; b &lt; c &hellip; &#x41;&#66; &rsquo;x&gt;</P>",
         "<p class=\"lead\">a &amp; b &lt; c \u2026 AB \u2019x&gt;</p>"},
        {"<p>a<p>b<div>c</div>d<ul><li>e<li>f<p>g<li>h</ul>",
         "<p>a</p><p>b</p><div>c</div>d<ul><li>e</li><li>f<p>g</p></li><li>h</li></ul>"},
        {"<div><p>x</div><blockquote><p>y</blockquote>", "<div><p>x</p></div><blockquote><p>y</p></blockquote>"},
        {"<dl><dt>a<dd>b<dt>c</dl>", "<dl><dt>a</dt><dd>b</dd><dt>c</dt></dl>"},
        {"<a href=\"/x?a=1&b=2&amp;c=3\" onclick=\"e()\" title='say \"hi\"'>x</a>",
         "<a href=\"/x?a=1&amp;b=2&amp;c=3\" title=\"say &quot;hi&quot;\">x</a>"},
        {"<a href=\" JaVa&#x53;cript:alert(1)\">x</a><img src=x.png srcset=\"javascript:x 2x\"><br></br><hr/>",
         "<a>x</a><img src=\"x.png\" /><br /><br /><hr />"},
        {"a < b > c <!-- note --> d<!---->e<!-->f", "a &lt; b &gt; c  def"},
        {"<iframe src=\"https://v.example/1\" allowfullscreen></iframe>t",
         "<iframe src=\"https://v.example/1\" allowfullscreen=\"\"></iframe>t"},
        {"<h2 id=a>\xC3\xA9t\xC3\xA9 <em>\xF0\x9F\x98\x80</em></h2><p>x<br>y",
         "<h2 id=\"a\">\xC3\xA9t\xC3\xA9 <em>\xF0\x9F\x98\x80</em></h2><p>x<br />y</p>"},
        {"<span\ttitle = \"a\nb\"\n>t</span >", "<span title=\"a\nb\">t</span>"},
        {"<p>a<style>p > i { content: \"<\" }</style>b<script>if (a < b) x()</script>c<iframe>&lt;x</iframe></p>",
         "<p>a<style>p > i { content: \"&lt;\" }</style>bc<iframe>&lt;x</iframe></p>"},
        {"<table>\n<tr><th>a<th>b\n<tr><td>c<td><table><tbody><tr><td><p>d</table></table>e",
         "<table>\n<tbody><tr><th>a</th><th>b\n</th></tr><tr><td>c</td><td><table><tbody><tr><td><p>d</p></td></tr>"
         "</tbody></table></td></tr></tbody></table>e"},
        {"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>x</td></tr><tbody><tr><td>y</table>",
         "<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>x</td></tr></tbody><tbody><tr><td>y</td></tr>"
         "</tbody></table>"},
        {"<pre>\n\nline</pre><picture><source srcset=\"a.webp\"><img src=a.jpg></picture>"
         "<article-nav><p>x</p></article-nav><meta itemprop=name content=y><meta http-equiv=\" Refresh \" content=0>",
         "<pre>\nline</pre><picture><source srcset=\"a.webp\" /><img src=\"a.jpg\" /></picture>"
         "<article-nav><p>x</p></article-nav><meta itemprop=\"name\" content=\"y\" />"},
        {"<table><td>a<tbody><th>b</table>", // the parser adds the body and row a cell needs
         "<table><tbody><tr><td>a</td></tr></tbody><tbody><tr><th>b</th></tr></tbody></table>"},
        // In a value a bare reference's name followed by a letter, digit or "=" stays as written.
        {"<a href=\"/q?a=1&region=US&para=2&copy2&notit\">t</a>",
         "<a href=\"/q?a=1&amp;region=US&amp;para=2&amp;copy2&amp;notit\">t</a>"},
        {"<p>a</p></p><ul><li>b</p></ul>", "<p>a</p><p></p><ul><li>b<p></p></li></ul>"}, // empty paragraphs appear
        // A block ends the paragraph and the formatting above it, which the next text or inline element reopens
        // with the same attributes; an end tag of formatting no longer open takes it off the list.
        {"<p>a<a class=anchor href=\"#x&amp;y\"><h2 id=x>T</h2></a>\n<p>b",
         "<p>a<a class=\"anchor\" "
         "href=\"#x&amp;y\"></a></p><h2 id=\"x\"><a class=\"anchor\" href=\"#x&amp;y\">T</a></h2>\n<p>b</p>"},
        {"<p><b><i>1</p>2</b>3</i>4<p><b>x<span>s<div>y</div>&amp;</b>",
         "<p><b><i>1</i></b></p><b><i>2</i></b><i>3</i>4<p><b>x<span>s</span></b></p><div><b>y</b></div><b>&amp;</b>"},
        {"<p><u>x</p><table><tr><td>y</td><td>z</table>w<br><p><em>1<ul><li>2</ul></br>",
         "<p><u>x</u></p><table><tbody><tr><td>y</td><td>z</td></tr></tbody></table><u>w<br /><p><em>1</em></p><ul>"
         "<li><em>2</em></li></ul><em><br /></em></u>"},
        // An end tag for nothing open is dropped, an end tag's "/" too, and a raw text element's text without its end
        // tag runs to the end; a name without its ";" is decoded but where a value's letters, digits or "=" follow.
        {"<div>a</span>b</div></div></h3></b></source></img></br />c<p>d</p/><table><thead><tr><td>e</tbody></table>",
         "<div>ab</div><br />c<p>d</p><table><thead><tr><td>e</td></tr></thead></table>"},
        {"&copy 2024 &AMP<a title=\"&amp &para 2\" href=\"?a&amp%3Bb&copy=2\">t</a><a title=&not>t</a>"
         "<p>a<iframe src=x />b</p><p>c",
         "\u00A9 2024 &amp;<a title=\"&amp; \u00B6 2\" href=\"?a&amp;%3Bb&amp;copy=2\">t</a><a title=\"\u00AC\">t</a>"
         "<p>a<iframe src=\"x\">b&lt;/p>&lt;p>c</iframe></p>"},
        // MathML's elements as the parser nests them: an empty one written "/>", attributes checked as any.
        {"<p>a<math display=inline><semantics><mrow><mi>x</mi><mo>=</mo><mn>2</mn><mspace width=\"1em\"/><mrow>"
         "<!-- c --></mrow></mrow><annotation encoding=\"application/x-tex\">x &lt; 2</annotation></semantics></math> b"
         "<math><mrow xlink:href=\"javascript:x\" onclick=y>x<mglyph/></mrow></math><math/><math><mi>y",
         "<p>a<math display=\"inline\"><semantics><mrow><mi>x</mi><mo>=</mo><mn>2</mn><mspace width=\"1em\"/><mrow/>"
         "</mrow><annotation encoding=\"application/x-tex\">x &lt; 2</annotation></semantics></math> b<math><mrow>x"
         "<mglyph/></mrow></math><math/><math><mi>y</mi></math></p>"},
        // A caption and column groups right in their table (the parser adds one for a column), and a block's end
        // tag that ends the blocks above it.
        {"<table> <caption id=x>A <b>b</b></caption> <colgroup> <col class=r /> <col span=2> </colgroup>"
         "<colgroup><col></colgroup><thead><tr><th>x</th></tr></thead><tr><td>y</td></tr></table><table><col><tr>"
         "<td>z</table><article><figure><div><p>w</p></section></article>v",
         "<table> <caption id=\"x\">A <b>b</b></caption> <colgroup> <col class=\"r\" /> <col span=\"2\" /> </colgroup>"
         "<colgroup><col /></colgroup><thead><tr><th>x</th></tr></thead><tbody><tr><td>y</td></tr></tbody></table>"
         "<table><colgroup><col /></colgroup><tbody><tr><td>z</td></tr></tbody></table><article><figure><div><p>w</p>"
         "</div></figure></article>v"},
        // A value's end quote may start the next name at once, which may hold quotes: no name a page means.
        {"<img alt=\"a \"here's to \"the\" ones\", x\" src=\"y\"><a href=\"x\"onclick=\"y\"title=t>z</a>",
         "<img alt=\"a \" to=\"\" src=\"y\" /><a href=\"x\" title=\"t\">z</a>"},
        // SVG's elements the parser does not know, with attributes in its mixed case.
        {"<a href=x><svg class=\"c\" viewbox=\"0 0 1 1\" role=img><use xlink:href=\"#icon\"></use><g><path d=\"M0 0\"/>"
         "<animate attributeName=href values=\"javascript:x\"/></g></svg></a><svg/>",
         "<a href=\"x\"><svg class=\"c\" viewBox=\"0 0 1 1\" role=\"img\"><use xlink:href=\"#icon\"/><g><path d=\"M0 "
         "0\"/>"
         "<animate attributeName=\"href\"/></g></svg></a><svg/>"},
        // A whole document's html, head and body tags go wherever they stand; what follows them is the body's.
        {"<html lang=en><head><meta charset=utf-8></head><body class=x><p>a</body>\n<b>b</b></html> c",
         "<meta charset=\"utf-8\" /><p>a\n<b>b</b> c</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkupQuickly(c.html, false), c.safe);
        EXPECT_EQ(removingActiveMarkupByParsing(c.html, false), c.safe);
        EXPECT_EQ(removingActiveMarkupQuickly(c.html, true), removingActiveMarkupByParsing(c.html, true));
    }
    // Every block it takes closes an open paragraph, and its end tag the paragraph inside it; every other element it
    // takes stays inside the paragraph.
    for (const std::string name : {"address", "article", "aside",  "blockquote", "details", "div",   "dl", "figcaption",
                                   "figure",  "footer",  "header", "hgroup",     "main",    "nav",   "ol", "section",
                                   "summary", "ul",      "h1",     "h6",         "pre",     "center"}) {
        const std::string html = "<p>a<" + name + ">b<p>c</" + name + ">d";
        const std::string tree = "<p>a</p><" + name + ">b<p>c</p></" + name + ">d";
        EXPECT_EQ(removingActiveMarkupQuickly(html, false), tree) << name;
        EXPECT_EQ(removingActiveMarkupByParsing(html, false), tree) << name;
    }
    for (const std::string name :
         {"a",   "b",    "big",  "code",  "em",   "font", "i",    "s",    "small", "strike", "strong",
          "tt",  "u",    "abbr", "audio", "bdi",  "bdo",  "cite", "data", "del",   "dfn",    "ins",
          "kbd", "mark", "q",    "samp",  "span", "sub",  "sup",  "time", "var",   "video"}) {
        const std::string html = "<p>a<" + name + ">b</" + name + ">c</p>";
        EXPECT_EQ(removingActiveMarkupQuickly(html, false), html) << name;
        EXPECT_EQ(removingActiveMarkupByParsing(html, false), html) << name;
    }
}

// A parser's work grows with the depth of the open elements and the square of a tag's attributes; the markup it is
// given keeps both bounded, so a page of a few hundred kilobytes cannot hold a refresh for minutes.
TEST(SafeMarkup, DeepAndWideMarkupIsBounded) {
    const auto count = [](const std::string& text, std::string_view what) {
        std::size_t found = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++found;
        return found;
    };
    std::string deep;
    for (int k = 0; k < 20000; ++k)
        deep += "<div><b><div></b><span>";
    const auto flattened = removingActiveMarkup(deep + "end");
    EXPECT_LE(count(flattened, "<div>"), kBoundedDepth);
    EXPECT_NE(flattened.find("end"), std::string::npos);

    std::string wide = "<p";
    for (int k = 0; k < 20000; ++k)
        wide += " a" + std::to_string(k) + "=v";
    const auto trimmed = removingActiveMarkup(wide + " title=t>x</p>");
    EXPECT_EQ(count(trimmed, "=\"v\""), kBoundedAttributes);
    EXPECT_EQ(trimmed.substr(0, 12), "<p a0=\"v\" a1");

    // A page past the size the parser takes at once is cleaned in pieces cut where nothing is open: every piece
    // whole, and nothing of it left unchecked.
    std::string large;
    const std::string paragraph = "<p>Some <b>text</b> &amp; more</p>";
    while (large.size() < 3 * kBoundedPiece)
        large += paragraph;
    const auto pieces = removingActiveMarkup(large + "<img src=x onerror=alert(1)><p>end");
    EXPECT_EQ(count(pieces, "<p>Some <b>text</b> &amp; more</p>"), large.size() / paragraph.size());
    EXPECT_EQ(pieces.find("onerror"), std::string::npos);
    EXPECT_TRUE(pieces.ends_with("<img src=\"x\" /><p>end</p>"));

    // Real nesting well inside the bound keeps every element.
    std::string nested;
    for (int k = 0; k < 100; ++k)
        nested += "<blockquote><span>";
    EXPECT_EQ(count(removingActiveMarkup(nested), "<blockquote>"), 100u);
}

} // namespace
} // namespace tarvel
