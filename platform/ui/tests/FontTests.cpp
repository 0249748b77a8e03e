#include <cmath>

#include <gtest/gtest.h>

#include "platform/ui/Font.h"

namespace tarvel::ui {
namespace {

TEST(Font, MapsTheDesignWeightsOntoPangoWeights) {
    struct Case {
        double weight;
        int pango;
    };
    const Case cases[] = {{FontWeight::regular, 400},
                          {FontWeight::medium, 500},
                          {FontWeight::semibold, 600},
                          {FontWeight::bold, 700},
                          {FontWeight::black, 900},
                          {-2, 100},
                          {3, 900},
                          {0.115, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(Font::pangoWeight(c.weight), c.pango);
    }
}

TEST(Font, SystemDesignsResolveToInstalledFamiliesWithMetrics) {
    const auto sans = Font::system(13, FontWeight::regular);
    const auto serif = Font::system(13, FontWeight::bold, Font::Design::serif);
    EXPECT_EQ(sans->familyName(), "DejaVu Sans");
    EXPECT_EQ(serif->familyName(), "DejaVu Serif");
    // Metrics scale with the absolute size: one point is one user unit.
    EXPECT_GT(sans->ascender(), 9);
    EXPECT_LT(sans->ascender(), 14);
    EXPECT_GT(sans->descender(), 2);
    EXPECT_EQ(sans->lineHeight(), std::ceil(sans->ascender() + sans->descender()));
    EXPECT_GT(sans->capHeight(), 8);
    EXPECT_LT(sans->capHeight(), sans->ascender());
    const auto large = Font::system(26, FontWeight::regular);
    EXPECT_NEAR(large->capHeight(), 2 * sans->capHeight(), 0.01);
}

TEST(Font, NamedFamiliesExistOnlyWhenInstalled) {
    EXPECT_TRUE(Font::familyExists("DejaVu Serif"));
    EXPECT_TRUE(Font::familyExists("dejavu serif"));
    EXPECT_FALSE(Font::familyExists("No Such Family"));
    EXPECT_EQ(Font::named("No Such Family", 12, FontWeight::regular), nullptr);
    const auto named = Font::named("dejavu serif", 12, FontWeight::bold);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->familyName(), "DejaVu Serif");
    EXPECT_EQ(named->pointSize(), 12);
}

} // namespace
} // namespace tarvel::ui
