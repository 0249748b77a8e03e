#include <gtest/gtest.h>

#include "platform/ui/Color.h"

namespace tarvel::ui {
namespace {

TEST(Color, KeepsItsColourSpace) {
    EXPECT_NE(Color::grey(1), Color::sRGB(1, 1, 1));
    EXPECT_EQ(Color::grey(1).rgba(), Color::sRGB(1, 1, 1).rgba());
    EXPECT_EQ(Color::grey(0.2, 0.5).rgba(), (Color::RGBA{0.2, 0.2, 0.2, 0.5}));
    const auto faded = Color::grey(0.3).withAlpha(0.4);
    EXPECT_EQ(faded.space(), Color::Space::grey);
    EXPECT_EQ(faded, Color::grey(0.3, 0.4));
    EXPECT_NE(Color::sRGB(1, 0, 0, 1), Color::sRGB(1, 0, 0, 0.5));
}

TEST(Color, MakesHSBIntoSRGB) {
    struct Case {
        double h, s, b;
        Color::RGBA expected;
    };
    const Case cases[] = {
        {0, 1, 1, {1, 0, 0, 1}},          {1.0 / 3, 1, 1, {0, 1, 0, 1}},       {2.0 / 3, 1, 1, {0, 0, 1, 1}},
        {1, 1, 1, {1, 0, 0, 1}},          {0.5, 0.5, 0.8, {0.4, 0.8, 0.8, 1}}, {0.25, 0, 0.6, {0.6, 0.6, 0.6, 1}},
        {1.0 / 12, 1, 1, {1, 0.5, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.b);
        const auto color = Color::hsb(c.h, c.s, c.b);
        EXPECT_EQ(color.space(), Color::Space::sRGB);
        const auto rgba = color.rgba();
        EXPECT_NEAR(rgba.red, c.expected.red, 1e-9);
        EXPECT_NEAR(rgba.green, c.expected.green, 1e-9);
        EXPECT_NEAR(rgba.blue, c.expected.blue, 1e-9);
    }
}

} // namespace
} // namespace tarvel::ui
