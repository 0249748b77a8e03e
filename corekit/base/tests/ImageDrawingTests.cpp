#include <cmath>

#include <gtest/gtest.h>

#include "corekit/base/BackingScale.h"
#include "corekit/base/Fonts.h"
#include "corekit/base/ImageContext.h"
#include "corekit/base/ImageDrawing.h"

namespace tarvel::corekit {
namespace {

using ui::Bitmap;
using ui::Color;
using ui::GraphicsContext;
using ui::Image;
using ui::Rect;
using ui::Size;

constexpr std::uint32_t kRed = 0xffff0000, kGreen = 0xff00ff00;

// A 4 × 4 image whose top left 2 × 2 pixels are opaque black, the rest transparent.
ui::ImageRef corner(double scale = 1) {
    Bitmap bitmap{4, 4, std::vector<std::uint32_t>(16, 0)};
    for (int i : {0, 1, 4, 5})
        bitmap.pixels[static_cast<std::size_t>(i)] = 0xff000000;
    return Image::fromBitmap(bitmap, scale);
}

// A 40 × 40 point picture at scale 1, green all over, with `draw` on top.
Bitmap onGreen(const std::function<void(GraphicsContext&)>& draw) {
    return makeImage(Size(40, 40), 1,
                     [&](GraphicsContext& g) {
                         g.setFillColor(Color::sRGB(0, 1, 0));
                         g.fillRect(Rect(0, 0, 40, 40));
                         draw(g);
                     })
        ->bitmap();
}

TEST(ImageContext, DrawsInPointsAtTheScaleWithYDownwards) {
    setCurrentBackingScale(2);
    const auto image =
        makeImage(Size(3.7, 2), currentBackingScale(), [](GraphicsContext& g) { g.fillRect(Rect(0, 0, 1, 1)); });
    setCurrentBackingScale(1);
    EXPECT_EQ(image->pixelWidth(), 7) << "the integer part of 7.4";
    EXPECT_EQ(image->pixelHeight(), 4);
    EXPECT_DOUBLE_EQ(image->size().width, 3.5) << "pixels over the device scale";
    const auto bitmap = image->bitmap();
    EXPECT_EQ(bitmap.pixel(1, 1), 0xff000000u) << "the first point covers two pixels from the top left";
    EXPECT_EQ(bitmap.pixel(2, 2), 0u);
}

TEST(ImageContext, StaysBalancedWithoutPixelsOrContext) {
    EXPECT_TRUE(imageFromCurrentImageContext()->isEmpty()) << "no current context";
    for (Size size : {Size(0, 10), Size(-3, 4), Size(NAN, 1), Size(INFINITY, 1)}) {
        beginImageContext(size, 1);
        ASSERT_NE(GraphicsContext::current(), nullptr) << "a context to restore";
        GraphicsContext::current()->fillRect(Rect(0, 0, 5, 5));
        EXPECT_TRUE(imageFromCurrentImageContext()->isEmpty());
        restoreGraphicsState();
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(ImageDrawing, FitsWideAndTallContentIntoRectangles) {
    struct Case {
        Size content;
        Rect into, fitted;
    };
    const Case cases[] = {
        {Size(200, 100), Rect(0, 0, 50, 50), Rect(0, 12, 50, 25)},  // wide: full width, centred on a whole point
        {Size(300, 100), Rect(0, 0, 50, 40), Rect(0, 11, 50, 17)},  // height ceil(16.67), y floor(11.5)
        {Size(100, 300), Rect(10, 0, 60, 60), Rect(30, 0, 20, 60)}, // tall: full height
        {Size(64, 64), Rect(5, 6, 30, 30), Rect(5, 6, 30, 30)},     // square into square: the rectangle itself
        {Size(0, 10), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},          // no width: nothing to fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.width);
        EXPECT_EQ(aspectFitRect(c.content, c.into), c.fitted);
    }
}

TEST(ImageDrawing, ATintFillsOnlyTheImagesShape) {
    const auto bitmap = onGreen([](GraphicsContext&) {
        drawImage(*corner(), Rect(0, 0, 40, 40), ImageAlignment::center, ImageAlignment::center, Color::sRGB(1, 0, 0),
                  std::nullopt, std::nullopt, true);
    });
    EXPECT_EQ(bitmap.pixel(10, 10), kRed) << "the stretched black corner in the tint";
    EXPECT_EQ(bitmap.pixel(30, 30), kGreen) << "the transparent part leaves what was there";
    EXPECT_EQ(bitmap.pixel(30, 10), kGreen);
}

TEST(ImageDrawing, ABlendModeWinsOverATint) {
    const auto bitmap = onGreen([](GraphicsContext&) {
        drawImage(*corner(), Rect(0, 0, 40, 40), ImageAlignment::center, ImageAlignment::center, Color::sRGB(1, 0, 0),
                  std::nullopt, GraphicsContext::BlendMode::destinationOut, true);
    });
    EXPECT_EQ(bitmap.pixel(10, 10), 0u) << "cut out of the green, not drawn red";
    EXPECT_EQ(bitmap.pixel(30, 30), kGreen);
}

TEST(ImageDrawing, PlacesAnUnstretchedImageByItsAlignmentsAndClipsItsCorners) {
    // The image is 2 × 2 points at scale 2; its black quarter is the top left point.
    const auto place = [](ImageAlignment vertical, ImageAlignment horizontal) {
        return onGreen([&](GraphicsContext&) { drawImage(*corner(2), Rect(10, 10, 21, 20), vertical, horizontal); });
    };
    EXPECT_EQ(place(ImageAlignment::leading, ImageAlignment::leading).pixel(10, 10), 0xff000000u);
    EXPECT_EQ(place(ImageAlignment::trailing, ImageAlignment::trailing).pixel(29, 28), 0xff000000u)
        << "at maxX − 2, maxY − 2";
    EXPECT_EQ(place(ImageAlignment::center, ImageAlignment::center).pixel(19, 19), 0xff000000u)
        << "at minX + floor(19 / 2)";
    const auto rounded = onGreen([](GraphicsContext&) {
        drawImage(*corner(), Rect(0, 0, 40, 40), ImageAlignment::leading, ImageAlignment::leading, std::nullopt, 10.0,
                  std::nullopt, true);
    });
    EXPECT_EQ(rounded.pixel(1, 1), kGreen) << "the rounded corner clips the image's corner";
    EXPECT_EQ(rounded.pixel(10, 10), 0xff000000u);
    EXPECT_EQ(makeImage(Size(4, 4), 1,
                        [](GraphicsContext& g) {
                            GraphicsContext::pop(); // no current context while drawing
                            drawImage(*corner(), Rect(0, 0, 4, 4), ImageAlignment::leading, ImageAlignment::leading);
                            GraphicsContext::push(g);
                        })
                  ->bitmap()
                  .pixel(0, 0),
              0u);
}

TEST(ImageDrawing, StacksLinesOfFontsBalancingCapHeightAndDescender) {
    const auto body = fonts::bodyRegular();
    const auto caption = fonts::caption1Regular();
    const Rect r(5, 10, 100, 80);
    EXPECT_EQ(stackedTextRect({}, std::nullopt, r), r);
    EXPECT_EQ(stackedTextRect({body, caption}, std::vector<int>{1}, r), r) << "counts that do not match";
    EXPECT_EQ(stackedTextRect({body}, std::vector<int>{0}, r), r) << "no lines";

    const Rect stacked = stackedTextRect({body, caption}, std::vector<int>{2, 1}, r);
    const double last = caption->ascender() + caption->descender();
    const double total = 2 * body->lineHeight() + last; // the last line is not rounded up
    EXPECT_EQ(stacked.size.height, std::ceil(total));
    EXPECT_NEAR(stacked.origin.y,
                10 + (80 - total) / 2 + (caption->descender() - (body->ascender() - body->capHeight())) / 2, 1e-9);
    EXPECT_EQ(stacked.origin.x, 5);
    EXPECT_EQ(stacked.size.width, 100);
}

TEST(ImageDrawing, DrawsTheStarBadgeAndTheBlockGlyph) {
    const auto badge = makeImage(Size(40, 20), 1, [](GraphicsContext&) {
                           drawStarBadge(Rect(0, 0, 40, 20), Color::sRGB(1, 0, 0), Color::white());
                       })->bitmap();
    EXPECT_EQ(badge.pixel(20, 10), 0xffffffffu) << "the filled star at the centre";
    EXPECT_EQ(badge.pixel(3, 10), kRed) << "the badge beside the star";
    EXPECT_LT(badge.pixel(0, 0) >> 24, 128u) << "a rounded corner";

    const auto block =
        onGreen([](GraphicsContext&) { drawBlockGlyph(Rect(0, 0, 20, 30), Color::sRGB(1, 0, 0), Color::white()); });
    // t = 12, u = 4: the inner rectangle (4, 16, 12, 10).
    EXPECT_EQ(block.pixel(10, 10), kRed) << "the outer top";
    EXPECT_EQ(block.pixel(10, 18), 0xffffffffu) << "the inner block";
    EXPECT_EQ(block.pixel(10, 27), kRed) << "the outer bottom";
    EXPECT_EQ(block.pixel(30, 10), kGreen) << "outside the glyph";
    EXPECT_EQ(defaultViewFrame(), Rect(0, 0, 320, 480));
}

} // namespace
} // namespace tarvel::corekit
