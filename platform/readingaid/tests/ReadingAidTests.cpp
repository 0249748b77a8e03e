#include <string>

#include <gtest/gtest.h>

#include "platform/readingaid/ReadingAid.h"

namespace tarvel::platform {
namespace {

TEST(ReadingAidTest, WordsSplitAcrossPunctuationAndScripts) {
    const ReadingAidOptions options{.fixation = 1, .saccade = 1, .opacity = 100};
    struct Case {
        const char *input, *expected;
    } cases[] = {
        {"Hello, world!", "<b>Hell</b>o, <b>worl</b>d!"},
        {"a-b", "<b>a</b>-<b>b</b>"},
        {"don't stop", "<b>don'</b>t <b>sto</b>p"}, // an apostrophe joins the word,
        {"2024 was", "2024 <b>wa</b>s"},
        {"Привет мир", "<b>Прив</b>ет <b>ми</b>р"},
        {"mañana", "<b>maña</b>na"},
        {"e\xCC\x81t\xC3\xA9", "<b>e\xCC\x81t</b>\xC3\xA9"}, // a combining accent stays with its letter
        {"  ", "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readingAidHTML(c.input, options), c.expected) << c.input;
}

TEST(ReadingAidTest, FixationSetsTheShareAndSaccadeTheWordsBolded) {
    struct Case {
        int characters, fixation, bold;
    } shares[] = {
        {10, 1, 7}, {10, 2, 6}, {10, 3, 5}, {10, 4, 4}, {10, 5, 3},
        {1, 5, 1},  {2, 1, 2},  {4, 5, 1},  {10, 0, 7}, {10, 9, 3},
    };
    for (const auto& c : shares)
        EXPECT_EQ(readingAidBoldLength(c.characters, c.fixation), c.bold) << c.characters << " at " << c.fixation;

    EXPECT_EQ(readingAidHTML("reading words", {.fixation = 5}), "<b>re</b>ading <b>wo</b>rds");
    EXPECT_EQ(readingAidHTML("one two three four", {.fixation = 1, .saccade = 2}), "<b>on</b>e two <b>thre</b>e four");
    EXPECT_EQ(readingAidHTML("one <i>two</i> three", {.saccade = 3}), "<b>on</b>e <i>two</i> three")
        << "the count runs on across elements";
    EXPECT_EQ(readingAidHTML("word", {.opacity = 85}), "<b style=\"opacity:0.85\">wor</b>d");
}

TEST(ReadingAidTest, MarkupEntitiesAndVerbatimElementsStayIntact) {
    const ReadingAidOptions options;
    struct Case {
        const char *input, *expected;
    } cases[] = {
        {"<a href=\"x\" title='big > small'>link text</a>",
         "<a href=\"x\" title='big > small'><b>lin</b>k <b>tex</b>t</a>"},
        {"Tom &amp; Jerry", "<b>To</b>m &amp; <b>Jerr</b>y"},
        {"caf&eacute; &#233;t&#xE9;", "<b>ca</b>f&eacute; &#233;<b>t</b>&#xE9;"},
        {"AT&T rocks", "<b>AT</b>&<b>T</b> <b>rock</b>s"},
        {"<p>Hi</p><script>var word = 1;</script><STYLE>p { color: red }</STYLE>",
         "<p><b>Hi</b></p><script>var word = 1;</script><STYLE>p { color: red }</STYLE>"},
        {"<pre>keep this</pre> after", "<pre>keep this</pre> <b>afte</b>r"},
        {"<!-- a comment --> text", "<!-- a comment --> <b>tex</b>t"},
        {"<img alt=\"alt text\"/>", "<img alt=\"alt text\"/>"},
        {"<b>bold</b>", "<b><b>bol</b>d</b>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readingAidHTML(c.input, options), c.expected) << c.input;
}

TEST(ReadingAidTest, PlainTextIsEscapedBeforeBolding) {
    EXPECT_EQ(readingAidHTML("x < y & <b>z</b>", {}, true),
              "<b>x</b> &lt; <b>y</b> &amp; &lt;<b>b</b>&gt;<b>z</b>&lt;/<b>b</b>&gt;");
}

} // namespace
} // namespace tarvel::platform
