#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "corekit/base/BackingScale.h"
#include "corekit/base/CoreFace.h"
#include "corekit/tables/CoreTableViewCell.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace tarvel::corekit::tables {
namespace {

const ui::Color kTitleInk = ui::Color::sRGB(1, 0, 0), kTextInk = ui::Color::sRGB(0, 0, 1);

// A row whose layout, image column and fonts a test sets, recording what the pass drew where.
class DrawingCell final : public CoreTableViewCell {
public:
    using CoreTableViewCell::CoreTableViewCell;
    bool layoutA = false, layoutB = false, wraps = true, uppercases = true;
    ui::Size image;
    fonts::FontRef font = ui::Font::system(13, ui::FontWeight::regular);

    struct Drawn {
        std::string string;
        ui::Rect rect, used;
        bool truncated;
    };
    std::vector<Drawn> strings;
    std::vector<ui::Rect> titles;
    std::vector<std::string> imageHooks;
    std::optional<ui::Rect> imageRect;

    bool wrapsTitle() const override { return layoutA; }
    bool showsTextLines() const override { return layoutB; }
    bool wrapsText() const override { return wraps; }
    bool uppercasesHeaderLeading() const override { return uppercases; }
    ui::Size imageSize() const override { return image; }
    fonts::FontRef titleFont() const override { return font; }
    fonts::FontRef textFont() const override { return font; }

    DrawnString drawString(const std::string& string, ui::Rect rect, const ui::Font& f, const ui::Color& color,
                           int alignment) override {
        const DrawnString drawn = CoreTableViewCell::drawString(string, rect, f, color, alignment);
        strings.push_back({string, rect, drawn.rect, drawn.truncated});
        return drawn;
    }
    ui::Rect drawTitle(const std::string& title, ui::Rect rect) override {
        titles.push_back(rect);
        return CoreTableViewCell::drawTitle(title, rect);
    }
    void drawImage(const ui::Image& picture, std::optional<ui::Color> background, ui::Rect rect) override {
        imageHooks.push_back("image");
        imageRect = rect;
        CoreTableViewCell::drawImage(picture, background, rect);
    }
    void drawImagePlaceholder(ui::Rect rect) override {
        imageHooks.push_back("placeholder");
        imageRect = rect;
        CoreTableViewCell::drawImagePlaceholder(rect);
    }
    const Drawn* stringNamed(const std::string& s) const {
        for (const auto& d : strings)
            if (d.string == s)
                return &d;
        return nullptr;
    }
};

// The topmost and bottommost pixel rows where a colour's ink shows; none without any.
struct InkRows {
    int top = -1, bottom = -1;
};

class CoreTableViewCellDrawing : public testing::Test {
protected:
    void SetUp() override {
        auto face = CoreFace::light();
        face->cell.title = {kTitleInk, kTitleInk, kTitleInk};
        face->cell.text = {kTextInk, kTextInk, kTextInk};
        CoreFace::setCurrent(face);
    }
    void TearDown() override {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        setCurrentBackingScale(1);
        CoreFace::setCurrent(nullptr);
    }

    std::shared_ptr<DrawingCell> row(double width, double height) {
        auto made = CoreTableViewCell::make<DrawingCell>(CoreTableViewCellStyle::defaultStyle, "cell");
        made->setFrame(ui::Rect(0, 0, width, height));
        return made;
    }
    // Runs the pass into a white image surface of the row's size.
    void draw(DrawingCell& cell) {
        if (m_surface)
            cairo_surface_destroy(m_surface);
        const ui::Rect b = cell.bounds();
        m_surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(b.width()), static_cast<int>(b.height()));
        cairo_t* cairo = cairo_create(m_surface);
        cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_paint(cairo);
        {
            ui::GraphicsContext context(cairo);
            ui::GraphicsContext::push(context);
            cell.drawContent(b);
            ui::GraphicsContext::pop();
        }
        cairo_destroy(cairo);
        cairo_surface_flush(m_surface);
    }
    // Rows where a pixel is clearly of the ink: its own channel high, the others low.
    InkRows ink(const ui::Color& color) const {
        const auto want = color.rgba();
        InkRows rows;
        const int w = cairo_image_surface_get_width(m_surface), h = cairo_image_surface_get_height(m_surface);
        const int stride = cairo_image_surface_get_stride(m_surface);
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
                const double r = ((*p >> 16) & 0xFF) / 255.0, g = ((*p >> 8) & 0xFF) / 255.0, bl = (*p & 0xFF) / 255.0;
                const bool isRed = want.red > 0.5 && r > 0.8 && g < 0.5 && bl < 0.5;
                const bool isBlue = want.blue > 0.5 && bl > 0.8 && r < 0.5 && g < 0.5;
                if (isRed || isBlue) {
                    if (rows.top < 0)
                        rows.top = y;
                    rows.bottom = y;
                }
            }
        return rows;
    }

    cairo_surface_t* m_surface = nullptr;
};

const std::string kLongTitle = "Parliament passes the long-awaited budget after a night of debate over spending on "
                               "schools";

TEST_F(CoreTableViewCellDrawing, LayoutAGivesTheTitleEveryLineItNeedsAndTheTextWhatIsLeft) {
    auto cell = row(320, 140);
    cell->layoutA = true;
    cell->setTitle(kLongTitle);
    cell->setText("The vote came shortly before dawn.");
    const double w = cell->contentRect(cell->bounds()).width();
    ASSERT_EQ(ui::TextLayout(kLongTitle, *cell->font).lineCount(w), 3u) << "the fixture wraps to three lines";
    draw(*cell);

    const double lh = cell->font->lineHeight();
    ASSERT_EQ(cell->titles.size(), 1u);
    EXPECT_EQ(cell->titles[0], ui::Rect(20, 7, w, 3 * lh));
    const auto* title = cell->stringNamed(kLongTitle);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->used.height(), 3 * lh) << "all three lines drawn";
    EXPECT_FALSE(title->truncated);
    const auto* text = cell->stringNamed("The vote came shortly before dawn.");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rect.minY(), 7 + 3 * lh) << "right below the title";
    EXPECT_EQ(std::fmod(text->rect.height(), lh), 0) << "whole title lines";

    const InkRows titleInk = ink(kTitleInk), textInk = ink(kTextInk);
    ASSERT_GE(titleInk.top, 0);
    ASSERT_GE(textInk.top, 0);
    EXPECT_GT(titleInk.bottom - titleInk.top, 2 * lh) << "three lines of ink";
    EXPECT_GT(textInk.top, titleInk.bottom) << "the text below the title";
}

TEST_F(CoreTableViewCellDrawing, ABlankTitleTakesNoLinesAndTheTextFollowsTheHeader) {
    auto cell = row(320, 80);
    cell->layoutA = true;
    cell->setHeaderLeading("Source");
    cell->setTitle(" \n\t ");
    cell->setText("Body");
    draw(*cell);
    EXPECT_TRUE(cell->titles.empty());
    ASSERT_TRUE(cell->stringNamed("SOURCE")) << "the leading header in capitals";
    const auto* text = cell->stringNamed("Body");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rect.minY(), 7 + cell->headerLeadingFont()->lineHeight());

    cell->strings.clear();
    cell->uppercases = false;
    draw(*cell);
    EXPECT_TRUE(cell->stringNamed("Source"));
}

TEST_F(CoreTableViewCellDrawing, LayoutBDropsTextLinesUntilTheBlockFitsAndEndsTheLastInAnEllipsis) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "word" + std::to_string(i) + " and more ";
    const double lh = ui::Font::system(13, ui::FontWeight::regular)->lineHeight();
    auto cell = row(320, 14 + 4 * lh + 2); // the title line and three text lines
    cell->layoutB = true;
    cell->setTitle("Account");
    cell->setText(text);
    ASSERT_GE(ui::TextLayout(text, *cell->font).lineCount(280), 10u);
    draw(*cell);
    const auto* drawn = cell->stringNamed(text);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->used.height(), 3 * lh) << "three lines";
    EXPECT_TRUE(drawn->truncated) << "the third ends in an ellipsis";
    EXPECT_LE(drawn->rect.maxY(), cell->bounds().maxY() - 7 + 1);

    // Not wrapped: every part of the text on a line of its own, empty ones included.
    auto lines = row(320, 120);
    lines->layoutB = true;
    lines->wraps = false;
    lines->setTitle("Account");
    lines->setText("first\n\nthird");
    draw(*lines);
    ASSERT_EQ(lines->strings.size(), 4u);
    EXPECT_EQ(lines->strings[2].string, "");
    EXPECT_EQ(lines->strings[3].rect.minY(), lines->strings[1].rect.minY() + 2 * lh);
}

TEST_F(CoreTableViewCellDrawing, LayoutCWithoutATitleDrawsOnlyTheImageColumn) {
    auto cell = row(320, 44);
    cell->image = {20, 20};
    cell->setText("only a text");
    draw(*cell);
    EXPECT_TRUE(cell->strings.empty()) << "a text without a title is not shown";
    EXPECT_EQ(cell->imageHooks, std::vector<std::string>{"placeholder"});
    EXPECT_EQ(cell->imageRect, ui::Rect(20, 12, 20, 20)) << "centred in the bounds at the content's left";

    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cell->setImage(ui::Image::adopt(pixels, {8, 8}));
    cell->imageHooks.clear();
    cell->setTitle("Title");
    draw(*cell);
    EXPECT_EQ(cell->imageHooks, std::vector<std::string>{"image"});
    ASSERT_EQ(cell->titles.size(), 1u);
    EXPECT_EQ(cell->titles[0].minX(), 20 + 20 + 5) << "the text starts the spacing right of the image";
}

TEST_F(CoreTableViewCellDrawing, AnImageOnTheFirstLineSnapsToTheDevicePixels) {
    auto cell = row(320, 60);
    cell->layoutA = true;
    cell->setTitle("Title");
    const ui::Font& f = *cell->font;
    // Centred on the title's cap height, the image would start at 3.25: 7 + ascender - cap + (cap - h) / 2.
    const double height = 2 * (7 + f.ascender() - f.capHeight() + f.capHeight() / 2 - 3.25);
    ASSERT_GT(height, 0);
    cell->image = {20, height};
    struct ScaleCase {
        double scale, y;
    };
    for (const auto c : {ScaleCase{2, 3.5}, ScaleCase{1, 3.0}}) {
        setCurrentBackingScale(c.scale);
        draw(*cell);
        ASSERT_TRUE(cell->imageRect);
        EXPECT_DOUBLE_EQ(cell->imageRect->minY(), c.y) << "at scale " << c.scale;
    }
}

} // namespace
} // namespace tarvel::corekit::tables
