#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/ui/Path.h"

namespace tarvel::ui {
namespace {

TEST(Path, BuildersMakeClosedSubpathsWithTheirBoundingBoxes) {
    Path rect;
    rect.addRect(Rect(10, 20, -10, 5)); // standardised first
    ASSERT_EQ(rect.elements().size(), 5u);
    EXPECT_EQ(rect.elements()[0].points[0], (Point{0, 20}));
    EXPECT_EQ(rect.elements().back().type, Path::ElementType::close);
    EXPECT_EQ(rect.boundingBox(), Rect(0, 20, 10, 5));

    Path ellipse;
    ellipse.addEllipse(Rect(0, 0, 20, 10));
    EXPECT_EQ(ellipse.boundingBox(), Rect(0, 0, 20, 10));

    Path rounded;
    rounded.addRoundedRect(Rect(0, 0, 20, 10), 50, 50); // radii clamp to half the sides
    EXPECT_EQ(rounded.boundingBox(), Rect(0, 0, 20, 10));
    EXPECT_EQ(*rounded.currentPoint(), (Point{10, 0}));

    EXPECT_TRUE(Path().boundingBox().isNull());
}

TEST(Path, ArcsRunInTheirDirection) {
    Path ccw;
    ccw.addArc({0, 0}, 10, 0, std::numbers::pi / 2, false);
    const Point end = *ccw.currentPoint();
    EXPECT_NEAR(end.x, 0, 1e-9);
    EXPECT_NEAR(end.y, 10, 1e-9);
    EXPECT_EQ(ccw.elements().size(), 2u); // the start and one quarter

    Path cw; // the same two angles the other way round: three quarters
    cw.addArc({0, 0}, 10, 0, std::numbers::pi / 2, true);
    EXPECT_EQ(cw.elements().size(), 4u);
    const Point firstQuarter = cw.elements()[1].points[2]; // downwards first: decreasing angle
    EXPECT_NEAR(firstQuarter.x, 0, 1e-9);
    EXPECT_NEAR(firstQuarter.y, -10, 1e-9);
    EXPECT_NEAR(cw.currentPoint()->y, 10, 1e-9);
}

TEST(Path, ComparesAsAValue) {
    Path a, b;
    a.moveTo({1, 2});
    a.lineTo({3, 4});
    b.moveTo({1, 2});
    EXPECT_NE(a, b);
    b.lineTo({3, 4});
    EXPECT_EQ(a, b);
    b.close();
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tarvel::ui
