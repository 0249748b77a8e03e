#include <gtest/gtest.h>

#include "platform/ui/Geometry.h"

namespace tarvel::ui {
namespace {

TEST(Geometry, RectEdgesReadTheStandardisedRectangle) {
    const Rect r(10, 20, -4, -6); // stored inside out
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.midX(), 8);
    EXPECT_EQ(r.width(), 4);
    EXPECT_EQ(r.height(), 6);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Geometry, RectOperationsFollowThePlatformRules) {
    struct Case {
        const char* what;
        Rect result;
        Rect expected;
    };
    const Rect a(0, 0, 10, 10);
    const Case cases[] = {
        {"inset", a.insetBy(2, 3), Rect(2, 3, 6, 4)},
        {"inset past the middle is null", a.insetBy(6, 0), Rect::null()},
        {"edge insets (top is min y)", a.insetBy(EdgeInsets{1, 2, 3, 4}), Rect(2, 1, 4, 6)},
        {"offset", Rect(1, 1, -2, 2).offsetBy(1, 1), Rect(0, 2, 2, 2)},
        {"union", a.unionWith(Rect(20, -5, 5, 5)), Rect(0, -5, 25, 15)},
        {"union with null", a.unionWith(Rect::null()), a},
        {"union of an empty rect still counts it", a.unionWith(Rect(20, 20, 0, 0)), Rect(0, 0, 20, 20)},
        {"intersection", a.intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5)},
        {"touching rects meet in a line", a.intersection(Rect(10, 0, 5, 5)), Rect(10, 0, 0, 5)},
        {"apart rects do not meet", a.intersection(Rect(11, 0, 5, 5)), Rect::null()},
        {"integral", Rect(0.5, 1.2, 2, 2.5).integral(), Rect(0, 1, 3, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(c.result, c.expected);
        }
    }
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_TRUE(Rect(3, 3, 0, 5).isEmpty());
    EXPECT_FALSE(Rect(3, 3, 0, 5).isNull());
}

TEST(Geometry, ContainmentIsHalfOpen) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Point{9.999, 9.999}));
    EXPECT_FALSE(r.contains(Point{10, 5}));
    EXPECT_FALSE(r.contains(Point{5, 10}));
    EXPECT_FALSE(Rect::null().contains(Point{0, 0}));
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(r.contains(Rect(5, 5, 6, 1)));
}

TEST(Geometry, SnapsToThePixelGridOfAScale) {
    EXPECT_EQ(roundToScale(10.3, 2), 10.5);
    EXPECT_EQ(roundToScale(10.2, 2), 10.0);
    EXPECT_EQ(floorToScale(10.3, 2), 10.0);
    EXPECT_EQ(floorToScale(10.75, 2), 10.5);
    EXPECT_EQ(floorToScale(10.3, 1), 10.0);
}

} // namespace
} // namespace tarvel::ui
