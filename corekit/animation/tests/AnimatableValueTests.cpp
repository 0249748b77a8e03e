#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "corekit/animation/AnimatableValue.h"

namespace tarvel::corekit::anim {
namespace {

using ui::Point;
using ui::Rect;
using ui::Size;
using ui::Transform3D;

TEST(AnimatableValue, ProgressFollowsTheComponentThatChangesMost) {
    // Width changes most.
    EXPECT_DOUBLE_EQ(progress(Rect(0, 0, 200, 150), Rect(0, 0, 100, 100), Rect(0, 0, 300, 200)), 0.5);
    // Equal changes: a size takes its height, a rectangle its first component.
    EXPECT_DOUBLE_EQ(progress(Size{10, 5}, Size{0, 0}, Size{10, 10}), 0.5);
    EXPECT_DOUBLE_EQ(progress(Rect(5, 10, 0, 0), Rect(0, 0, 0, 0), Rect(10, 10, 0, 0)), 0.5);
    EXPECT_DOUBLE_EQ(progress(Point{2, 9}, Point{0, 0}, Point{4, 1}), 0.5);
    EXPECT_DOUBLE_EQ(
        progress(Transform3D::makeScale(1.5, 1.5, 1), Transform3D::identity(), Transform3D::makeScale(2, 2, 1)), 0.5);
}

TEST(AnimatableValue, ProgressOfAValueWithoutChangeIsOne) {
    EXPECT_EQ(progress(3.0, 3.0, 3.0), 1);
    EXPECT_EQ(progress(7.0, 3.0, 3.0), 1);
    EXPECT_EQ(progress(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)), 1);
    EXPECT_EQ(progress(Transform3D::identity(), Transform3D::identity(), Transform3D::identity()), 1);
}

TEST(AnimatableValue, TransformArithmeticTouchesOnlyScaleAndTranslation) {
    Transform3D a = Transform3D::makeRotation(0.3, 0, 0, 1);
    a.m41 = 10;
    Transform3D b = Transform3D::makeScale(2, 3, 4);
    b.m41 = 5;
    b.m42 = 6;
    b.m43 = 7;
    for (const Transform3D& result : {add(a, b), subtract(a, b), scaled(a, 3), divided(a, 2)}) {
        EXPECT_EQ(result.m12, a.m12);
        EXPECT_EQ(result.m21, a.m21);
        EXPECT_EQ(result.m33, a.m33);
        EXPECT_EQ(result.m43, a.m43);
        EXPECT_EQ(result.m44, a.m44);
    }
    const Transform3D sum = add(a, b);
    EXPECT_DOUBLE_EQ(sum.m11, a.m11 + 2);
    EXPECT_DOUBLE_EQ(sum.m22, a.m22 + 3);
    EXPECT_DOUBLE_EQ(sum.m41, 15);
    EXPECT_DOUBLE_EQ(sum.m42, 6);
    EXPECT_DOUBLE_EQ(scaled(a, 3).m41, 30);

    EXPECT_EQ(zero<Transform3D>(), Transform3D({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Transform3D m = magnitude(zero<Transform3D>());
    EXPECT_EQ(m, (Transform3D{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    Transform3D negative = Transform3D::makeScale(-2, 0, 9);
    negative.m42 = -4;
    const Transform3D s = sign(negative);
    EXPECT_EQ(s.m11, -1);
    EXPECT_EQ(s.m22, 0);
    EXPECT_EQ(s.m42, -1);
    EXPECT_EQ(s.m33, 1); // from the identity, not the 9
}

TEST(AnimatableValue, RectangleMagnitudeAndSignReadTheStandardisedSize) {
    const Rect r(-3, 4, -20, 0);
    EXPECT_EQ(magnitude(r), Rect(3, 4, 20, 0));
    EXPECT_EQ(sign(r), Rect(-1, 1, 1, 0));
    EXPECT_EQ(sign(std::nan("")), 0);
}

TEST(AnimatableValue, ComparisonWithANumberNeedsEveryComponentBelowIt) {
    EXPECT_FALSE(isLess(5.0, 3));
    EXPECT_TRUE(isLess(-5.0, 3));
    EXPECT_FALSE(isLess(Point{1, 4}, 3));
    EXPECT_TRUE(isLess(Rect(0, 1, 2, 2.9), 3));
    EXPECT_TRUE(isNaN(Size{1, std::nan("")}));
    Transform3D t;
    t.m33 = std::nan(""); // not animated
    EXPECT_FALSE(isNaN(t));
}

TEST(AnimatableValue, RubberBandDampsOnlyTheExcess) {
    struct Case {
        double value;
        double min, max, range;
        double expected;
    };
    const Case cases[] = {
        {600, 0, 500, 500, 500 + 55.0 * 500 / 555}, // 549.55: 100 beyond shows as 49.55
        {-100, 0, 500, 500, -55.0 * 500 / 555},
        {250, 0, 500, 500, 250},
        {600, 0, 500, 0, 600}, // no range: unchanged
        {-100, 0, 500, 0, -100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(rubberBand(c.value, AnimatableValueBoundaries<double>{c.min, c.max, c.range}), c.expected, 1e-9);
    }
    EXPECT_NEAR(rubberBand(600.0, AnimatableValueBoundaries<double>{0, 500, 500}) - 500, 49.55, 0.001);
    const AnimatableValueBoundaries<Point> pointLimits{{0, 0}, {1, 1}, 10};
    EXPECT_EQ(rubberBand(Point{50, -50}, pointLimits), (Point{50, -50}));
}

TEST(AnimatableValue, CancelValuesAreTheLargestFiniteDoubleEverywhere) {
    constexpr double kMax = std::numeric_limits<double>::max();
    EXPECT_EQ(cancelAnimationValue<double>(), kMax);
    EXPECT_EQ(cancelAnimationValue<Rect>(), Rect(kMax, kMax, kMax, kMax));
    const Transform3D& t = cancelAnimationValue<Transform3D>();
    EXPECT_EQ(t.m11, kMax);
    EXPECT_EQ(t.m34, kMax);
    EXPECT_EQ(t.m44, kMax);
    EXPECT_EQ(&cancelAnimationValue<Point>(), &cancelAnimationValue<Point>()); // made once
}

} // namespace
} // namespace tarvel::corekit::anim
