#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "corekit/base/PixelFilters.h"

namespace tarvel::corekit {
namespace {

using ui::Bitmap;
using ui::Color;
using ui::Image;
using ui::ImageRef;
namespace filters = filterImagePixels;

ImageRef row(std::vector<std::uint32_t> pixels) {
    const int width = static_cast<int>(pixels.size());
    return Image::fromBitmap(Bitmap{width, 1, std::move(pixels)});
}

std::vector<std::uint32_t> pixelsOf(const ImageRef& image) {
    return image->bitmap().pixels;
}

TEST(PixelFilters, WriteIntegerPartsAndStretchTheAlphaRange) {
    // Pixels as premultiplied ARGB words.
    struct Case {
        const char* what;
        std::function<ImageRef(const ImageRef&)> filter;
        std::vector<std::uint32_t> in, out;
    };
    const Color opaque = Color::black();
    filters::Coverage unused;
    const Case cases[] = {
        // Black becomes 0.3 (76.5, truncated to 76); white stays; grey 128 becomes 166.1; all opaque: k = 1.
        {"lighten",
         [&](auto& i) { return filters::lighten(opaque, i); },
         {0xff000000, 0xffffffff, 0xff808080},
         {0xff4c4c4c, 0xffffffff, 0xffa6a6a6}},
        // The colour's alpha: 255 × 0.5 = 127.5 stored as 127, and 76 × 127.5 / 255 = 38.
        {"lighten at half alpha",
         [&](auto& i) { return filters::lighten(Color::grey(0, 0.5), i); },
         {0xff000000},
         {0x7f262626}},
        // Alphas already spanning 0 to 255 are kept (k = 1); red clamped to 0.5 is 127.
        {"clampMax",
         [&](auto& i) { return filters::clampMax(opaque, i, 0.5, 1, 1); },
         {0xffff0000, 0x00000000, 0xff00ff00},
         {0xff7f0000, 0x00000000, 0xff00ff00}},
        {"clampMin", [&](auto& i) { return filters::clampMin(opaque, i, 0, 0, 0.2); }, {0xff000000}, {0xff000033}},
        // New alphas 1, 0.2 and 0.6 (255, 51, 153) stretched by k = 255 / 204: 255, 0 and 127.5.
        {"luminanceToAlpha",
         [&](auto& i) { return filters::luminanceToAlpha(opaque, i); },
         {0xff000000, 0x33000000, 0x99000000},
         {0xff000000, 0x00000000, 0x7f000000}},
        // A uniform new alpha (0.8 everywhere: 204) is not stretched; grey 0.2 is 51, premultiplied 40.
        {"grayInverted with the colour's grey",
         [&](auto& i) { return filters::grayInverted(opaque, i, true, 0.2, unused); },
         {0xff000000, 0xffffffff},
         {0xcc282828, 0xcc282828}},
        // The pixel's own grey (Rec. 601 of 128, 128, 128 is 128) as alpha: 128 and 255, stretched to 0 and 255.
        {"gray with the pixels' grey",
         [&](auto& i) { return filters::gray(opaque, i, false, 0, unused); },
         {0xff808080, 0xffffffff},
         {0x00000000, 0xffffffff}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pixelsOf(c.filter(row(c.in))), c.out);
    }
}

TEST(PixelFilters, CountCoverageAndGiveBackAnImageWithoutPixels) {
    filters::Coverage coverage;
    filters::gray(Color::black(), row({0xffffffff, 0x00000000, 0xff000000, 0xffffffff}), false, 0, coverage);
    EXPECT_DOUBLE_EQ(coverage.sum, 2);
    EXPECT_EQ(coverage.count, 4u);
    filters::grayInverted(Color::black(), row({0xff000000}), false, 0, coverage);
    EXPECT_DOUBLE_EQ(coverage.sum, 3) << "added to what the caller holds";
    EXPECT_EQ(coverage.count, 5u);

    const auto empty = Image::empty();
    EXPECT_EQ(filters::lighten(Color::black(), empty), empty);
    EXPECT_EQ(filters::gray(Color::black(), empty, false, 0, coverage), empty);
}

TEST(MonochromeIcon, TakesTheLightPartsForDarkColoursAndTriesTheOtherFilterOnLowCoverage) {
    // Three white pixels of twenty: the gray filter (for a light colour) covers exactly 0.15, which is not enough.
    std::vector<std::uint32_t> sparse(20, 0xff000000);
    sparse[0] = sparse[7] = sparse[19] = 0xffffffff;
    auto dense = sparse;
    dense[3] = 0xffffffff;                      // four of twenty: 0.2
    const Color lightClear = Color::grey(1, 0); // no alpha: the pixels' own grey
    const Color darkClear = Color::grey(0, 0);

    const auto whiteKept = [](const ImageRef& image) { return image->bitmap().pixel(0, 0) == 0xffffffff; };
    EXPECT_TRUE(whiteKept(monochromeIcon(row(sparse), lightClear, false))) << "no second filter without tryBoth";
    EXPECT_FALSE(whiteKept(monochromeIcon(row(sparse), lightClear, true))) << "0.15 runs the inverted filter, which "
                                                                              "covers 0.85 and wins";
    EXPECT_TRUE(whiteKept(monochromeIcon(row(dense), lightClear, true))) << "0.2 is enough";
    // A dark colour starts with the inverted filter: the black pixels, 0.85 of the icon.
    EXPECT_EQ(monochromeIcon(row(sparse), darkClear, true)->bitmap().pixel(1, 0) >> 24, 255u);
    EXPECT_EQ(monochromeIcon(row(sparse), darkClear, true)->bitmap().pixel(0, 0) >> 24, 0u);
    // A colour with alpha writes its own grey: the mean of its components.
    const auto tinted = monochromeIcon(row(dense), Color::sRGB(0.2, 0.4, 0.6), false)->bitmap();
    EXPECT_EQ(tinted.pixel(1, 0), 0x66282828u) << "grey and alpha 0.4 (102), premultiplied: 40";
}

} // namespace
} // namespace tarvel::corekit
