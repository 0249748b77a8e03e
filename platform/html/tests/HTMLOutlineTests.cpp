#include <gtest/gtest.h>

#include "platform/html/HTMLOutline.h"

namespace tarvel {
namespace {

using Kind = HTMLOutline::Block::Kind;
using Block = HTMLOutline::Block;

std::string dump(const HTMLOutline& outline) {
    std::string out;
    for (const auto& b : outline.blocks) {
        out += std::to_string(int(b.kind)) + "/" + std::to_string(b.level) + " [" + b.text + "]";
        for (const auto& l : b.links)
            out += " <" + l.text + "|" + l.href + ">";
        out += "\n";
    }
    return out;
}

TEST(HTMLOutline, ReadsBlocksInOrderWithTheirKindsAndLinks) {
    struct Case {
        std::string_view html;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"<h2>Title</h2><p>One <a href=\"https://a.example/x?a=1&amp;b=2\">link</a> here.</p><p>Two</p>",
         {{Kind::heading, 2, "Title", {}},
          {Kind::paragraph, 0, "One link here.", {{"link", "https://a.example/x?a=1&b=2"}}},
          {Kind::paragraph, 0, "Two", {}}}},
        // Text outside any element, white space collapsed, references decoded, inline markup read through.
        {"  Plain\n\n  text &amp; <b>bold</b><br>next ", {{Kind::paragraph, 0, "Plain text & bold next", {}}}},
        {"<ul><li>a</li><li>b <i>c</i></li></ul><blockquote><p>q</p></blockquote>",
         {{Kind::listItem, 0, "a", {}}, {Kind::listItem, 0, "b c", {}}, {Kind::quote, 0, "q", {}}}},
        {"<pre>  x = 1\n  y = 2\n</pre>", {{Kind::preformatted, 0, "  x = 1\n  y = 2", {}}}},
        // An image stands by its alt text; without one it says nothing; a linked one names its link.
        {"<p>before<img src=a.png alt=\"A cat\">after</p><img src=b.png><a href=/c><img alt=Home></a>",
         {{Kind::paragraph, 0, "before", {}},
          {Kind::image, 0, "A cat", {}},
          {Kind::paragraph, 0, "after", {}},
          {Kind::paragraph, 0, "Home", {{"Home", "/c"}}}}},
        // What the page never shows as text.
        {"<script>var a = '<p>no</p>';</script><style>p{}</style><!-- <p>c</p> --><template><p>t</p></template>ok",
         {{Kind::paragraph, 0, "ok", {}}}},
        // A link without words is named by its title, else its address; one without an address is no link.
        {"<p><a href=\"/t\" title=\"Top\"></a><a href=\"/u\"> </a><a name=x>anchor</a></p>",
         {{Kind::paragraph, 0, "anchor", {{"Top", "/t"}, {"/u", "/u"}}}}},
        // Broken markup: a stray "<", an unclosed element, an attribute holding ">", a heading left open.
        {"a < b <p title=\"x>y\">c<h1>Head",
         {{Kind::paragraph, 0, "a < b", {}}, {Kind::paragraph, 0, "c", {}}, {Kind::heading, 1, "Head", {}}}},
        {"<SCRIPT>never closed <p>x</p>", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        const auto outline = HTMLOutline::of(c.html);
        EXPECT_EQ(outline.blocks, c.blocks) << dump(outline);
    }
}

TEST(HTMLOutline, ALinkAcrossBlocksIsALinkInEach) {
    const auto outline = HTMLOutline::of("<a href=\"/x\"><h3>Heading</h3><p>Summary</p></a>");
    ASSERT_EQ(outline.blocks.size(), 2u) << dump(outline);
    EXPECT_EQ(outline.blocks[0], (Block{Kind::heading, 3, "Heading", {{"Heading", "/x"}}}));
    EXPECT_EQ(outline.blocks[1], (Block{Kind::paragraph, 0, "Summary", {{"Summary", "/x"}}}));
}

TEST(HTMLOutline, APageLargerThanAnyoneWalksKeepsItsFirstBlocks) {
    std::string html;
    for (std::size_t i = 0; i < HTMLOutline::kMaximumBlocks + 10; ++i)
        html += "<p>" + std::to_string(i) + "</p>";
    const auto outline = HTMLOutline::of(html);
    ASSERT_EQ(outline.blocks.size(), HTMLOutline::kMaximumBlocks);
    EXPECT_EQ(outline.blocks.back().text, std::to_string(HTMLOutline::kMaximumBlocks - 1));
}

} // namespace
} // namespace tarvel
