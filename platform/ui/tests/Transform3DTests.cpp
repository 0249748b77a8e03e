#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "platform/ui/AffineTransform.h"
#include "platform/ui/Transform3D.h"

namespace tarvel::ui {
namespace {

void expectNear(Point actual, Point expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(Transform3D, RotationTurnsXTowardsY) {
    const auto quarter = Transform3D::makeRotation(std::numbers::pi / 2, 0, 0, 1);
    expectNear(*quarter.apply({1, 0}), {0, 1});
    expectNear(*quarter.apply({0, 1}), {-1, 0});
    // About x, y goes towards z: seen in the plane, it collapses onto the axis.
    expectNear(*Transform3D::makeRotation(std::numbers::pi / 2, 1, 0, 0).apply({0, 1}), {0, 0});
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 0).isIdentity());
}

TEST(Transform3D, ConcatAppliesTheFirstThenTheSecond) {
    const auto translate = Transform3D::makeTranslation(10, 0, 0);
    const auto scale = Transform3D::makeScale(2, 2, 1);
    expectNear(*translate.concat(scale).apply({1, 1}), {22, 2}); // (1 + 10) × 2
    expectNear(*scale.concat(translate).apply({1, 1}), {12, 2}); // 1 × 2 + 10
    // The in-place forms put the new step first.
    expectNear(*scale.translated(10, 0, 0).apply({1, 1}), {22, 2});
    expectNear(*translate.scaled(2, 2, 1).apply({1, 1}), {12, 2});
}

TEST(Transform3D, InvertUndoesTheTransformAndRefusesASingularOne) {
    auto t = Transform3D::makeRotation(0.7, 0.2, 0.3, 1).concat(Transform3D::makeTranslation(3, -4, 5));
    t.m34 = -1.0 / 500; // perspective
    const auto inverse = t.inverse();
    ASSERT_TRUE(inverse);
    const auto roundTrip = t.concat(*inverse);
    for (double v : {roundTrip.m11 - 1, roundTrip.m12, roundTrip.m34, roundTrip.m41, roundTrip.m44 - 1})
        EXPECT_NEAR(v, 0, 1e-12);

    const auto collapsed = Transform3D::makeScale(0, 1, 1);
    EXPECT_FALSE(collapsed.inverse());
    EXPECT_EQ(collapsed.inverted(), collapsed); // the platform's invert hands a singular matrix back
}

TEST(Transform3D, EqualityComparesAllSixteenEntries) {
    const double Transform3D::*entries[] = {
        &Transform3D::m11, &Transform3D::m12, &Transform3D::m13, &Transform3D::m14,
        &Transform3D::m21, &Transform3D::m22, &Transform3D::m23, &Transform3D::m24,
        &Transform3D::m31, &Transform3D::m32, &Transform3D::m33, &Transform3D::m34,
        &Transform3D::m41, &Transform3D::m42, &Transform3D::m43, &Transform3D::m44,
    };
    for (auto entry : entries) {
        Transform3D t;
        const_cast<double&>(t.*entry) += 0.5;
        EXPECT_NE(t, Transform3D::identity());
        EXPECT_FALSE(t.isIdentity());
    }
}

TEST(Transform3D, AffinenessAndThePerspectiveDivide) {
    EXPECT_TRUE(Transform3D::makeRotation(1, 0, 0, 1).concat(Transform3D::makeTranslation(1, 2, 0)).isAffine());
    EXPECT_FALSE(Transform3D::makeTranslation(0, 0, 1).isAffine());
    Transform3D perspective;
    perspective.m14 = 0.5; // w = 0.5·x + 1
    expectNear(*perspective.apply({2, 4}), {1, 2});
    perspective.m44 = 0;
    EXPECT_FALSE(perspective.apply({0, 4})); // w = 0: the point is at infinity

    const auto affine = AffineTransform::makeRotation(0.3).translated(5, 1);
    EXPECT_EQ(Transform3D::makeAffine(affine).affine(), affine);
}

TEST(AffineTransform, ConcatAndInverseAgreeWithTheThreeDimensionalForm) {
    const auto a = AffineTransform::makeScale(2, 3).concat(AffineTransform::makeRotation(0.4));
    const auto a3 = Transform3D::makeScale(2, 3, 1).concat(Transform3D::makeRotation(0.4, 0, 0, 1));
    expectNear(a.apply(Point{1, 2}), *a3.apply({1, 2}));
    expectNear(a.inverse()->apply(a.apply(Point{7, -3})), {7, -3});
    EXPECT_FALSE(AffineTransform::makeScale(0, 1).inverse());
    const Rect turned = AffineTransform::makeRotation(std::numbers::pi / 2).apply(Rect(0, 0, 10, 20));
    EXPECT_NEAR(turned.minX(), -20, 1e-9);
    EXPECT_NEAR(turned.minY(), 0, 1e-9);
    EXPECT_NEAR(turned.width(), 20, 1e-9);
    EXPECT_NEAR(turned.height(), 10, 1e-9);
}

} // namespace
} // namespace tarvel::ui
