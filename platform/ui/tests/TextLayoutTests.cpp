#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/tests/Canvas.h"

namespace tarvel::ui {
namespace {

std::shared_ptr<const Font> textFont() {
    static const auto font = Font::system(13, FontWeight::regular);
    return font;
}

// The counts of the lines the text breaks into at the width.
std::vector<std::size_t> lineCounts(const TextLayout& layout, double width) {
    std::vector<std::size_t> counts;
    for (std::size_t index = 0; index < layout.length() && counts.size() < 1000;) {
        const std::size_t count = layout.suggestLineBreak(index, width);
        counts.push_back(count);
        index += count;
    }
    return counts;
}

TEST(TextLayout, CountsInUtf16UnitsAndBreaksAtEveryHardLineBreak) {
    struct LayoutCase {
        std::string text;
        double width;
        std::vector<std::size_t> counts;
    };
    const LayoutCase cases[] = {
        {"one\ntwo", 500, {4, 3}},
        {"one\n\ntwo\n", 500, {4, 1, 4}},
        {"one\r\ntwo", 500, {5, 3}},
        // é is one unit, the emoji two (a surrogate pair), the line feed ends the first line.
        {"caf\xC3\xA9 \xF0\x9F\x98\x80\nx", 500, {8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout layout(c.text, *textFont());
        EXPECT_EQ(lineCounts(layout, c.width), c.counts);
        EXPECT_EQ(layout.suggestLineBreak(layout.length(), c.width), 0u) << "nothing after the end";
    }
}

TEST(TextLayout, WrapsBetweenWordsAndInsideAWordOnlyWhenItAloneIsTooWide) {
    const TextLayout layout("alpha beta gamma", *textFont());
    const double gamma = TextLayout("gamma", *textFont()).widestLineWidth(); // the widest word
    // The space stays at the end of the line it follows.
    EXPECT_EQ(lineCounts(layout, gamma + 1), (std::vector<std::size_t>{6, 5, 5}));

    const TextLayout word("abcdefghijklmnopqrstuvwxyz", *textFont());
    const auto counts = lineCounts(word, 40);
    ASSERT_GT(counts.size(), 1u);
    for (std::size_t i = 0, index = 0; i < counts.size(); index += counts[i], ++i)
        EXPECT_LE(word.line(index, counts[i]).width(), 40.5) << "line " << i;
}

TEST(TextLayout, TheFittingWidthIsTheNarrowestThatKeepsTheSameLines) {
    // Spaces at breaks and at the end, a hard line break, a word wider than the width, a right-to-left title.
    const std::string texts[] = {
        "alpha beta gamma delta epsilon",
        "Expanding Indications for Cochlear Implantation - An Update ",
        "Kaartverkoop FC Twente - FC Utrecht\nQuinten Timber traint mee",
        "White space before a line break does not hang \nbut one  at  a  break  does, and at the end  ",
        "abcdefghijklmnopqrstuvwxyz0123456789 end",
        "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
    };
    for (const auto& text : texts) {
        for (const double width : {60.0, 97.0, 150.0, 233.0}) {
            SCOPED_TRACE(testing::Message() << text << " at " << width);
            const TextLayout layout(text, *textFont());
            const auto lines = lineCounts(layout, width);
            const double fits = layout.fittingWidth(width);
            EXPECT_EQ(fits, std::ceil(fits)) << "whole points";
            EXPECT_LE(fits, width);
            const TextLayout again(text, *textFont());
            EXPECT_EQ(lineCounts(again, fits), lines);
            EXPECT_NE(lineCounts(again, fits - 1), lines) << "a point less breaks otherwise";
        }
    }
    EXPECT_EQ(TextLayout("", *textFont()).fittingWidth(100), 0);
    EXPECT_EQ(TextLayout("abc ", *textFont()).fittingWidth(100), TextLayout("abc", *textFont()).fittingWidth(100))
        << "white space at the text's end hangs over the width";
}

TEST(TextLayout, AWidthOfZeroOrBelowStillAdvancesByOneCharacter) {
    // "e" with a combining acute is two units but one character; a break never splits it.
    const TextLayout layout("ae\xCC\x81z", *textFont());
    for (const double width : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(lineCounts(layout, width), (std::vector<std::size_t>{1, 2, 1}));
    }
    EXPECT_EQ(layout.characterCount(), 3u);
}

TEST(TextLayout, AStartInsideALineLaysTheRestOutOnItsOwn) {
    const TextLayout layout("alpha beta gamma", *textFont());
    EXPECT_EQ(layout.suggestLineBreak(2, 1000), 14u);
}

TEST(TextLayout, TruncatesTheRestWithAnEllipsisWithinTheWidth) {
    const TextLayout layout("The quick brown fox jumps over the lazy dog\nand more", *textFont());
    const double full = layout.line(0, 43).width();
    for (const auto truncation :
         {TextLayout::Truncation::end, TextLayout::Truncation::start, TextLayout::Truncation::middle}) {
        const auto cut = layout.truncatedLine(4, 80, truncation);
        ASSERT_TRUE(cut.has_value());
        EXPECT_LE(cut->width(), 80.5);
        EXPECT_GT(cut->width(), 40) << "as much text as fits, not only the ellipsis";
        EXPECT_LT(cut->width(), full);
    }
    EXPECT_FALSE(layout.truncatedLine(0, 1, TextLayout::Truncation::end).has_value()) << "not even the ellipsis fits";
    EXPECT_FALSE(layout.truncatedLine(0, 0, TextLayout::Truncation::end).has_value());
}

TEST(TextLayout, FlushOffsetsLeaveTrailingWhiteSpaceOut) {
    const TextLayout spaced("ab   ", *textFont());
    const TextLayout bare("ab", *textFont());
    const auto spacedLine = spaced.line(0, spaced.length());
    const auto bareLine = bare.line(0, bare.length());
    EXPECT_GT(spacedLine.width(), bareLine.width());
    EXPECT_NEAR(spacedLine.penOffsetForFlush(1, 100), 100 - bareLine.width(), 0.01);
    EXPECT_NEAR(spacedLine.penOffsetForFlush(0.5, 100), (100 - bareLine.width()) / 2, 0.01);
    EXPECT_EQ(bareLine.penOffsetForFlush(1, 1), 0) << "never below 0 for a line wider than the space";
}

TEST(TextLayout, SetsTextNotMarkupAndSurvivesBrokenUtf8) {
    const TextLayout markup("<b>x</b>", *textFont());
    EXPECT_EQ(markup.length(), 8u);
    EXPECT_GT(markup.widestLineWidth(), 3 * TextLayout("x", *textFont()).widestLineWidth());

    const TextLayout broken(std::string("a\xFF\0b", 4), *textFont());
    EXPECT_EQ(broken.text(), "a\xEF\xBF\xBD\xEF\xBF\xBD"
                             "b");
    EXPECT_EQ(broken.length(), 4u);
}

// At most maxLines lines in all, however many paragraphs share them: nothing is drawn below the last line.
TEST(TextLayout, DrawsAtMostTheLinesAskedForAcrossParagraphs) {
    struct Case {
        const char* text;
        std::size_t drawn;
        bool truncated;
    };
    const Case cases[] = {
        {"Several words in one paragraph that wrap into many lines at this narrow width", 3, true},
        {"Two words and more\nthen another line\nand a third paragraph\nand a fourth one", 3, true},
        {"One\nTwo", 2, false},
    };
    const double line = textFont()->lineHeight();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Canvas canvas;
        const auto drawn =
            TextLayout(c.text, *textFont()).drawLines(canvas.context, Rect(0, 0, 90, 100), Color::black(), 3);
        EXPECT_EQ(drawn.count, c.drawn);
        EXPECT_EQ(drawn.truncated, c.truncated);
        int below = 0;
        for (int y = static_cast<int>(std::ceil(3 * line)) + 1; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                below += canvas.alphaAt(x, y) > 0 ? 1 : 0;
        EXPECT_EQ(below, 0) << "ink below the third line";
    }
}

TEST(TextLayout, WidestLineOfAnUnconstrainedLayout) {
    const double longer = TextLayout("a longer line", *textFont()).widestLineWidth();
    EXPECT_NEAR(TextLayout("short\na longer line\nmid", *textFont()).widestLineWidth(), longer, 0.01);
}

TEST(TextLayout, ParagraphDirectionFromTheFirstStrongCharacter) {
    using Direction = TextLayout::Direction;
    const std::pair<std::string, Direction> cases[] = {
        {"Hello", Direction::leftToRight},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Direction::rightToLeft},         // Hebrew
        {"\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", Direction::rightToLeft}, // Arabic
        {"12 \xD7\xA9\xD7\x9C abc", Direction::rightToLeft},
        {"12 abc \xD7\xA9\xD7\x9C", Direction::leftToRight},
        {"123 ...", Direction::neutral},
    };
    for (const auto& [text, direction] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextLayout::paragraphDirection(text), direction);
    }
}

// Pango's own lines at the width, walked as suggestLineBreak gives them, and their fitting width.
TextLayout::Wrap laidOutAt(const std::string& text, const Font& font, double width) {
    const TextLayout layout(text, font);
    TextLayout::Wrap wrap;
    for (std::size_t index = 0; index < layout.length(); ++wrap.lines)
        index += layout.suggestLineBreak(index, width);
    wrap.fittingWidth = layout.fittingWidth(width);
    return wrap;
}

TEST(TextLayoutWrapWithoutShaping, BreaksAsPangoDoesAtEveryWidthOrLeavesItToPango) {
    enum class Expect { answers, declines, either };
    struct BreakCase {
        std::string text;
        Expect expect;
    };
    const BreakCase cases[] = {
        {"", Expect::answers},
        {"Short", Expect::answers},
        {"Spaces hang at the end of a line, and the last one of the text too  ", Expect::answers},
        {"one\ntwo words\r\nthree words here\n\nfour\n", Expect::answers},
        {"\n", Expect::answers},
        {"Supercalifragilisticexpialidocious words, long ones broken inside", Expect::answers},
        {"https://inessential.com/2017/06/08/the_ios_11_beta_and_apis_that_are_no_longer_there", Expect::answers},
        // A kerned hyphen before a break, which Pango measures shaped again.
        {"Virgin Mobile Partners With Apple to Go iPhone-Only With $1 Service", Expect::answers},
        {"Link: Self-Driving Cars vs. Fixed-Gear Bikes", Expect::answers},
        {"Caf\xC3\xA9 cre\xCC\x80me bru\xCC\x82le\xCC\x81"
         "e, na\xC3\xAFve co\xC3\xB6peration",
         Expect::answers},
        {"10\xC2\xA0km from the station\xC2\xA0\xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x98\x85",
         Expect::answers},
        {"\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
         "\xD0\xBC\xD0\xB8\xD1\x80",
         Expect::either}, // Greek then Cyrillic: one run or two
        {"\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\xA9\xE6\xB0\x97\xE3\x81\xAF\xE6\x99\xB4\xE3\x82\x8C\xE3\x80\x81"
         "\xE6\x98\x8E\xE6\x97\xA5\xE3\x81\xAF\xE9\x9B\xA8",
         Expect::either}, // Japanese: answered where a font has its glyphs
        {"Launch day \xF0\x9F\x9A\x80 at last \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80", Expect::declines},
        {"Tokyo \xE6\x9D\xB1\xE4\xBA\xAC weather", Expect::declines},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D and more words", Expect::declines},
        {"Read \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 in the middle", Expect::declines},
        {"Column\tvalue after a tab", Expect::declines},
        {"Donau\xC2\xAD"
         "dampf\xC2\xAD"
         "schiff\xC2\xAD"
         "fahrt",
         Expect::declines},
        {"one line\xE2\x80\xA8separated", Expect::declines},
    };
    const auto font = Font::system(13, FontWeight::medium);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout layout(c.text, *font);
        const int widest = static_cast<int>(std::ceil(layout.widestLineWidth()));
        int answered = 0;
        for (int width = 0; width <= widest + 2; ++width) {
            const auto wrap = layout.wrapWithoutShaping(width);
            if (!wrap)
                continue;
            ++answered;
            const auto expected = laidOutAt(c.text, *font, width);
            EXPECT_EQ(wrap->lines, expected.lines) << "lines at " << width;
            EXPECT_EQ(wrap->fittingWidth, expected.fittingWidth) << "fitting width at " << width;
        }
        const auto unwrapped = layout.wrapWithoutShaping(std::numeric_limits<double>::infinity());
        if (unwrapped) {
            const auto expected = laidOutAt(c.text, *font, std::numeric_limits<double>::infinity());
            EXPECT_EQ(unwrapped->lines, expected.lines);
            EXPECT_EQ(unwrapped->fittingWidth, expected.fittingWidth);
        }
        if (c.expect == Expect::answers) {
            // Narrower widths may break a word inside it, which is Pango's to lay out.
            EXPECT_TRUE(unwrapped);
            EXPECT_TRUE(layout.wrapWithoutShaping(widest)) << "at the text's own width";
        } else if (c.expect == Expect::declines) {
            EXPECT_FALSE(unwrapped);
            EXPECT_EQ(answered, 0);
        }
    }
}

} // namespace
} // namespace tarvel::ui
