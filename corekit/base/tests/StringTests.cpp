#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/String.h"
#include "corekit/base/tests/Picture.h"
#include "feeds/CoreFeedParser.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/html/HTMLContent.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::corekit {
namespace {

using test::Picture;
using ui::Rect;

constexpr char kHebrew[] = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"; // shalom olam
constexpr char kArabic[] =
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85"; // marhaba
                                                                                                         // bil-alam

std::shared_ptr<const ui::Font> font(double size = 13) {
    return ui::Font::system(size, ui::FontWeight::regular);
}

// The system font at the first size whose line is the given number of points high.
std::shared_ptr<const ui::Font> fontWithLineHeight(double lineHeight) {
    for (double size = 8; size < 30; size += 0.25)
        if (auto made = font(size); made->lineHeight() == lineHeight)
            return made;
    ADD_FAILURE() << "no size has a line height of " << lineHeight;
    return font();
}

const std::string kLongText = "The quick brown fox jumps over the lazy dog while the cat watches from the fence and "
                              "the farmer counts his sheep one by one until the sun goes down";

TEST(StringHeight, CountsWrappedLinesTimesTheLineHeight) {
    const auto f = font();
    const double line = f->lineHeight();
    const double raw = f->ascender() + f->descender();
    EXPECT_EQ(String::height("", *f, 200), 0);
    EXPECT_EQ(String::height("Inbox", *f, 200), line);
    EXPECT_EQ(String::height("one\ntwo\nthree", *f, 200), 3 * line);
    EXPECT_EQ(String::height("Inbox", *f, 200, 2.4), std::ceil(raw / 1.2 * 2.4));
    const double wrapped = String::height(kLongText, *f, 150);
    EXPECT_GT(wrapped, 3 * line);
    EXPECT_EQ(std::fmod(wrapped, line), 0);
    // A width of 0 puts one character on each line and still ends.
    EXPECT_EQ(String::height("abc", *f, 0), 3 * line);
}

TEST(StringHeight, MeasuresAlikeOnAnyThread) {
    const auto f = font();
    std::vector<std::string> texts;
    for (int i = 1; i <= 40; ++i)
        texts.push_back(kLongText.substr(0, static_cast<std::size_t>(i) * 4));
    std::vector<double> expected;
    for (const auto& text : texts)
        expected.push_back(String::height(text, *f, 120));
    std::vector<std::vector<double>> measured(4);
    std::vector<std::thread> threads;
    for (auto& results : measured)
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round)
                for (const auto& text : texts)
                    results.push_back(String::height(text, *f, 120));
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& results : measured)
        for (std::size_t i = 0; i < results.size(); ++i)
            ASSERT_EQ(results[i], expected[i % texts.size()]) << texts[i % texts.size()];
}

TEST(StringDraw, TheRectangleHoldsRoundedLineCounts) {
    const auto f = fontWithLineHeight(17);
    Picture picture(300, 100);
    struct LinesCase {
        double height;
        double used;
    };
    // 40 / 17 = 2.35 holds 2 lines, 43 / 17 = 2.53 holds 3; under half a line holds none.
    for (const auto& c : {LinesCase{40, 34}, LinesCase{43, 51}, LinesCase{8, 0}, LinesCase{9, 17}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(String::draw(kLongText, Rect(0, 0, 150, c.height), *f).size.height, c.used);
    }
    EXPECT_EQ(String::draw(kLongText, Rect(0, 0, 150, 400), *f, std::nullopt, 2).size.height, 34) << "maxLines";
    EXPECT_EQ(String::draw("", Rect(0, 0, 150, 40), *f).size.height, 0);
}

TEST(StringDraw, WithoutAContextNothingIsDrawn) {
    const Rect used = String::draw("Inbox", Rect(5, 6, 150, 40), *font());
    EXPECT_EQ(used, Rect(5, 6, 150, 0));
    EXPECT_EQ(String::draw("Inbox", Rect(5, 6, 150, 40), *font(), ui::Color::black(), *font(), ui::Color::black()),
              Rect(5, 6, 150, 0));
}

TEST(StringDraw, TheLastLineEndsWithAnEllipsisUnlessItEndsAtALineFeed) {
    // 2.4 line heights allow two lines; the rightmost ink of the second one tells "…" (dots on the baseline only)
    // from a letter.
    const auto f = font(20);
    const double line = f->lineHeight();
    struct EllipsisCase {
        std::string text;
        bool ellipsis;
    };
    const EllipsisCase cases[] = {
        {"Alpha\nBeta gamma delta epsilon zeta eta theta", true},
        {"Alpha beta gamma delta epsilon zeta eta theta iota", true},
        {"Alpha\nBeta\nGamma delta", false},
        {"Alpha\nBeta", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Picture picture(220, 80);
        const Rect used = String::draw(c.text, Rect(10, 0, 200, line * 2.4), *f, ui::Color::black());
        EXPECT_EQ(used.size.height, 2 * line);
        const auto secondLine = picture.inkBounds(Rect(0, line, 220, line));
        ASSERT_TRUE(secondLine.has_value());
        const double baseline = std::round(f->ascender()) + line;
        // The right end of the line: dots reach no higher than a few points above the baseline.
        const auto rightEnd = picture.inkBounds(Rect(secondLine->maxX() - 4, line, 4, line));
        ASSERT_TRUE(rightEnd.has_value());
        EXPECT_EQ(rightEnd->minY() > baseline - 5, c.ellipsis) << "top of the last ink at " << rightEnd->minY();
        EXPECT_LE(secondLine->maxX(), 210 + 0.5) << "within the width";
        EXPECT_FALSE(picture.inkBounds(Rect(0, 2 * line + 2, 220, 80)).has_value()) << "no third line";
    }
}

TEST(StringDraw, ASingleCentredOrRightLineReportsTheNarrowedRectangle) {
    const auto f = font(20);
    const Rect area(20, 10, 300, f->lineHeight());
    struct FlushCase {
        TextAlignment alignment;
        const char* text;
    };
    for (const auto& c : {FlushCase{TextAlignment::center, "Inbox"}, FlushCase{TextAlignment::right, "Inbox"},
                          FlushCase{TextAlignment::natural, kHebrew}, FlushCase{TextAlignment::natural, kArabic}}) {
        SCOPED_TRACE(c.text);
        Picture picture(340, 60);
        const Rect used = String::draw(c.text, area, *f, ui::Color::black(), std::nullopt, std::nullopt, c.alignment);
        const auto ink = picture.inkBounds(Rect(0, 0, 340, 60));
        ASSERT_TRUE(ink.has_value());
        EXPECT_LT(used.size.width, 200) << "narrowed to the line";
        EXPECT_GE(ink->minX(), used.minX() - 1);
        EXPECT_LE(ink->maxX(), used.maxX() + 1);
        EXPECT_NEAR(used.maxX(), c.alignment == TextAlignment::center ? 320 - (used.minX() - 20) : 320, 1);
        if (c.alignment != TextAlignment::center) {
            EXPECT_GT(ink->maxX(), 316) << "flush right";
        }
    }
    // A left line is not narrowed, and natural Latin text goes left.
    Picture picture(340, 60);
    const Rect used =
        String::draw("Inbox", area, *f, ui::Color::black(), std::nullopt, std::nullopt, TextAlignment::natural);
    EXPECT_EQ(used, area);
    EXPECT_LT(picture.inkBounds(Rect(0, 0, 340, 60))->minX(), 24);
}

TEST(StringDraw, DataIsSetAsPlainTextNeverAsMarkup) {
    const auto f = font(20);
    Picture markup(300, 40), plain(300, 40);
    {
        ui::CurrentGraphicsContext current(markup.context());
        String::draw("<b>x</b>", Rect(0, 0, 300, 40), *f, ui::Color::black());
    }
    {
        ui::CurrentGraphicsContext current(plain.context());
        String::draw("x", Rect(0, 0, 300, 40), *f, ui::Color::black());
    }
    const auto all = Rect(0, 0, 300, 40);
    EXPECT_GT(markup.inkBounds(all)->size.width, 5 * plain.inkBounds(all)->size.width) << "the brackets show";
}

TEST(StringDraw, TwoStylesDrawTheFirstLineInTheFirstColourAndTheRestInTheSecond) {
    const auto first = font(20);
    const auto rest = font(13);
    const double line = first->lineHeight();
    Picture picture(200, 100);
    const Rect used = String::draw("Headline\nbody text", Rect(0, 0, 200, 2 * line), *first, ui::Color::sRGB(1, 0, 0),
                                   *rest, ui::Color::sRGB(0, 0, 1), TextAlignment::left);
    EXPECT_EQ(used, Rect(0, 0, 200, 2 * line));
    const auto inkColour = [&](Rect region) {
        // The most opaque pixel's colour channels: red in the high byte after alpha, blue in the low one.
        std::uint32_t best = 0;
        for (int y = static_cast<int>(region.minY()); y < static_cast<int>(region.maxY()); ++y)
            for (int x = 0; x < 200; ++x)
                if ((picture.pixel(x, y) >> 24) > (best >> 24))
                    best = picture.pixel(x, y);
        return best;
    };
    const auto head = inkColour(Rect(0, 0, 200, line));
    const auto body = inkColour(Rect(0, line, 200, line));
    EXPECT_GT((head >> 16) & 0xFF, 200u) << "the first line red";
    EXPECT_EQ(head & 0xFF, 0u);
    EXPECT_GT(body & 0xFF, 200u) << "the second line blue";
    EXPECT_EQ((body >> 16) & 0xFF, 0u);
    // The second line is set in the smaller font.
    EXPECT_LT(picture.inkBounds(Rect(0, line, 200, line))->size.height,
              picture.inkBounds(Rect(0, 0, 200, line))->size.height);
}

TEST(StringCandidateSizes, OneLineGivesOneSizeAndLongerTextsNarrowerShapesLast) {
    const auto f = font();
    const double line = f->lineHeight();
    EXPECT_EQ(String::candidateSizes("Short title", *f, 8), (std::vector<ui::Size>{{150, line + 8}}));

    const std::string threeLines = "A title that needs three lines at this width";
    ASSERT_EQ(String::height(threeLines, *f, 150), 3 * line);
    const auto sizes = String::candidateSizes(threeLines, *f, 8);
    ASSERT_GE(sizes.size(), 2u);
    ASSERT_LE(sizes.size(), 3u);
    EXPECT_EQ(sizes.back(), ui::Size(150, 3 * line + 8));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sizes[i].width, std::floor(sizes[i].width)) << "whole points";
        EXPECT_EQ(String::height(threeLines, *f, sizes[i].width) + 8, sizes[i].height) << "the height at that width";
        if (i > 0) {
            EXPECT_LT(sizes[i].width, sizes[i - 1].width);
            EXPECT_GT(sizes[i].height, sizes[i - 1].height);
        }
    }
    EXPECT_EQ(sizes.front().height, line + 8) << "the widest is one line";
}

// The sizes a search may give: for each width from 150 to the limit (45 times the point size), its lines as the
// text is set at that width, kept where they fall below those of every narrower width.
std::vector<ui::Size> sizesAtEveryWidth(const std::string& text, const ui::Font& font, double padding) {
    const double line = font.lineHeight();
    std::vector<ui::Size> sizes;
    std::size_t fewest = 0;
    for (int width = 150; width <= static_cast<int>(std::floor(font.pointSize() * 45)); ++width) {
        const auto lines = static_cast<std::size_t>(std::lround(String::height(text, font, width) / line));
        if (!sizes.empty() && lines >= fewest)
            continue;
        sizes.insert(sizes.begin(), ui::Size(width, std::ceil(line * static_cast<double>(lines)) + padding));
        fewest = lines;
    }
    return sizes;
}

TEST(StringCandidateSizes, RealTitlesTakeTheSizesOfEveryWidthMeasured) {
    // Titles of the shared feed documents: one to five lines at 150 points, quotes, dashes, accents, a star, a
    // line feed and a space at the end, a word longer than a line; and one of the corpus the program is timed on.
    const std::string titles[] = {
        "Über Impertinenz",
        "Why did podcasting work?",
        "wpIdentity work to warm up",
        "Laptop tests are good too ",
        "Kaartverkoop FC Twente - FC Utrecht\n",
        "Serdar Gözübüyük scheidsrechter bij FC Twente - FC Utrecht\n",
        "Times I've been ambushed at conferences",
        "Matt Mullenweg photo at WordCamp Canada",
        "„Sabine“ am Flughafen Amsterdam",
        "Die Rückkehr von <i> und <b>",
        "SSH-Schlüssel unter Windows – das komplette Programm",
        "Der Microsoft Flight Simulator 2020 – und was er bewirken wird",
        "The Verge: ‘Apple’s AR Is Closer to Reality Than Google’s’",
        "[Sponsor] Timing — Automatic Time Tracking for Mac",
        "Nintendo: Switch Shortages Are ‘Definitely Not Intentional’",
        "Expanding Indications for Cochlear Implantation - An Update ",
        "Radiotherapy for Metastatic Head and Neck Squamous Cell Carcinoma ",
        "Kara Swisher: ‘Susan Fowler Proved That One Person Can Make a Difference’",
        "Gizmodo Investigation Exposes Websites Collecting Form Data Before You Hit ‘Submit’",
        "Cloud Text-to-Speech expands its number of voices by nearly 70%, now covering 32 languages and variants",
        "What’s happening in BigQuery: Adding speed and flexibility with 10x streaming quota, Cloud SQL federation "
        "and more",
        "★ The Knives Come Out for Phil Schiller in Brian Merchant’s ‘The One Device: The Secret History of the "
        "iPhone’",
        "Scalia in 1987: ‘The Constitution Sometimes Insulates the Criminality of a Few in Order to Protect the "
        "Privacy of Us All’",
        "https://inessential.com/2017/06/08/the_ios_11_beta_and_apis_that_are_no_longer_there",
        "Great council station between both life being under never",
        kHebrew,
        "",
    };
    for (const double size : {11.0, 13.0, 17.0}) {
        const auto f = ui::Font::system(size, ui::FontWeight::medium);
        for (const auto& title : titles) {
            SCOPED_TRACE(testing::Message() << size << " points: " << title);
            EXPECT_EQ(String::candidateSizes(title, *f, 30), sizesAtEveryWidth(title, *f, 30));
        }
    }
}

// Every entry's title in the shared feed documents and the start of its summary (or of its content's text), as the
// parser gives them.
std::vector<std::string> realTitlesAndSummaries() {
    std::vector<std::string> texts;
    std::error_code missing;
    for (const auto& file : std::filesystem::directory_iterator(test::fixturePath("feeds"), missing)) {
        const auto extension = file.path().extension();
        if (extension != ".json" && extension != ".rss" && extension != ".atom" && extension != ".xml" &&
            extension != ".rdf")
            continue;
        const auto kind = extension == ".json" ? CoreFeedParser::DocumentKind::json : CoreFeedParser::DocumentKind::xml;
        auto parsed = CoreFeedParser::parseDocument(test::fileBytes(file.path()), "https://example.com/feed", {}, kind);
        if (!parsed || !parsed->feed.items)
            continue;
        for (const auto& entry : *parsed->feed.items) {
            if (entry.title && !entry.title->empty())
                texts.push_back(*entry.title);
            std::string summary = entry.summary.value_or(entry.content_text.value_or(""));
            if (summary.empty() && entry.content_html)
                summary = HTMLContent::create(*entry.content_html)->text();
            std::size_t end = std::min<std::size_t>(summary.size(), 400);
            while (end < summary.size() && (static_cast<unsigned char>(summary[end]) & 0xC0) == 0x80)
                --end; // not inside a character
            if (end > 0)
                texts.push_back(summary.substr(0, end));
        }
    }
    return texts;
}

// Pango's lines and fitting width at each whole width from 150 to the limit, read from few layouts: the lines laid out
// at a width are those of every width down to their fitting width (the promise of fittingWidth, which
// RealTitlesTakeTheSizesOfEveryWidthMeasured checks width by width).
std::vector<ui::TextLayout::Wrap> laidOutAtEveryWidth(const std::string& text, const ui::Font& font) {
    const int limit = static_cast<int>(std::floor(font.pointSize() * 45));
    std::vector<ui::TextLayout::Wrap> wraps(static_cast<std::size_t>(limit) + 1);
    const ui::TextLayout layout(text, font);
    for (int width = limit; width >= 150;) {
        ui::TextLayout::Wrap wrap;
        for (std::size_t index = 0; index < layout.length(); ++wrap.lines)
            index += layout.suggestLineBreak(index, width);
        wrap.fittingWidth = layout.fittingWidth(width);
        const int down = std::max(150, std::min(width, static_cast<int>(wrap.fittingWidth)));
        for (int same = down; same <= width; ++same)
            wraps[static_cast<std::size_t>(same)] = wrap;
        width = down - 1;
    }
    return wraps;
}

TEST(StringCandidateSizes, RealTextsBreakWithoutShapingAsPangoLaysThemOutAtEveryWidth) {
    const auto texts = realTitlesAndSummaries();
    ASSERT_GT(texts.size(), 500u) << "the shared feed documents (../shared/testdata/feeds)";
    const auto f = fonts::cellTitle();
    const double line = f->lineHeight();
    std::size_t widths = 0, answered = 0, mismatches = 0;
    for (const auto& text : texts) {
        const auto laidOut = laidOutAtEveryWidth(text, *f);
        const ui::TextLayout layout(text, *f);
        std::vector<ui::Size> sizes; // as sizesAtEveryWidth gives them
        for (int width = 150; width < static_cast<int>(laidOut.size()); ++width) {
            const auto& expected = laidOut[static_cast<std::size_t>(width)];
            ++widths;
            if (const auto wrap = layout.wrapWithoutShaping(width)) {
                ++answered;
                if ((wrap->lines != expected.lines || wrap->fittingWidth != expected.fittingWidth) &&
                    ++mismatches <= 10)
                    ADD_FAILURE() << "at " << width << ": " << wrap->lines << " lines fitting " << wrap->fittingWidth
                                  << ", laid out " << expected.lines << " fitting " << expected.fittingWidth << ": "
                                  << text;
            }
            if (sizes.empty() ||
                expected.lines < static_cast<std::size_t>(std::lround((sizes.front().height - 30) / line)))
                sizes.insert(sizes.begin(),
                             ui::Size(width, std::ceil(line * static_cast<double>(expected.lines)) + 30));
        }
        EXPECT_EQ(String::candidateSizes(text, *f, 30), sizes) << text;
    }
    EXPECT_EQ(mismatches, 0u);
    // Most widths of real texts need no second layout: a breaker that always declined would pass the rest.
    EXPECT_GT(answered, widths * 9 / 10) << answered << " of " << widths;
}

TEST(StringCandidateSizes, TinyPointSizesEndTheSearch) {
    // At 2 points the width limit (90) lies below the first measure (150): nothing is left to search.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word ";
    const auto tiny = font(2);
    ASSERT_GE(String::height(text, *tiny, 150), 2 * tiny->lineHeight());
    EXPECT_EQ(String::candidateSizes(text, *tiny, 0).size(), 1u);
}

TEST(StringLanguageDirection, RightToLeftScriptsGoRight) {
    const std::pair<std::string, TextAlignment> cases[] = {
        {kHebrew, TextAlignment::right}, {kArabic, TextAlignment::right}, {"Inbox", TextAlignment::left},
        {"", TextAlignment::left},       {"42", TextAlignment::left},
    };
    for (const auto& [text, alignment] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(String::languageDirection(text), alignment);
    }
}

TEST(StringTraits, ReadAndStoredInTheArticleTitleSettings) {
    const auto file = std::filesystem::temp_directory_path() / ("string-traits-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    auto defaults = platform::UserDefaults::open(file, platform::UserDefaults::Sharing::thisProcess);
    EXPECT_EQ(String::Traits::stored(*defaults),
              (String::Traits{ui::FontWeight::bold, TextAlignment::left, String::Transform::none}))
        << "unset: bold, left, as written";

    const String::Traits centred{ui::FontWeight::medium, TextAlignment::center, String::Transform::uppercase};
    centred.store(*defaults);
    EXPECT_EQ(defaults->integer("article.title.alignment"), 1);
    EXPECT_TRUE(defaults->boolValue("article.title.uppercased"));
    EXPECT_EQ(String::Traits::stored(*defaults), centred);

    defaults->set(std::int64_t{99}, "article.title.alignment");
    EXPECT_EQ(String::Traits::stored(*defaults).alignment, TextAlignment::left) << "an unknown value";
    EXPECT_EQ(textTransformFromRawValue(3), std::nullopt);
    EXPECT_EQ(textTransformFromRawValue(2), TextTransform::lowercase);
    std::filesystem::remove(file);
}

TEST(StringTraitIcons, DrawnAtTheBackingScale) {
    setCurrentBackingScale(2);
    const auto bold = String::boldTraitIcon()->bitmap();
    setCurrentBackingScale(1);
    EXPECT_EQ(bold.width, 64);
    EXPECT_EQ(bold.height, 48);
    int inked = 0, inkedLeftQuarter = 0;
    for (int y = 0; y < bold.height; ++y)
        for (int x = 0; x < bold.width; ++x)
            if (bold.pixel(x, y) >> 24) {
                ++inked;
                inkedLeftQuarter += x < 16 ? 1 : 0;
            }
    EXPECT_GT(inked, 100) << "a heavy B";
    EXPECT_EQ(inkedLeftQuarter, 0) << "centred";

    Picture picture(32, 24);
    String::drawCenterAlignmentIcon(picture.context());
    EXPECT_EQ(picture.inkBounds(Rect(0, 17, 32, 2)), Rect(12, 17, 8, 2)) << "the short last bar, centred";
    Picture left(32, 24);
    String::drawLeftAlignmentIcon(left.context());
    EXPECT_EQ(left.inkBounds(Rect(0, 17, 32, 2)), Rect(8, 17, 8, 2)) << "the short last bar, flush left";
    EXPECT_EQ(left.inkBounds(Rect(0, 0, 32, 24)), Rect(8, 5, 16, 14));
}

} // namespace
} // namespace tarvel::corekit
