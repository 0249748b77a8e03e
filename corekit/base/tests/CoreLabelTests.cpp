#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corekit/base/CoreLabel.h"
#include "corekit/base/tests/Picture.h"
#include "platform/ui/Font.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TreePainter.h"

namespace tarvel::corekit {
namespace {

using test::Picture;
using ui::Rect;

std::shared_ptr<const ui::Font> labelFont(double size = 20) {
    return ui::Font::system(size, ui::FontWeight::regular);
}

// Draws the label's contents as the host would, which also makes them valid again.
void display(CoreLabel& label) {
    Picture picture(1, 1);
    label.layer()->display(picture.context());
}

double lineWidth(std::string_view text, const ui::Font& font) {
    return ui::TextLayout(text, font).widestLineWidth();
}

TEST(CoreLabel, RedrawsOnlyWhenAPropertyTakesADifferentValue) {
    auto label = CoreLabel::create(Rect(0, 0, 200, 30));
    EXPECT_EQ(label->contentMode(), ui::View::ContentMode::redraw);
    label->setText("Inbox");
    display(*label);
    ASSERT_FALSE(label->layer()->needsDisplay());

    const auto font = labelFont();
    const std::function<void()> same[] = {
        [&] { label->setText("Inbox"); },
        [&] { label->setTextColor(std::nullopt); },
        [&] { label->setTextAlignment(TextAlignment::left); },
        [&] { label->setTruncation(String::Truncation::end); },
    };
    for (const auto& change : same) {
        change();
        EXPECT_FALSE(label->layer()->needsDisplay());
    }
    const std::function<void()> different[] = {
        [&] { label->setText("Archive"); },
        [&] { label->setText(std::nullopt); },
        [&] { label->setTextColor(ui::Color::white()); },
        [&] { label->setFont(font); },
        [&] { label->setFont(labelFont()); }, // an equal font, but another object
        [&] { label->setTextAlignment(TextAlignment::center); },
        [&] { label->setTruncation(String::Truncation::middle); },
        [&] {
            label->setFrameSize({210, 30});
        },
        [&] { label->faceDidChange(); },
    };
    for (std::size_t i = 0; i < std::size(different); ++i) {
        SCOPED_TRACE(i);
        different[i]();
        EXPECT_TRUE(label->layer()->needsDisplay());
        display(*label);
    }
}

TEST(CoreLabel, TextWidthCountsSpacesAtTheEndsButBlanksMeasureZero) {
    auto label = CoreLabel::create(Rect(0, 0, 200, 30));
    label->setFont(labelFont());
    EXPECT_EQ(label->textWidth(), 0) << "no text";
    for (const char* blank : {"", "   ", " \n\t "}) {
        label->setText(blank);
        EXPECT_EQ(label->textWidth(), 0) << '"' << blank << '"';
    }
    label->setText("  a  ");
    EXPECT_EQ(label->textWidth(), std::ceil(lineWidth("  a  ", *labelFont())));
    EXPECT_GT(label->textWidth(), std::ceil(lineWidth("a", *labelFont())) + 10);

    label->setText("Mixed Case");
    label->setTextTransform(TextTransform::uppercase);
    EXPECT_EQ(label->textWidth(), std::ceil(lineWidth("MIXED CASE", *labelFont())));
    label->setTextTransform(TextTransform::lowercase);
    EXPECT_EQ(label->textWidth(), std::ceil(lineWidth("mixed case", *labelFont())));
}

TEST(CoreLabel, ADrawingWithoutTextReportsZeroWidth) {
    auto label = CoreLabel::create(Rect(0, 0, 200, 30));
    label->setTextAlignment(TextAlignment::center);
    label->setText("Inbox");
    display(*label);
    EXPECT_GT(label->currentTextWidth(), 0);
    label->setText(std::nullopt);
    display(*label);
    EXPECT_EQ(label->currentTextWidth(), 0);
}

// A drawing tells whether it left text out, so a test of a screen can ask every label whether its words show whole.
TEST(CoreLabel, ADrawingTellsWhetherItCutTheText) {
    const auto font = labelFont();
    const std::string text = "Subscriptions and Folders";
    const double full = std::ceil(lineWidth(text, *font));
    const double line = font->lineHeight();
    const struct {
        const char* what;
        double width, lines;
        bool multiLine, cut;
    } cases[] = {
        {"one line with room", full + 4, 1, false, false},
        {"one line too narrow", full * 0.6, 1, false, true},
        {"two lines for a text that needs two", full * 0.6, 2, true, false},
        {"one line's height for a text that needs two", full * 0.6, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto label = CoreLabel::create(Rect(0, 0, c.width, std::ceil(line * c.lines)));
        label->setFont(font);
        label->setMultiLine(c.multiLine);
        label->setText(text);
        display(*label);
        EXPECT_EQ(label->cutText(), c.cut);
        label->setText(std::nullopt);
        display(*label);
        EXPECT_FALSE(label->cutText()) << "nothing drawn, nothing cut";
    }
}

TEST(CoreLabel, TakesTheFaceTitleColourUnlessGivenOne) {
    auto label = CoreLabel::create(Rect(0, 0, 120, 40));
    label->setFont(labelFont(28));
    label->setText("MMM");
    const auto darkestRed = [&](CoreLabel& shown) {
        Picture picture(120, 40);
        shown.layer()->display(picture.context());
        int best = 0;
        std::uint32_t colour = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (picture.alphaAt(x, y) > best)
                    best = picture.alphaAt(x, y), colour = picture.pixel(x, y);
        return colour & 0x00FFFFFF;
    };
    auto face = CoreFace::light();
    face->title = ui::Color::sRGB(1, 0, 0);
    label->setFace(face);
    EXPECT_EQ(darkestRed(*label), 0xFF0000u) << "the face's title colour";
    auto other = CoreFace::light();
    other->title = ui::Color::sRGB(0, 0, 1);
    label->setFace(other);
    EXPECT_TRUE(label->layer()->needsDisplay());
    EXPECT_EQ(darkestRed(*label), 0x0000FFu) << "the new face's colour after the change";
    label->setTextColor(ui::Color::sRGB(0, 1, 0));
    label->setFace(face);
    EXPECT_EQ(darkestRed(*label), 0x00FF00u) << "its own colour stays";
}

TEST(CoreLabel, UnhittableLetsClicksThrough) {
    auto behind = CoreKitView::create(Rect(0, 0, 100, 100));
    auto label = CoreLabel::Unhittable::create(Rect(0, 0, 100, 30));
    behind->addSubview(label);
    EXPECT_EQ(behind->hitTest({10, 10}), behind);
}

// The picture of every kind of label: left, centred, right, a truncated two-line one and a Hebrew one with natural
// alignment; the ink of each stays inside the rectangle its drawing reported.
TEST(CoreLabelScreenshot, EachLabelInksOnlyItsReportedRectangle) {
    const auto font = labelFont();
    const double line = font->lineHeight();
    auto root = CoreKitView::create(Rect(0, 0, 320, 260));
    auto face = CoreFace::light();
    face->title = ui::Color::black();
    root->setFace(face);
    struct Shown {
        std::shared_ptr<CoreLabel> label;
        const char* name;
    };
    const auto add = [&](const char* text, TextAlignment alignment, Rect frame, bool multiLine = false) {
        auto label = CoreLabel::create(frame);
        label->setFont(font);
        label->setText(text);
        label->setTextAlignment(alignment);
        label->setMultiLine(multiLine);
        label->setInset({10, 10});
        root->addSubview(label);
        return label;
    };
    const Shown shown[] = {
        {add("Left", TextAlignment::left, Rect(0, 0, 320, 40)), "left"},
        {add("Centred", TextAlignment::center, Rect(0, 40, 320, 40)), "centred"},
        {add("Right", TextAlignment::right, Rect(0, 80, 320, 40)), "right"},
        {add("A long label that wraps over two lines and is then cut off at its end", TextAlignment::left,
             Rect(0, 120, 320, std::floor(line * 2.4)), true),
         "two lines"},
        {add("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", TextAlignment::natural,
             Rect(0, 200, 320, 40)),
         "Hebrew"},
    };
    Picture picture(320, 260);
    ui::TreePainter::paintView(picture.context(), *root);
    picture.writePng((std::filesystem::current_path() / "labels.png").string());

    for (const auto& [label, name] : shown) {
        SCOPED_TRACE(name);
        const Rect frame = label->frame();
        const double used = label->currentTextWidth();
        ASSERT_GT(used, 0);
        // Where the reported width sits: from the inset on the left, or narrowed to the line.
        double left = frame.minX() + 10;
        if (label->textAlignment() == TextAlignment::center)
            left = frame.minX() + (frame.size.width - used) / 2;
        else if (label->textAlignment() != TextAlignment::left)
            left = frame.maxX() - 10 - used;
        const Rect reported(left, frame.minY(), used, frame.size.height);
        const auto ink = picture.inkBounds(frame);
        ASSERT_TRUE(ink.has_value()) << "the label shows";
        EXPECT_GE(ink->minX(), reported.minX() - 1);
        EXPECT_LE(ink->maxX(), reported.maxX() + 1);
        EXPECT_FALSE(
            picture.inkBounds(Rect(frame.minX(), frame.minY(), reported.minX() - 1 - frame.minX(), frame.size.height))
                .has_value())
            << "nothing left of the rectangle";
    }
    // The single lines sit centred in their 40 points; the wrapped label shows exactly two lines.
    const auto leftInk = picture.inkBounds(Rect(0, 0, 320, 40));
    EXPECT_NEAR((leftInk->minY() + leftInk->maxY()) / 2, 20, 4);
    const Rect wrapped = shown[3].label->frame();
    EXPECT_TRUE(picture.inkBounds(Rect(0, wrapped.minY() + line, 320, line)).has_value()) << "the second line";
    EXPECT_FALSE(
        picture.inkBounds(Rect(0, wrapped.minY() + 2 * line + 2, 320, wrapped.size.height - 2 * line - 2)).has_value())
        << "no third line";
    EXPECT_GT(picture.inkBounds(shown[4].label->frame())->minX(), 160) << "Hebrew goes right";
}

} // namespace
} // namespace tarvel::corekit
