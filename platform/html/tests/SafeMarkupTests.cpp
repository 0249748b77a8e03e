#include <string>

#include <gtest/gtest.h>

#include "platform/html/SafeMarkup.h"

namespace tarvel {
namespace {

TEST(SafeMarkup, DropsHandlersAndActiveAddresses) {
    struct Case {
        std::string html;
        std::string safe;
    };
    const Case cases[] = {
        {"<img src=x onerror=alert(1)>", "<img src=x>"},
        {"<p ONCLICK='a()' class=\"k\">x</p>", "<p class=\"k\">x</p>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\" JaVaScRiPt:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"jav&#x61;script&colon;x\">x</a>", "<a>x</a>"},
        {"<a href=\"&#106avascript:x\">x</a>", "<a>x</a>"}, // a browser takes a numeric reference without ";"
        {"<a href=\"java&Tab;script:x\">x</a>", "<a>x</a>"},
        {"<a href='java\nscript:x'>x</a>", "<a>x</a>"},
        {"<form action=vbscript:x><button formaction=javascript:y>", "<form><button>"},
        {"<iframe src=\"data:text/html,<b>\"></iframe>", "<iframe></iframe>"},
        {"<a/onmouseover=x href=/ok>", "<a href=/ok>"},
        // However long the run of spaces and controls a browser strips before the scheme.
        {"<a href=\"" + std::string(54, ' ') + "javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"" + std::string(500, '\x01') + "javascript:alert(1)\">x</a>", "<a>x</a>"},
        {"<a href=\"" + std::string(40, ' ') + std::string(40, '\t') + "&#32;&NewLine;javascript:x\">x</a>",
         "<a>x</a>"},
        {"<svg><a xlink:href=\"javascript:alert(1)\"><text>x</text></a></svg>", "<svg><a><text>x</text></a></svg>"},
        {"<svg><a href=\" javascript:alert(1)\">x</a></svg>", "<svg><a>x</a></svg>"},
        {"<iframe srcdoc=\"&lt;script&gt;alert(1)&lt;/script&gt;\"></iframe>", "<iframe></iframe>"},
        {"<form><input type=submit formaction=\"  javascript:x\"></form>", "<form><input type=submit></form>"},
        // What stays exactly as written.
        {"<img src=\"data:image/png;base64,AA\" alt='on'>", "<img src=\"data:image/png;base64,AA\" alt='on'>"},
        {"<a href=\"https://x/javascript:\" title=onload>t</a>",
         "<a href=\"https://x/javascript:\" title=onload>t</a>"},
        {"<svg><a xlink:href=\"https://x/\">x</a></svg>", "<svg><a xlink:href=\"https://x/\">x</a></svg>"},
        {"<P  data-on=1 >a &amp; b</P >", "<P  data-on=1 >a &amp; b</P >"},
        {"x < y and <3 </>", "x < y and <3 </>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkup(c.html), c.safe);
    }
}

TEST(SafeMarkup, TheArticleFormAlsoDropsEmbeddingAndDocumentTags) {
    struct Case {
        std::string_view html;
        std::string_view safe;
    };
    const Case cases[] = {
        {"<object data=x.swf><p>Fallback</p></object>", "<p>Fallback</p>"},
        {"a<embed src=x.swf>b", "ab"},
        {"<FORM method=post action=https://x/><input name=q></form >", "<input name=q>"},
        {"<meta http-equiv=refresh content=\"0;url=https://x/\"><base href=https://x/><link rel=stylesheet href=y>",
         ""},
        // Still the active markup too, and names that only begin like the dropped ones stay.
        {"<script>x</script><img src=a onerror=b><linkage>t</linkage><objects>",
         "<img src=a><linkage>t</linkage><objects>"},
        {"<a title=\"<object>\">x</a>", "<a title=\"<object>\">x</a>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveAndEmbeddingMarkup(c.html), c.safe);
    }
    EXPECT_EQ(removingActiveMarkup("<object data=x></object>"), "<object data=x></object>");
}

TEST(SafeMarkup, ReadsTagsAsABrowserDoes) {
    struct Case {
        std::string_view html;
        std::string_view safe;
    };
    const Case cases[] = {
        // A ">" inside a quoted value does not end the tag, so the handler after it is still an attribute.
        {"<img alt=\">\" onerror=\"x()\" src=a>", "<img alt=\">\" src=a>"},
        // Comments end where a browser ends them, and what follows is read as markup.
        {"<!-- a --!><img onerror=x>", "<!-- a --!><img>"},
        {"<!--><img onerror=x>-->", "<!--><img>-->"},
        {"<!-- <img onerror=x> -->", "<!-- <img onerror=x> -->"},
        // Raw text cannot turn into tags in any context; its end tag is read normally.
        {"<textarea><img onerror=x></textarea><b onclick=y>", "<textarea>&lt;img onerror=x></textarea><b>"},
        {"<svg><![CDATA[x]]><img onerror=x>", "<svg>&lt;![CDATA[x]]><img>"},
        {"<title>a</titlex><b></title>", "<title>a&lt;/titlex>&lt;b></title>"},
        // Scripts go whole, wherever the parse let them through.
        {"a<script src=x>alert(1)</script >b", "ab"},
        {"a<SCRIPT>never ends", "a"},
        // A NUL in a name is U+FFFD to a browser, and so it is written: names are judged as a browser reads them.
        {std::string_view("<scr\0ipt>x()</script>b", 22), "<scr\uFFFDipt>x()</script>b"},
        {std::string_view("<img o\0nerror=x() s\0rc=a>", 25), "<img o\uFFFDnerror=x() s\uFFFDrc=a>"},
        {std::string_view("<i\0frame src=a>", 15), "<i\uFFFDframe src=a>"},
        {std::string_view("<a title=\"a\0b\">", 15), std::string_view("<a title=\"a\0b\">", 15)},
        // A NUL standing alone for a name: without it the "=" would start a name and the quote open none, and
        // what the quoted value holds would become a handler.
        {std::string_view("<img \0='x\" onerror=alert(1)//'>", 31), "<img \uFFFD='x\" onerror=alert(1)//'>"},
        {std::string_view("\x01<i/\0= on", 9), "\x01<i/\uFFFD= on"},
        // "/" and "=" inside names, values a browser reads unquoted, and the same name twice.
        {"<img/src=a/onerror=b>", "<img/src=a/onerror=b>"},
        {"<img src=a/ onerror=b>", "<img src=a/>"},
        {"<a =onclick=x ==y>t</a>", "<a =onclick=x ==y>t</a>"},
        {"<a href=x\"onclick=y>t</a>", "<a href=x\"onclick=y>t</a>"},
        {"<a title=\"x\"onclick=y href='a'onmouseover=z>t</a>", "<a title=\"x\" href='a'>t</a>"},
        {"<a href=/ok href=javascript:x>t</a>", "<a href=/ok>t</a>"},
        // SVG animation setting a link's address.
        {"<svg><animate attributeName=\"href\" values=\"javascript:alert(1)\"/></svg>",
         "<svg><animate attributeName=\"href\"/></svg>"},
        {"<svg><set attributeName=xlink:href to=' javascript:x'/><animate values=\"#a;javascript:b\"/></svg>",
         "<svg><set attributeName=xlink:href/><animate/></svg>"},
        {"<svg><animate attributeName=x values=\"0;1;0.5\" from=0 to=1 by=2/></svg>",
         "<svg><animate attributeName=x values=\"0;1;0.5\" from=0 to=1 by=2/></svg>"},
        {"<object data=\"javascript:x\"></object><object data=movie.mp4></object>",
         "<object></object><object data=movie.mp4></object>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(removingActiveMarkup(c.html), c.safe);
    }
}

} // namespace
} // namespace tarvel
