#include <string>

#include <gtest/gtest.h>

#include "corekit/base/ColorUtilities.h"

namespace tarvel::corekit {
namespace {

TEST(ColorUtilities, ComponentsBrightnessAndCSSText) {
    struct ColorCase {
        ui::Color color;
        ui::Color::RGBA rgba;
        double brightness;
        std::string css;
    };
    const ColorCase cases[] = {
        {ui::Color::grey(0.3, 0.5), {0.3, 0.3, 0.3, 0.5}, 0.3, "rgba(76,76,76,0.5)"},
        {ui::Color::sRGB(0.1, 0.1, 0.1), {0.1, 0.1, 0.1, 1}, 0.1, "rgba(25,25,25,1.0)"},
        {ui::Color::sRGB(247 / 255.0, 246 / 255.0, 244 / 255.0),
         {247 / 255.0, 246 / 255.0, 244 / 255.0, 1},
         247 / 255.0,
         "rgba(247,246,244,1.0)"},
        {ui::Color::grey(0, 0.7), {0, 0, 0, 0.7}, 0, "rgba(0,0,0,0.7)"},
        {ui::Color::grey(1, 0.05), {1, 1, 1, 0.05}, 1, "rgba(255,255,255,0.05)"},
        {ui::Color::sRGB(0.2, 0.9, 0.4, 0.925), {0.2, 0.9, 0.4, 0.925}, 0.9, "rgba(51,229,102,0.925)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(c.color.rgba(), c.rgba);
        EXPECT_DOUBLE_EQ(brightness(c.color), c.brightness);
        EXPECT_EQ(cssRGBA(c.color), c.css);
    }
}

TEST(ColorUtilities, DarkControlBackgroundIsOneFixedDarkColour) {
    EXPECT_EQ(&darkControlBackground(), &darkControlBackground());
    EXPECT_LT(brightness(darkControlBackground()), 0.5);
    EXPECT_EQ(darkControlBackground().alpha(), 1);
}

} // namespace
} // namespace tarvel::corekit
